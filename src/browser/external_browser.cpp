#include "browser/external_browser.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_holders.h"

namespace tl {

namespace {

bool ReadWhole(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

pid_t StartDetached(const std::string& program, const std::string& argument) {
  // Everything the children need is made before fork: after it only
  // async-signal-safe calls are allowed in a threaded process.
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  UniqueFd report_in(ends[0]);
  UniqueFd report_out(ends[1]);
  const pid_t middle = ::fork();
  if (middle < 0) {
    const int error = errno;
    report_in.Reset();
    report_out.Reset();
    errno = error;
    return -1;
  }
  if (middle == 0) {
    // The middle child only forks the browser and ends, so the browser is
    // reparented and never becomes our zombie.
    report_in.Reset();
    ::setsid();
    const pid_t browser = ::fork();
    if (browser == 0) {
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execvp(argv[0], argv);
      const int error = errno;
      (void)!::write(report_out.get(), &error, sizeof error);
      ::_exit(127);
    }
    (void)!::write(report_out.get(), &browser, sizeof browser);
    ::_exit(browser < 0 ? 1 : 0);
  }
  report_out.Reset();
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  pid_t browser = -1;
  int exec_error = 0;
  const bool have_pid = ReadWhole(report_in.get(), &browser, sizeof browser) && browser > 0;
  // End of file here means the exec went through (the pipe closed on exec).
  const bool exec_failed = have_pid && ReadWhole(report_in.get(), &exec_error, sizeof exec_error);
  report_in.Reset();
  if (!have_pid || exec_failed) {
    errno = exec_failed ? exec_error : ECHILD;
    return -1;
  }
  return browser;
}

bool ExternalBrowser::Send(const std::string& url) {
  if (url.empty()) {
    ui_.Tell(kNothingToSend);
    return false;
  }
  const pid_t started = program_.empty() ? -1 : StartDetached(program_, url);
  if (started < 0) {
    ui_.Tell(std::string(kCannotFindBrowser) + program_, MessageIcon::Warning);
    return false;
  }
  started_ = started;
  return true;
}

bool ExternalBrowser::IsRunning() const { return started_ > 0 && ::kill(started_, 0) == 0; }

}  // namespace tl
