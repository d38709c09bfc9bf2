// A clock that only moves when the test says so.
#pragma once

#include <atomic>

#include "base/clock.h"

namespace tl::test {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::time_t start = 0) : now_(start) {}
  std::time_t Now() const override { return now_.load(); }
  void Set(std::time_t t) { now_ = t; }
  void Advance(std::time_t seconds) { now_ += seconds; }

 private:
  std::atomic<std::time_t> now_;
};

}  // namespace tl::test
