#include "base/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/file_holders.h"

extern char** environ;

namespace tl {

namespace {

// How often a running child is looked at: its end, the stop request and the
// limit are noticed within this.
constexpr int kPollMs = 25;

// Reads what the pipe holds now; false once it is at its end or broken.
bool ReadAvailable(int fd, std::string& into, std::size_t max) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      const std::size_t room = max > into.size() ? max - into.size() : 0;
      into.append(buffer, std::min(room, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

// True once the child has ended; it stays a zombie (not reaped), so its
// process group cannot be taken by another process meanwhile.
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0)
    if (errno != EINTR) return true;  // nothing left to wait for
  return info.si_pid == pid;
}

void Reap(pid_t pid, ChildOutcome& outcome, ChildOutcome::End otherwise) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (otherwise != ChildOutcome::End::kExited) {
    outcome.end = otherwise;
  } else if (WIFEXITED(status)) {
    outcome.end = ChildOutcome::End::kExited;
    outcome.exit_code = WEXITSTATUS(status);
  } else {
    outcome.end = ChildOutcome::End::kSignalled;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
}

class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  int Prepare(int input_fd, int output_fd) {
    if (int e = ::posix_spawn_file_actions_adddup2(&actions_, input_fd, 0)) return e;
    if (int e = ::posix_spawn_file_actions_adddup2(&actions_, output_fd, 1)) return e;
    if (int e = ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0))
      return e;
    // Its own group, so that a kill reaches every helper it starts; signals
    // as a fresh program expects them, whatever this process blocks or
    // ignores.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setpgroup(&attributes_, 0);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    ::posix_spawnattr_setsigdefault(&attributes_, &all);
    return ::posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

ChildOutcome RunChild(const ChildRun& run) {
  ChildOutcome outcome;
  if (run.argv.empty()) {
    outcome.start_error = EINVAL;
    return outcome;
  }
  // Standard input is a socket so that writing to a child that has already
  // gone fails with an error instead of a SIGPIPE.
  int input[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
    outcome.start_error = errno;
    return outcome;
  }
  UniqueFd input_ours(input[0]);
  UniqueFd input_theirs(input[1]);
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) {
    outcome.start_error = errno;
    return outcome;
  }
  UniqueFd output_ours(output[0]);
  UniqueFd output_theirs(output[1]);

  std::vector<char*> argv;
  for (const std::string& word : run.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  SpawnSetup setup;
  pid_t pid = -1;
  int error = setup.Prepare(input_theirs.get(), output_theirs.get());
  if (error == 0)
    error = ::posix_spawn(&pid, argv[0], setup.actions(), setup.attributes(), argv.data(), environ);
  if (error != 0) {
    outcome.start_error = error;
    return outcome;
  }
  input_theirs.Close();
  output_theirs.Close();

  // The input is a few short lines: what the socket takes at once is all.
  ::fcntl(input_ours.get(), F_SETFL, O_NONBLOCK);
  if (!run.input.empty())
    (void)!::send(input_ours.get(), run.input.data(), run.input.size(), MSG_NOSIGNAL);
  input_ours.Close();
  ::fcntl(output_ours.get(), F_SETFL, O_NONBLOCK);

  const auto deadline = std::chrono::steady_clock::now() + run.limit;
  bool output_open = true;
  for (;;) {
    if (output_open) {
      pollfd watch{output_ours.get(), POLLIN, 0};
      if (::poll(&watch, 1, kPollMs) > 0)
        output_open = ReadAvailable(output_ours.get(), outcome.output, run.max_output);
    } else {
      ::poll(nullptr, 0, kPollMs);
    }
    if (HasEnded(pid)) {
      // Helpers it left behind would keep the pipe open and run on.
      ::kill(-pid, SIGKILL);
      if (output_open) ReadAvailable(output_ours.get(), outcome.output, run.max_output);
      Reap(pid, outcome, ChildOutcome::End::kExited);
      return outcome;
    }
    const bool stopped = run.stop && run.stop();
    if (stopped || std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      Reap(pid, outcome, stopped ? ChildOutcome::End::kStopped : ChildOutcome::End::kTimedOut);
      return outcome;
    }
  }
}

}  // namespace tl
