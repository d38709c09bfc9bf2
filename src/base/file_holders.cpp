#include "base/file_holders.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace tl {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

int UniqueFd::Release() { return std::exchange(fd_, -1); }

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::Close() {
  if (fd_ < 0) return 0;
  return ::close(Release()) == 0 ? 0 : errno;
}

TempFile::TempFile(std::string prefix) : path_(std::move(prefix) + "XXXXXX") {
  fd_.Reset(::mkstemp(path_.data()));
  if (!fd_.valid()) {
    error_ = errno;
    path_.clear();
  }
}

TempFile::~TempFile() {
  fd_.Reset();
  if (!path_.empty() && !kept_) ::unlink(path_.c_str());
}

}  // namespace tl
