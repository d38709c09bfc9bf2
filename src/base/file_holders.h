// Owners that give back what they hold when they go: a file descriptor or a
// stdio stream is closed, a temporary file is removed unless it was kept.
//
// Threads: one owner per holder; a holder may move to another thread.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace tl {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor to the caller, who closes it.
  int Release();
  // Closes the descriptor held (if any) and holds `fd` instead.
  void Reset(int fd = -1);
  // Closes now: 0, else the errno of close (for writes whose end must be
  // checked). The holder is empty afterwards either way.
  int Close();

 private:
  int fd_ = -1;
};

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
// A stdio stream; to check the end of writing, fclose(release()).
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Removes the file at `path` when it goes, unless kept: for a scratch file
// whose name is fixed.
class RemovalGuard {
 public:
  explicit RemovalGuard(std::string path) : path_(std::move(path)) {}
  RemovalGuard(const RemovalGuard&) = delete;
  RemovalGuard& operator=(const RemovalGuard&) = delete;
  ~RemovalGuard();

  const std::string& path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// A new file named `prefix` followed by six random characters, readable and
// writable by the user only, open for writing.
class TempFile {
 public:
  explicit TempFile(std::string prefix);
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // The file is removed unless kept.

  // False when the file could not be made; error() is then its errno.
  bool valid() const { return !path().empty(); }
  int error() const { return error_; }
  const std::string& path() const { return removal_.path(); }  // empty without a file
  UniqueFd& fd() { return fd_; }
  // The file stays: it was renamed into place or is wanted under its name.
  void Keep() { removal_.Keep(); }

 private:
  UniqueFd fd_;
  int error_ = 0;
  RemovalGuard removal_;  // after fd_ and error_: made from them
};

}  // namespace tl
