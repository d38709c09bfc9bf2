#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/file_holders.h"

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

// From the start of `from`, wherever its position is.
int CopyByReading(int from, int to) {
  char buffer[65536];
  off_t read_at = 0;
  for (;;) {
    const ssize_t n = ::pread(from, buffer, sizeof buffer, read_at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    read_at += n;
    if (const int error = WriteAll(to, std::string_view(buffer, static_cast<std::size_t>(n))))
      return error;
  }
}

// Writes the temporary file beside `path` with `fill` (0 or an errno), makes
// it durable and renames it over `path`.
int ReplaceWith(const std::string& path, const std::function<int(int fd)>& fill) {
  // The file stays private to the user (the temporary file's 0600): it holds
  // the user's locations, names and protected passwords.
  TempFile temp(path + ".tmp-");
  if (!temp.valid()) return temp.error();
  int error = fill(temp.fd().get());
  if (!error && ::fsync(temp.fd().get()) != 0) error = errno;
  const int close_error = temp.fd().Close();
  if (!error) error = close_error;
  if (!error && ::rename(temp.path().c_str(), path.c_str()) != 0) error = errno;
  if (error) return error;
  temp.Keep();
  const UniqueFd dir(::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY));
  if (dir.valid()) ::fsync(dir.get());
  return 0;
}

// Starts writing back what lies before `written` in steps of this size, so
// that the disk works while the rest is still being made and the closing
// fsync has little left to wait for.
constexpr off_t kWritebackStep = off_t{8} << 20;

void StartWriteback(int fd, off_t& started, off_t written) {
  if (written - started < kWritebackStep) return;
  // Only a hint: the fsync at the end is what makes the file durable.
  ::sync_file_range(fd, started, written - started, SYNC_FILE_RANGE_WRITE);
  started = written;
}

}  // namespace

int ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  return ReplaceFileAtomically(path, [bytes](const ByteSink& sink) mutable {
    // In steps, for the writeback to start early.
    while (!bytes.empty()) {
      const std::size_t step = std::min(bytes.size(), static_cast<std::size_t>(kWritebackStep));
      if (!sink(bytes.substr(0, step))) return;
      bytes.remove_prefix(step);
    }
  });
}

int ReplaceFileAtomically(const std::string& path,
                          const std::function<void(const ByteSink&)>& produce) {
  return ReplaceWith(path, [&produce](int fd) {
    int error = 0;
    off_t written = 0;
    off_t started = 0;
    produce([&](std::string_view bytes) {
      if (!error) error = WriteAll(fd, bytes);
      written += static_cast<off_t>(bytes.size());
      if (!error) StartWriteback(fd, started, written);
      return error == 0;
    });
    return error;
  });
}

int CopyFileAtomically(const std::string& from, const std::string& path) {
  const UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!source.valid()) return errno;
  return CopyFileAtomically(source.get(), path);
}

int CopyFileAtomically(int from, const std::string& path) {
  struct stat info {};
  if (::fstat(from, &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EINVAL;
  return ReplaceWith(path, [from](int fd) {
    off_t read_at = 0;
    off_t started = 0;
    for (;;) {
      const ssize_t n = ::copy_file_range(from, &read_at, fd, nullptr, kWritebackStep, 0);
      if (n == 0) return 0;
      if (n < 0) {
        if (errno == EINTR) continue;
        // Not between these two files (another file system, an older
        // kernel): read and write instead.
        if (read_at == 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
          return CopyByReading(from, fd);
        return errno;
      }
      StartWriteback(fd, started, read_at);
    }
  });
}

int WriteNewFile(const std::string& path, std::string_view bytes) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int error = WriteAll(fd, bytes);
  if (::close(fd) != 0 && !error) error = errno;
  if (error) ::unlink(path.c_str());
  return error;
}

int OpenFreshFile(const std::string& path) {
  // Most names are free: the file is made at once, and only a name taken
  // is looked at and cleared (then the file is made again).
  for (bool cleared = false;; cleared = true) {
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST || cleared) return fd;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
      // Only a file or a link is replaced: never a device, a FIFO or a
      // directory that happens to carry the name.
      if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        errno = EEXIST;
        return -1;
      }
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    }
  }
}

int MakePrivateDirectories(const std::string& path) {
  std::string partial;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    start = slash + 1;
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

void RemoveStaleReplacements(const std::string& path) {
  const std::filesystem::path target(path);
  const std::string prefix = target.filename().string() + ".tmp-";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) {
      std::error_code ignored;
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

}  // namespace tl
