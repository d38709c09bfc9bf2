// Running a helper program: exit codes, its input and output, crashes, the
// time limit and stop requests, and that a kill takes the helpers it started.
#include "base/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tl {
namespace {

using namespace std::chrono_literals;

ChildRun Shell(const std::string& script, std::chrono::milliseconds limit = 10s) {
  ChildRun run;
  run.argv = {"/bin/sh", "-c", script};
  run.limit = limit;
  return run;
}

// True once no live process of the group is left (a killed helper may stay
// a zombie until whoever adopted it reaps it).
bool GroupGone(pid_t group) {
  for (int i = 0; i < 100; ++i) {
    bool alive = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // pid (name) state ppid pgrp ...; the name may hold blanks.
      std::istringstream rest(line.substr(line.rfind(')') + 1));
      char state = 0;
      long parent = 0, pgrp = 0;
      rest >> state >> parent >> pgrp;
      if (pgrp == group && state != 'Z') alive = true;
    }
    if (!alive) return true;
    ::usleep(20000);
  }
  return false;
}

TEST(ChildProcess, ExitCodeOutputAndInput) {
  ChildRun run =
      Shell("read first; read second; echo \"got $first and $second\"; echo noise >&2; exit 7");
  run.input = "one\ntwo\n";
  const ChildOutcome outcome = RunChild(run);
  EXPECT_EQ(outcome.end, ChildOutcome::End::kExited);
  EXPECT_EQ(outcome.exit_code, 7);
  EXPECT_EQ(outcome.output, "got one and two\n");  // standard error is not collected
}

TEST(ChildProcess, OutputIsCutAtItsLimitAndTheChildStillEnds) {
  ChildRun run = Shell("i=0; while [ $i -lt 2000 ]; do echo 0123456789; i=$((i+1)); done");
  run.max_output = 15;
  const ChildOutcome outcome = RunChild(run);
  EXPECT_EQ(outcome.end, ChildOutcome::End::kExited);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.output, "0123456789\n0123");
}

TEST(ChildProcess, ACrashIsReportedWithItsSignal) {
  const ChildOutcome outcome = RunChild(Shell("kill -SEGV $$"));
  EXPECT_EQ(outcome.end, ChildOutcome::End::kSignalled);
  EXPECT_EQ(outcome.signal, SIGSEGV);
}

TEST(ChildProcess, TheLimitKillsTheChildAndEveryHelperOfItsGroup) {
  // The shell starts a helper and waits; both must go at the limit.
  const auto began = std::chrono::steady_clock::now();
  const ChildOutcome outcome = RunChild(Shell("echo $$; sleep 30 & wait", 300ms));
  EXPECT_EQ(outcome.end, ChildOutcome::End::kTimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  const pid_t group = std::stoi(outcome.output);
  EXPECT_TRUE(GroupGone(group));
}

TEST(ChildProcess, HelpersLeftBehindAtTheEndAreKilledToo) {
  // The helper keeps the output pipe open; the run must not wait for it.
  const auto began = std::chrono::steady_clock::now();
  const ChildOutcome outcome = RunChild(Shell("echo $$; sleep 30 &"));
  EXPECT_EQ(outcome.end, ChildOutcome::End::kExited);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  EXPECT_TRUE(GroupGone(std::stoi(outcome.output)));
}

TEST(ChildProcess, AStopRequestEndsTheRun) {
  std::atomic<int> polls{0};
  ChildRun run = Shell("sleep 30");
  run.stop = [&polls] { return ++polls > 3; };
  const ChildOutcome outcome = RunChild(run);
  EXPECT_EQ(outcome.end, ChildOutcome::End::kStopped);
}

TEST(ChildProcess, AProgramThatCannotStartGivesItsError) {
  ChildRun run;
  run.argv = {"/nonexistent/tidelantern-helper"};
  const ChildOutcome outcome = RunChild(run);
  EXPECT_EQ(outcome.end, ChildOutcome::End::kNotStarted);
  EXPECT_EQ(outcome.start_error, ENOENT);
}

}  // namespace
}  // namespace tl
