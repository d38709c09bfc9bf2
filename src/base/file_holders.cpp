/*
 * Closes descriptors and removes files for the holders. An fd_ of -1 means empty; Release sets it
 * as the number leaves, so the destructor has nothing left to close.
 */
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
  // The holder is emptied before close runs, so even a failed close is not repeated by the
  // destructor.
  return ::close(Release()) == 0 ? 0 : errno;
}

RemovalGuard::~RemovalGuard() {
  if (!path_.empty() && !kept_) ::unlink(path_.c_str());
}

namespace {

// Makes the file; its path, or an empty one with `error` set.
std::string MakeTempFile(std::string prefix, UniqueFd& fd, int& error) {
  // mkstemp overwrites the six X in place, so path then holds the real name.
  std::string path = std::move(prefix) + "XXXXXX";
  fd.Reset(::mkstemp(path.data()));
  if (fd.valid()) return path;
  error = errno;
  return std::string();
}

}  // namespace

TempFile::TempFile(std::string prefix) : removal_(MakeTempFile(std::move(prefix), fd_, error_)) {}

}  // namespace tl
