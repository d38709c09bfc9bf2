#include "cli/stop_signals.h"

#include <pthread.h>

#include <ctime>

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

StopSignalWatcher::StopSignalWatcher()
    : thread_([this](std::stop_token own) {
        const sigset_t signals = StopSignals();
        // A short wait, so the watcher ends soon after the command does.
        const timespec wait{0, 100'000'000};
        while (!own.stop_requested()) {
          const int signal_number = sigtimedwait(&signals, nullptr, &wait);
          if (signal_number > 0) {
            received_ = signal_number;
            stop_.request_stop();
            return;
          }
        }
      }) {}

}  // namespace tl::cli
