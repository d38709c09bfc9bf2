// Runs tidelantern-cli in a sandbox of its own: a settings file whose working
// directory lies in the sandbox, and XDG directories there too, so nothing
// outside the sandbox is read or written.
#pragma once

#include <string>
#include <vector>

#include "support/sandbox.h"

namespace tl::test {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

class CliRunner {
 public:
  CliRunner();
  const Sandbox& sandbox() const { return sandbox_; }
  std::string settings_path() const { return sandbox_.dir() + "tideLant.ini"; }
  std::string working_dir() const { return sandbox_.dir() + "work/"; }
  std::string cache_dir() const { return working_dir() + "Cache/"; }

  CliResult Run(const std::vector<std::string>& args, const std::string& input = "") const;
  // The same with stdin, stdout and stderr on a pseudo-terminal: `input` is
  // typed once the program has written its first output; `out` holds
  // everything the terminal showed.
  CliResult RunOnTerminal(const std::vector<std::string>& args, const std::string& input) const;

 private:
  // The program and its arguments, and the environment that keeps it in the
  // sandbox; both stay valid as long as the Invocation.
  struct Invocation {
    std::vector<std::string> argv_text;
    std::vector<std::string> env_text;
    std::vector<char*> argv;
    std::vector<char*> envp;
  };
  void Prepare(const std::vector<std::string>& args, Invocation& call) const;

  Sandbox sandbox_;
};

}  // namespace tl::test
