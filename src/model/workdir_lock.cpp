/*
 * Takes and releases an exclusive flock on a file in the cache directory.
 */
#include "model/workdir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace tl {

WorkdirLock::~WorkdirLock() { Release(); }

WorkdirLock::Result WorkdirLock::Acquire(const std::string& cache_dir, bool wait) {
  // flock treats separately opened descriptors as rivals even within one process, so a lock still
  // held here would block its own holder.
  Release();
  std::error_code ignored;
  // A failure here shows up when the open below fails.
  std::filesystem::create_directories(cache_dir, ignored);
  UniqueFd fd(::open((cache_dir + kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.valid()) return Result::kFailed;
  int rc;
  // A signal can interrupt the wait, which is not a failure, so the call is repeated.
  do {
    rc = ::flock(fd.get(), LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return errno == EWOULDBLOCK ? Result::kBusy : Result::kFailed;
  fd_ = std::move(fd);
  return Result::kLocked;
}

void WorkdirLock::Release() {
  if (!fd_.valid()) return;
  ::flock(fd_.get(), LOCK_UN);
  fd_.Reset();
}

}  // namespace tl
