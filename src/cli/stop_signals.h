// SIGINT and SIGTERM end `run` and `update`. They are blocked in every
// thread before the first one starts, and one thread of the watcher takes
// them from a signal descriptor, so no handler runs inside the engine. The
// watcher's end wakes the thread at once: a command never waits for it.
//
// Threads: construct and read on the main thread; the watcher's own thread
// only requests the stop.
#pragma once

#include <signal.h>

#include <atomic>
#include <stop_token>
#include <thread>

#include "base/file_holders.h"

namespace tl::cli {

sigset_t StopSignals();
// Blocks them in the calling thread and every thread it starts later.
void BlockStopSignals();
// Lets them end the process again, by their default action, when nothing
// here needs stopping and saving (a command handed to another process).
void UnblockStopSignals();

class StopSignalWatcher {
 public:
  StopSignalWatcher();
  ~StopSignalWatcher();
  StopSignalWatcher(const StopSignalWatcher&) = delete;
  StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;
  std::stop_token token() const { return stop_.get_token(); }
  // The signal that arrived, or 0.
  int received() const { return received_.load(); }
  // The exit status of a process ended by it: 128 + its number (130, 143).
  int ExitStatus() const { return 128 + received(); }

 private:
  void Watch();

  std::stop_source stop_;
  std::atomic<int> received_{0};
  UniqueFd signals_;     // the stop signals, read as they arrive
  UniqueFd wake_;        // written when the watcher goes
  std::jthread thread_;  // last: it uses the members above
};

}  // namespace tl::cli
