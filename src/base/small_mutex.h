// SmallMutex: a mutex in four bytes, for objects that each carry a lock and
// come by the hundred thousand (item records). It behaves as std::mutex
// does for the common uses (lock_guard, unique_lock, scoped_lock): an
// uncontended lock is one atomic exchange; a contended one sleeps in the
// kernel until the holder lets go, as std::mutex does, without spinning.
// Not recursive; unlock only from the holding thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace tl {

class SmallMutex {
 public:
  SmallMutex() = default;
  SmallMutex(const SmallMutex&) = delete;
  SmallMutex& operator=(const SmallMutex&) = delete;

  void lock() {
    std::uint32_t expected = kFree;
    if (state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                       std::memory_order_relaxed))
      return;
    // Marked as waited for, so the holder's unlock wakes a sleeper.
    while (state_.exchange(kWaitedFor, std::memory_order_acquire) != kFree)
      state_.wait(kWaitedFor, std::memory_order_relaxed);
  }
  bool try_lock() {
    std::uint32_t expected = kFree;
    return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }
  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kWaitedFor) state_.notify_one();
  }

 private:
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  static constexpr std::uint32_t kWaitedFor = 2;  // held, and maybe a thread sleeps on it

  std::atomic<std::uint32_t> state_{kFree};
};

}  // namespace tl
