/*
 * Replaces a file by writing a temporary sibling, syncing it and renaming it over the target, so
 * the path names either the whole old content or the whole new one; the answer is 0 or an errno.
 */
#include "model/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tl {

namespace {

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string DirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

int ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  // Same directory as the target, since rename cannot cross file systems.
  std::string temp = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return errno;
  int error = WriteAll(fd, bytes);
  // The data must reach the disk before the rename, or a crash could leave the new name with
  // missing bytes.
  if (!error && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error) {
    // mkstemp makes the file private; a replaced file keeps ordinary rights.
    ::chmod(temp.c_str(), 0644);
    if (::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  }
  if (error) {
    ::unlink(temp.c_str());
    return error;
  }
  // The rename itself is stored in the directory, so that is synced last.
  int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

}  // namespace tl
