#include "model/workdir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/atomic_file.h"

namespace tl {

WorkdirLock::~WorkdirLock() { Release(); }

WorkdirLock::Result WorkdirLock::Acquire(const std::string& cache_dir, bool wait) {
  Release();
  MakePrivateDirectories(cache_dir);
  int fd =
      ::open((cache_dir + kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Result::kFailed;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? Result::kBusy : Result::kFailed;
  }
  fd_ = fd;
  return Result::kLocked;
}

void WorkdirLock::Release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace tl
