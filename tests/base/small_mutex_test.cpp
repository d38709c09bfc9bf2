/*
 * Checks with real threads that SmallMutex excludes other threads, wakes those that wait, and
 * reports through try_lock whether it is held.
 */
#include "base/small_mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace tl {
namespace {

TEST(SmallMutex, ExcludesOtherThreadsAndWakesEveryWaiter) {
  static_assert(sizeof(SmallMutex) == 4);
  SmallMutex mutex;
  long counter = 0;  // guarded by mutex; a lost update shows in the total
  constexpr int kThreads = 6, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard guard(mutex);
        // Reading and storing are separate steps, so two threads inside together would both store
        // the same seen + 1 and one increment would vanish.
        const long seen = counter;
        if (i % 1000 == 0) std::this_thread::yield();  // holders get pre-empted too
        counter = seen + 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Six threads of 20000 rounds must give exactly 120000.
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

TEST(SmallMutex, TryLockFailsWhileHeld) {
  SmallMutex mutex;
  ASSERT_TRUE(mutex.try_lock());
  bool taken_elsewhere = true;
  // The join comes before the check, so the result is written by then.
  std::thread([&] { taken_elsewhere = mutex.try_lock(); }).join();
  EXPECT_FALSE(taken_elsewhere);
  mutex.unlock();
  std::thread([&] {
    taken_elsewhere = mutex.try_lock();
    if (taken_elsewhere) mutex.unlock();
  }).join();
  EXPECT_TRUE(taken_elsewhere);
}

}  // namespace
}  // namespace tl
