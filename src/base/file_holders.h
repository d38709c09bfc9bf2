// Owners that give back what they hold when they go: a file descriptor is
// closed, a temporary file is removed unless it was kept.
//
// Threads: one owner per holder; a holder may move to another thread.
#pragma once

#include <string>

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

// A new file named `prefix` followed by six random characters, readable and
// writable by the user only, open for writing.
class TempFile {
 public:
  explicit TempFile(std::string prefix);
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();  // removes the file unless kept

  // False when the file could not be made; error() is then its errno.
  bool valid() const { return !path_.empty(); }
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  UniqueFd& fd() { return fd_; }
  // The file stays: it was renamed into place or is wanted under its name.
  void Keep() { kept_ = true; }

 private:
  std::string path_;  // empty when there is no file
  UniqueFd fd_;
  int error_ = 0;
  bool kept_ = false;
};

}  // namespace tl
