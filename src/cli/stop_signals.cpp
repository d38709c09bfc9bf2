/*
 * Turns SIGINT and SIGTERM into a stop request that the main thread can poll through a token. The
 * signals must be blocked before the watcher is built, since a signal descriptor delivers only
 * what is not handled the default way. One thread then waits on that descriptor and on an event
 * descriptor, which the destructor writes to end the wait.
 */
#include "cli/stop_signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tl::cli {

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

void BlockStopSignals() {
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void UnblockStopSignals() {
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

StopSignalWatcher::StopSignalWatcher() {
  const sigset_t signals = StopSignals();
  signals_.Reset(signalfd(-1, &signals, SFD_CLOEXEC));
  wake_.Reset(eventfd(0, EFD_CLOEXEC));
  thread_ = std::jthread([this] { Watch(); });
}

StopSignalWatcher::~StopSignalWatcher() {
  // The watcher waits without a time-out: the end of the command wakes it.
  const std::uint64_t one = 1;
  if (wake_.valid()) {
    while (write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  thread_.join();
}

void StopSignalWatcher::Watch() {
  if (!signals_.valid() || !wake_.valid()) return;
  pollfd waits[2] = {{signals_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
  for (;;) {
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake-up is tested first: when both are ready, the thread ends without recording the
    // signal.
    if (waits[1].revents != 0) return;
    if (waits[0].revents == 0) continue;
    signalfd_siginfo info{};
    if (read(signals_.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
    // Stored before the stop is requested, so whoever sees the stop also finds the signal's
    // number.
    received_ = static_cast<int>(info.ssi_signo);
    stop_.request_stop();
    return;
  }
}

}  // namespace tl::cli
