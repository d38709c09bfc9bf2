#include "support/cli_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tl::test {

CliRunner::CliRunner() {
  WriteFile(settings_path(), "[General]\nWorkingDir=" + working_dir() + "\n");
}

void CliRunner::Exec(const std::vector<std::string>& args) const {
  std::vector<std::string> argv_text{TL_CLI_PATH, "--settings", settings_path()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string config = "XDG_CONFIG_HOME=" + sandbox_.dir() + "config";
  const std::string data = "XDG_DATA_HOME=" + sandbox_.dir() + "data";
  const std::string home = "HOME=" + sandbox_.dir();
  std::vector<char*> envp{const_cast<char*>(config.c_str()), const_cast<char*>(data.c_str()),
                          const_cast<char*>(home.c_str()),   const_cast<char*>("TZ=UTC"),
                          const_cast<char*>("LC_ALL=C"),     nullptr};
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

pid_t CliRunner::Start(const std::vector<std::string>& args, const std::string& out_path,
                       const std::string& err_path, const std::string& input) const {
  const std::string in_path = sandbox_.dir() + ".cli.in";
  WriteFile(in_path, input);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    Exec(args);
  }
  return pid;
}

CliResult CliRunner::Run(const std::vector<std::string>& args, const std::string& input) const {
  const std::string out_path = sandbox_.dir() + ".cli.out";
  const std::string err_path = sandbox_.dir() + ".cli.err";
  const pid_t pid = Start(args, out_path, err_path, input);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  CliResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

}  // namespace tl::test
