/*
 * Turns Subject, Channel and page names into short directory and file-name prefixes, and joins
 * those with version tags and extensions into paths. A name is cut to its ASCII letters and
 * digits, then a hex number is added where needed to make it unique: for Channels and pages the
 * names in use come from the caller, while SubjectDirMaker lets mkdir decide. ChannelDirsInUse
 * keeps the used numbers as bits for each prefix and serves both Channels without pages and the
 * pages found. Path parts are joined as plain text, so cache_dir and working_dir must already end
 * in '/'.
 */
#include "model/cache_layout.h"

#include <sys/stat.h>

#include <bit>
#include <bitset>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace tl {

namespace {

// Other bytes are skipped, not replaced: "C++ News" with max 3 gives "CNe", and a name with no
// letter or digit gives "".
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

// The value of a lower-case hex digit, or -1: names are made with lower-case
// digits only, so "A" is no digit here.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The number in the last `digits` characters of `name` when they are
// lower-case hex digits.
std::optional<unsigned> TrailingHex(std::string_view name, std::size_t digits) {
  if (name.size() < digits) return std::nullopt;
  unsigned value = 0;
  for (char c : name.substr(name.size() - digits)) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

// A Channel holding pages lends its prefix to their names, so it needs a
// prefix no other name starts with: the prefix itself, or its first character
// and the first two hex digits 00..ff that no name starts with.
std::optional<std::string> MakeLendingPrefix(const std::string& prefix,
                                             const std::vector<std::string>& used) {
  // When some name already begins with the prefix "New", the search goes on with "N00", "N01" and
  // so on; a used "N1f004" rules out 1f. An empty prefix leaves just the two digits.
  const std::string first = prefix.substr(0, 1);
  bool prefix_taken = false;
  std::bitset<0x100> taken;
  for (const std::string& name : used) {
    if (name.starts_with(prefix)) prefix_taken = true;
    if (name.size() >= first.size() + 2 && name.starts_with(first))
      if (auto n = TrailingHex(std::string_view(name).substr(0, first.size() + 2), 2))
        taken.set(*n);
  }
  if (!prefix.empty() && !prefix_taken) return prefix;
  for (unsigned n = 0; n < taken.size(); ++n)
    if (!taken.test(n)) return first + Hex(n, 2);
  return std::nullopt;
}

}  // namespace

std::string MakeSubjectDir(const std::string& cache_dir, std::string_view subject_name) {
  return SubjectDirMaker(cache_dir).Make(subject_name);
}

std::string SubjectDirMaker::Make(std::string_view subject_name) {
  const std::string stem = AlphanumericPrefix(subject_name, 6);
  // The counter lives on between calls, so it stays at 0x100 once a stem is exhausted and later
  // calls answer "" at once.
  unsigned& next = next_[stem];
  for (; next <= 0xff; ++next) {
    std::string name = stem + Hex(next, 2);
    // mkdir tests and claims the name in one step, so two makers cannot get the same one; a
    // failure of any kind moves on to the next number.
    if (::mkdir((cache_dir_ + name).c_str(), 0700) == 0) {
      ++next;
      return name + "/";
    }
  }
  return std::string();
}

std::optional<std::string> MakeChannelDir(std::string_view channel_name, int kind,
                                          const std::vector<std::string>& used) {
  if (kind == kind::kChannelWithPages)
    return MakeLendingPrefix(AlphanumericPrefix(channel_name, 3), used);
  return ChannelDirsInUse(used).MakeNumbered(channel_name);
}

ChannelDirsInUse::ChannelDirsInUse(const std::vector<std::string>& used) {
  for (const std::string& name : used) Add(name);
}

std::optional<std::string> ChannelDirsInUse::MakeNumbered(std::string_view channel_name) const {
  return FirstFreeNumbered(AlphanumericPrefix(channel_name, 3));
}

std::optional<std::string> ChannelDirsInUse::FirstFreeNumbered(const std::string& prefix) const {
  auto numbers = numbered_.find(prefix);
  // A prefix not seen yet starts at 000.
  const std::optional<unsigned> n = numbers == numbered_.end() ? 0 : numbers->second.FirstFree();
  if (!n) return std::nullopt;
  return prefix + Hex(*n, 3);
}

void ChannelDirsInUse::Add(std::string_view channel_dir) {
  // "New01f" is kept under "New" as number 31; names without three trailing hex digits are
  // ignored.
  if (auto n = TrailingHex(channel_dir, 3))
    numbered_[std::string(channel_dir.substr(0, channel_dir.size() - 3))].Set(*n);
}

void ChannelDirsInUse::Numbers::Set(unsigned n) {
  const std::size_t word = n / 64;
  if (word >= words_.size()) words_.resize(word + 1);
  words_[word] |= std::uint64_t{1} << (n % 64);
}

std::optional<unsigned> ChannelDirsInUse::Numbers::FirstFree() const {
  // The lowest clear bit wins, so gaps are filled first: a first word of binary 1011 gives 2.
  for (std::size_t word = 0; word < words_.size(); ++word)
    if (~words_[word] != 0) return static_cast<unsigned>(word * 64 + std::countr_one(words_[word]));
  // Every stored word is full here, so the next number starts a new word; after 64 full words that
  // is 4096, beyond fff.
  const std::size_t n = words_.size() * 64;
  if (n > 0xfff) return std::nullopt;
  return static_cast<unsigned>(n);
}

std::optional<std::string> MakePageDir(std::string_view channel_dir,
                                       const std::vector<std::string>& used) {
  // A lending prefix has at most three characters, so this takes all of it: below "New" the pages
  // become "New000", "New001".
  return ChannelDirsInUse(used).FirstFreeNumbered(std::string(channel_dir.substr(0, 3)));
}

std::string SourceExtOf(std::string_view location) {
  if (location.empty() || location.back() == '/') return ".htm";
  auto dot = location.rfind('.');
  if (dot == std::string_view::npos) return ".htm";
  // Four characters from the last dot, so ".html" becomes ".htm", while ".jpeg" gives ".jpe" and
  // falls back to ".htm".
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
  // Two digits and the end mark fit because of the range check above.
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
  // localtime_r fills this call's own struct; localtime would share one between threads.
  localtime_r(&t, &local);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%Y/%m/%d - %I:%M %p", &local);
  return buffer;
}

std::string OlderVersionName(int version, std::int32_t last_change_time) {
  return VersionTagOf(version) + " - [" + FormatStamp(last_change_time) + "]";
}

}  // namespace tl
