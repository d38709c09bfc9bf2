// File operations on cache and scratch files whose failures are ignored: a
// file that cannot be removed or moved is left alone and the records change
// all the same.
//
// Threads: any.
#pragma once

#include <filesystem>
#include <string>

namespace tl {

inline void RemoveQuietly(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

inline void RenameQuietly(const std::string& from, const std::string& to) {
  std::error_code ignored;
  std::filesystem::rename(from, to, ignored);
}

}  // namespace tl
