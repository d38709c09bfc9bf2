// The working directory's lock: one process at a time changes the profile and
// the cache. A lock file in the cache directory is held with flock(2) for as
// long as the process works there; the kernel releases it when the process
// ends, however it ends.
//
// Threads: one owner; not shared between threads.
#pragma once

#include <string>

#include "base/file_holders.h"

namespace tl {

inline constexpr const char* kLockFileName = "Marrowv.lck";

class WorkdirLock {
 public:
  WorkdirLock() = default;
  ~WorkdirLock();
  WorkdirLock(const WorkdirLock&) = delete;
  WorkdirLock& operator=(const WorkdirLock&) = delete;

  enum class Result { kLocked, kBusy, kFailed };
  // Takes the lock in cache_dir (made when missing); with `wait`, waits for
  // another holder to let go instead of answering kBusy.
  Result Acquire(const std::string& cache_dir, bool wait);
  void Release();
  bool held() const { return fd_.valid(); }

 private:
  UniqueFd fd_;
};

}  // namespace tl
