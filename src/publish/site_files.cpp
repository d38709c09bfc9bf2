/*
 * Writes, reads and lists the files of a site and reports failures as values instead of
 * exceptions. SiteFile gathers bytes in memory and hands them to the write call in large pieces;
 * after its first error it ignores further writes. Its caller learns the outcome from Close, which
 * CopyFileTo passes on.
 */
#include "publish/site_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/regular_file.h"

namespace tl {

bool IsDiskFullError(int error) { return error == ENOSPC || error == EDQUOT; }

SiteFile::SiteFile(const std::string& path, const WriteCall& write) : write_(write) {
  if (!write_)
    write_ = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); };
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) Fail(errno);
}

SiteFile::~SiteFile() {
  // Bytes still in the buffer are dropped here; only Close flushes them.
  if (fd_ >= 0) ::close(fd_);
}

void SiteFile::Fail(int error) {
  if (status_ == FileStatus::kOk)
    status_ = IsDiskFullError(error) ? FileStatus::kDiskFull : FileStatus::kFailed;
}

void SiteFile::Write(std::string_view bytes) {
  if (fd_ < 0 || status_ != FileStatus::kOk) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kBufferSize) Flush();
}

void SiteFile::Flush() {
  std::string_view bytes = buffer_;
  while (!bytes.empty() && status_ == FileStatus::kOk) {
    // A write may take only part of the bytes: if 60 of 100 are taken, the loop goes on with the
    // last 40.
    const ssize_t written = write_(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of 0 bytes sets no errno and could repeat forever, so it counts as a full disk.
      Fail(written < 0 ? errno : ENOSPC);
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  buffer_.clear();
}

FileStatus SiteFile::Close() {
  if (fd_ >= 0) {
    Flush();
    if (::close(fd_) != 0) Fail(errno);
    fd_ = -1;
  }
  return status_;
}

std::optional<std::string> ReadSiteFile(const std::string& path) {
  constexpr std::size_t kMaxSiteFile = std::size_t{1} << 31;
  return ReadRegularFile(AT_FDCWD, path, kMaxSiteFile, true);
}

std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
  const auto text = ReadSiteFile(path);
  if (!text) return std::nullopt;
  std::vector<std::string> lines;
  ForEachLine(*text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

FileStatus CopyFileTo(const std::string& from, const std::string& to, const WriteCall& write) {
  // The whole source is in memory before the target is truncated, so an unreadable source leaves
  // the target as it was.
  const auto bytes = ReadSiteFile(from);
  if (!bytes) return FileStatus::kFailed;
  SiteFile out(to, write);
  out.Write(*bytes);
  return out.Close();
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

bool MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  struct stat st {};
  // mkdir also fails when the path exists; that counts as success only if it is a directory.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    std::error_code type_error;
    // Links are followed, so a link to a regular file is listed too. A directory that cannot be
    // opened gives an empty list.
    if (entry.is_regular_file(type_error)) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tl
