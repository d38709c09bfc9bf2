// File operations on cache and scratch files whose failures are ignored: a
// file that cannot be removed or moved is left alone and the records change
// all the same.
//
// Threads: any.
#pragma once

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace tl {

// Moves and removals of cache files whose failures count: each answers 0 or
// the errno. The workers store versions through it; a test puts in one that
// fails.
class CacheFileOps {
 public:
  virtual ~CacheFileOps() = default;
  // A file that is not there is no error.
  virtual int Remove(const std::string& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
    return error.value();
  }
  // Replaces `to`; ENOENT when there is no `from`.
  virtual int Rename(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return error.value();
  }
};

inline void RemoveQuietly(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

inline void RenameQuietly(const std::string& from, const std::string& to) {
  std::error_code ignored;
  std::filesystem::rename(from, to, ignored);
}

}  // namespace tl
