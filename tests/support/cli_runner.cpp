/*
 * Starts the command-line program as a child process and collects its exit status and output. Both
 * ways of running it share Prepare(), which builds the arguments and a complete replacement
 * environment before the fork. Run() connects the three standard streams to files in the sandbox
 * and reads them back after the child has ended. RunOnTerminal() talks to the child through a
 * pseudo-terminal instead, so its errors arrive mixed into the normal output.
 */
#include "support/cli_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tl::test {

CliRunner::CliRunner() {
  WriteFile(settings_path(), "[General]\nWorkingDir=" + working_dir() + "\n");
}

void CliRunner::Prepare(const std::vector<std::string>& args, Invocation& call) const {
  call.argv_text = {TL_CLI_PATH, "--settings", settings_path()};
  call.argv_text.insert(call.argv_text.end(), args.begin(), args.end());
  // The pointers are taken once argv_text is complete: adding a string later could move the others
  // and leave these dangling.
  for (auto& a : call.argv_text) call.argv.push_back(a.data());
  call.argv.push_back(nullptr);
  call.env_text = {"XDG_CONFIG_HOME=" + sandbox_.dir() + "config",
                   "XDG_DATA_HOME=" + sandbox_.dir() + "data", "HOME=" + sandbox_.dir(), "TZ=UTC",
                   "LC_ALL=C"};
  for (auto& e : call.env_text) call.envp.push_back(e.data());
  // execve finds the end of both lists by their null pointer.
  call.envp.push_back(nullptr);
}

CliResult CliRunner::Run(const std::vector<std::string>& args, const std::string& input) const {
  const std::string out_path = sandbox_.dir() + ".cli.out";
  const std::string err_path = sandbox_.dir() + ".cli.err";
  const std::string in_path = sandbox_.dir() + ".cli.in";
  WriteFile(in_path, input);
  Invocation call;
  Prepare(args, call);
  char** argv = call.argv.data();
  char** envp = call.envp.data();
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(argv[0], argv, envp);
    // Reached when execve fails. _exit skips the exit handlers and buffers copied from the test
    // process.
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  CliResult result;
  // A child ended by a signal has no exit code and is reported as -1.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

}  // namespace tl::test

namespace tl::test {

CliResult CliRunner::RunOnTerminal(const std::vector<std::string>& args,
                                   const std::string& input) const {
  Invocation call;
  Prepare(args, call);
  int terminal = -1;
  pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execve(call.argv[0], call.argv.data(), call.envp.data());
    _exit(127);
  }
  CliResult result;
  bool typed = false;
  char buffer[1024];
  for (;;) {
    // The question comes first; the answer is typed when it is there.
    pollfd waiting{terminal, POLLIN, 0};
    // Ten seconds without output end the conversation, so a silent program cannot hold up this
    // loop.
    if (::poll(&waiting, 1, 10000) <= 0) break;
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has ended
    result.out.append(buffer, static_cast<std::size_t>(n));
    if (!typed) {
      typed = true;
      (void)!::write(terminal, input.data(), input.size());
    }
  }
  ::close(terminal);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

}  // namespace tl::test
