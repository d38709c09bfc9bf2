#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/file_holders.h"

namespace tl {

namespace {

// A file of many megabytes is read into memory that is fresh for the
// process: asking for huge pages there spares a page fault for every 4 KiB
// (a hint only; the kernel may say no).
void AllowHugePages(char* data, std::size_t size) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (size < 4 * kHugePage) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

std::optional<std::string> ReadRegularFile(int dir_fd, const std::string& name,
                                           std::size_t max_bytes, bool follow_links) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; a regular file
  // reads the same with it.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (!follow_links) flags |= O_NOFOLLOW;
  const UniqueFd fd(::openat(dir_fd, name.c_str(), flags));
  if (!fd.valid()) return std::nullopt;
  return ReadRegularFile(fd.get(), max_bytes);
}

std::optional<std::string> ReadRegularFile(int fd, std::size_t max_bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<unsigned long long>(info.st_size) > max_bytes)
    return std::nullopt;
  // Straight into the string, as much as stat tells.
  const auto size = static_cast<std::size_t>(info.st_size);
  std::string bytes;
  bytes.reserve(size);
  AllowHugePages(bytes.data(), size);
  bytes.resize(size);
  std::size_t used = 0;
  while (used < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // it shrank meanwhile
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The file may grow while it is read: the limit holds for what is read.
    if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > max_bytes) return std::nullopt;
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace tl
