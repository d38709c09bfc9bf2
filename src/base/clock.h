// The current time, injected into everything that reads it, so tests can move
// time instead of sleeping.
//
// Threads: Now() may be called from any thread.
#pragma once

#include <ctime>

namespace tl {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::time_t Now() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::time_t Now() const override { return std::time(nullptr); }
};

}  // namespace tl
