// Runs tidelantern-cli in a sandbox of its own: a settings file whose working
// directory lies in the sandbox, and XDG directories there too, so nothing
// outside the sandbox is read or written.
#pragma once

#include <sys/types.h>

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
  // Starts it without waiting, its output going to the two files; answers
  // the child's pid for the caller to signal and wait for.
  pid_t Start(const std::vector<std::string>& args, const std::string& out_path,
              const std::string& err_path, const std::string& input = "") const;
  // Replaces the calling (forked) process with the program, in the
  // sandbox's environment; the standard streams stay as they are.
  [[noreturn]] void Exec(const std::vector<std::string>& args) const;

 private:
  Sandbox sandbox_;
};

}  // namespace tl::test
