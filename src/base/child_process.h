// Running a helper program to its end: started from an argument vector
// (never through a shell) in a process group of its own, with a text on its
// standard input, its standard output collected, its standard error
// discarded, and a time limit. At the limit, or when the caller asks it to
// stop, the whole group is killed, so helpers that the program started
// themselves go with it.
//
// Threads: RunChild blocks the calling thread; several may run at once on
// different threads. `stop` is called on the calling thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tl {

struct ChildRun {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::string input;              // written to standard input, which is then closed
  std::chrono::milliseconds limit{30000};
  std::function<bool()> stop;     // polled; true ends the run
  std::size_t max_output = 4096;  // standard output beyond this is read and dropped
};

struct ChildOutcome {
  enum class End { kExited, kSignalled, kTimedOut, kStopped, kNotStarted };
  End end = End::kNotStarted;
  int exit_code = 0;    // kExited
  int signal = 0;       // kSignalled
  int start_error = 0;  // kNotStarted: the errno of the failed start
  std::string output;   // standard output as far as it was read
};

ChildOutcome RunChild(const ChildRun& run);

}  // namespace tl
