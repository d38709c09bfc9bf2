#include "model/cache_layout.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace tl {

namespace {

std::string AlphanumericPrefix(std::string_view name, std::size_t max) {
  std::string out;
  for (char c : name) {
    if (out.size() == max) break;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

std::string Hex(unsigned value, int digits) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%0*x", digits, value);
  return buffer;
}

bool IsUsed(const std::set<std::string>& used, const std::string& name) {
  return used.contains(name);
}

bool SomeBeginsWith(const std::set<std::string>& used, const std::string& prefix) {
  auto first = used.lower_bound(prefix);
  return first != used.end() && first->starts_with(prefix);
}

std::optional<std::string> FirstFreeNumbered(const std::string& prefix,
                                             const std::set<std::string>& used) {
  for (unsigned n = 0; n <= 0xfff; ++n) {
    std::string candidate = prefix + Hex(n, 3);
    if (!IsUsed(used, candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::string MakeSubjectDir(const std::string& cache_dir, std::string_view subject_name) {
  const std::string stem = AlphanumericPrefix(subject_name, 6);
  for (unsigned n = 0; n <= 0xff; ++n) {
    std::string name = stem + Hex(n, 2);
    if (::mkdir((cache_dir + name).c_str(), 0700) == 0) return name + "/";
  }
  return std::string();
}

std::optional<std::string> MakeChannelDir(std::string_view channel_name, int kind,
                                          const std::vector<std::string>& used) {
  return MakeChannelDirAmong(channel_name, kind, std::set<std::string>(used.begin(), used.end()));
}

std::optional<std::string> MakeChannelDirAmong(std::string_view channel_name, int kind,
                                               const std::set<std::string>& used) {
  const std::string prefix = AlphanumericPrefix(channel_name, 3);
  if (kind != kind::kChannelWithPages) return FirstFreeNumbered(prefix, used);
  // A Channel holding pages lends its prefix to their names, so it needs a
  // prefix no other item starts with.
  if (!prefix.empty() && !SomeBeginsWith(used, prefix)) return prefix;
  const std::string first = prefix.substr(0, 1);
  for (unsigned n = 0; n <= 0xff; ++n) {
    std::string candidate = first + Hex(n, 2);
    if (!SomeBeginsWith(used, candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> MakePageDir(std::string_view channel_dir,
                                       const std::vector<std::string>& used) {
  return FirstFreeNumbered(std::string(channel_dir.substr(0, 3)),
                           std::set<std::string>(used.begin(), used.end()));
}

std::string SourceExtOf(std::string_view location) {
  if (location.empty() || location.back() == '/') return ".htm";
  auto dot = location.rfind('.');
  if (dot == std::string_view::npos) return ".htm";
  std::string ext(location.substr(dot, 4));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const char* known : {".htm", ".txt", ".tex", ".gif", ".jpg"})
    if (ext == known) return ext;
  return ".htm";
}

std::string FileExtOf(std::string_view source_ext) {
  if (source_ext == ".txt" || source_ext == ".tex") return ".htm";
  return std::string(source_ext);
}

std::string VersionTagOf(int n) {
  // Wrapping 100 to "00" would name the current version: refuse instead.
  if (n < 0 || n > kMaxOlderVersions) throw std::out_of_range("version number out of range");
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%02d", n);
  return buffer;
}

int VersionNumberOf(std::string_view tag) {
  if (tag.size() != 2 || tag[0] < '0' || tag[0] > '9' || tag[1] < '0' || tag[1] > '9') return -1;
  return (tag[0] - '0') * 10 + (tag[1] - '0');
}

std::string VersionPath(const std::string& cache_dir, const ProfileValues& item, int version) {
  return cache_dir + item.SubjectDir + item.ChannelDir + VersionTagOf(version) + item.FileExt;
}

std::string VersionPath(const std::string& cache_dir, const CProfile& item, int version) {
  return VersionPath(cache_dir, item.Snapshot(), version);
}

std::string StoredFilePath(const std::string& cache_dir, const ProfileValues& item) {
  return cache_dir + item.SubjectDir + item.ChannelDir + item.VersionTag + item.FileExt;
}

std::string RetrievalFilePath(const std::string& working_dir, int slot, std::string_view file_ext) {
  return working_dir + "web" + std::to_string(slot) + std::string(file_ext);
}

std::string PreparationFilePath(const std::string& working_dir, int slot,
                                std::string_view file_ext) {
  return working_dir + "tmp" + std::to_string(slot) + std::string(file_ext);
}

std::string FormatStamp(std::int32_t time) {
  std::time_t t = time;
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%Y/%m/%d - %I:%M %p", &local);
  return buffer;
}

std::string OlderVersionName(int version, std::int32_t last_change_time) {
  return VersionTagOf(version) + " - [" + FormatStamp(last_change_time) + "]";
}

}  // namespace tl
