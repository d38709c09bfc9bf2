// File work of the publisher: every file of a new site is written through
// one small writer that tells a full disk from other failures, so a run can
// stop when the disk fills instead of publishing a half site.
//
// Threads: plain file operations on the caller's thread (the publish thread).
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// The low-level write every output goes through (POSIX write semantics;
// empty means ::write). Tests put a full disk behind it.
using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

enum class FileStatus { kOk, kFailed, kDiskFull };

// True for the errno values that mean the disk (or the user's quota) is full.
bool IsDiskFullError(int error);

// A file created (or truncated) for writing, buffered; the first failure
// sticks (a write's failure may show only at the next flush or the close).
class SiteFile {
 public:
  SiteFile(const std::string& path, const WriteCall& write);
  ~SiteFile();
  SiteFile(const SiteFile&) = delete;
  SiteFile& operator=(const SiteFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  void Write(std::string_view bytes);
  // Writes what is buffered and closes the file (no fsync: a failed run is
  // thrown away whole); the status of the whole.
  FileStatus Close();
  FileStatus status() const { return status_; }

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;
  void Flush();
  void Fail(int error);
  std::string buffer_;
  int fd_ = -1;
  WriteCall write_;
  FileStatus status_ = FileStatus::kOk;
};

// The bytes of a regular file; nullopt when it cannot be read.
std::optional<std::string> ReadSiteFile(const std::string& path);

// Calls `line` for each line of `text`, without its LF or CR LF (a last
// line without a line feed counts; nothing follows a final line feed).
template <typename LineFn>
void ForEachLine(std::string_view text, LineFn line) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view one = text.substr(0, end);
    if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
    line(one);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// The lines of a text file, as ForEachLine cuts them; nullopt when the file
// cannot be read.
std::optional<std::vector<std::string>> ReadLines(const std::string& path);

// Copies `from` over `to` byte for byte.
FileStatus CopyFileTo(const std::string& from, const std::string& to, const WriteCall& write);

// Removes a directory with everything in it, depth first; failures are
// ignored.
void RemoveTree(const std::string& path);

// Creates one directory level; true when it exists afterwards.
bool MakeDirectory(const std::string& path);

// The regular files directly inside `dir` (names only), sorted.
std::vector<std::string> FilesIn(const std::string& dir);

}  // namespace tl
