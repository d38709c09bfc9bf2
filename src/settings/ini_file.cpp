/*
 * Keeps a settings file as a list of raw lines and interprets them at each lookup, so whatever is
 * not understood survives a rewrite. Find and Set share the same line classifiers, which makes
 * both agree on what a header or key is. GetText and GetNumber add fallbacks and limits on top of
 * Find. WriteProfileValue chains the whole path: read, set, serialise, replace.
 */
#include "settings/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>

#include "base/atomic_file.h"
#include "base/file_holders.h"
#include "base/text_limit.h"

namespace tl {

namespace {

// No settings file comes near this; anything larger is not one.
constexpr off_t kMaxIniFileBytes = 16 * 1024 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// The name of a section line, or nullopt for any other line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  // Leading blanks are allowed before the bracket, and a missing "]" is tolerated: "[Monitor"
  // names the section Monitor.
  line = TrimBlanks(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  auto close = line.find(']');
  if (close != std::string_view::npos) line = line.substr(0, close);
  return TrimBlanks(line);
}

// The key of a "key=value" line, or nullopt for any other line.
std::optional<std::string_view> KeyOf(std::string_view line) {
  // Headers are ruled out first, so "[a]=b" counts as a section and not as a key.
  if (SectionOf(line)) return std::nullopt;
  auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return TrimBlanks(line.substr(0, equals));
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

std::string DecodeValue(std::string_view raw) {
  raw = TrimBlanks(raw);
  // The length test keeps a value that is one lone quote from being taken as a pair; unequal
  // quotes at the ends also stay.
  if (raw.size() >= 2 && IsQuote(raw.front()) && raw.back() == raw.front())
    raw = raw.substr(1, raw.size() - 2);
  return std::string(raw);
}

// Quotes a value that reading would otherwise change: blanks at either end,
// or enclosing quotes of its own.
std::string EncodeValue(std::string_view value) {
  // Only one pair is stripped on reading, so a value "a" with its own quotes is written as ""a""
  // and comes back intact. A quote at one end alone needs no protection.
  bool quote = !value.empty() &&
               (IsBlank(value.front()) || IsBlank(value.back()) ||
                (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()));
  if (!quote) return std::string(value);
  std::string out = "\"";
  out += value;
  out += '"';
  return out;
}

bool FitsOnOneLine(std::string_view text) {
  // The explicit length 3 is needed to include the NUL, which would otherwise end the set of
  // characters.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view bytes) {
  IniDocument document;
  while (!bytes.empty()) {
    auto end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    // The last line may lack its LF; then everything left is consumed. "a\r\n\nb" gives the three
    // lines "a", "" and "b", and Serialize ends the last one with LF too.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    document.lines_.emplace_back(line);
  }
  return document;
}

std::string IniDocument::Serialize() const {
  std::string out;
  for (const auto& line : lines_) {
    out += line;
    out += '\n';
  }
  return out;
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (const auto& line : lines_)
    if (auto name = SectionOf(line)) names.emplace_back(*name);
  return names;
}

std::optional<std::size_t> IniDocument::SectionHeader(std::string_view section) const {
  for (std::size_t at = 0; at < lines_.size(); ++at) {
    auto name = SectionOf(lines_[at]);
    if (name && EqualNoCase(*name, section)) return at;
  }
  return std::nullopt;
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
  auto header = SectionHeader(section);
  if (!header) return std::nullopt;
  // The scan ends at the next header, so keys in a later section of the same name are not seen.
  for (std::size_t at = *header + 1; at < lines_.size() && !SectionOf(lines_[at]); ++at) {
    auto found = KeyOf(lines_[at]);
    if (found && EqualNoCase(*found, key)) {
      std::string_view line = lines_[at];
      // KeyOf matched, so a "=" exists. Cutting at the first one leaves later ones in the value:
      // "url=a?b=c" yields "a?b=c".
      return DecodeValue(line.substr(line.find('=') + 1));
    }
  }
  return std::nullopt;
}

std::string IniDocument::GetText(std::string_view section, std::string_view key,
                                 std::string_view fallback, std::size_t buffer_size) const {
  // Returning early keeps buffer_size - 1 below from wrapping round to a huge limit.
  if (buffer_size == 0) return std::string();
  auto value = Find(section, key);
  return CutToCharacters(value ? std::string_view(*value) : fallback, buffer_size - 1);
}

int IniDocument::GetNumber(std::string_view section, std::string_view key, int fallback) const {
  auto value = Find(section, key);
  // The fallback serves an absent key only; a key with empty or non-numeric text gives 0.
  return value ? ParseProfileNumber(*value) : fallback;
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  // All checks come before the first change to lines_, so a refusal leaves the document as it was.
  // A key starting with "[" is refused because its line would be read back as a header.
  if (section.empty() || key.empty() || !FitsOnOneLine(section) || !FitsOnOneLine(key) ||
      !FitsOnOneLine(value) || section.find(']') != std::string_view::npos ||
      key.find('=') != std::string_view::npos || key.front() == '[')
    return false;
  std::string line = std::string(key) + "=" + EncodeValue(value);

  auto found_header = SectionHeader(section);
  if (!found_header) {
    // A blank line sets the new section apart unless the document is empty or already ends with
    // one.
    if (!lines_.empty() && !TrimBlanks(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::move(line));
    return true;
  }
  // Tracks the last non-blank line of the section, starting at the header, so a new key goes
  // before the blank lines that separate sections. With "[A]", "a=1", "", "[B]" it ends at 1 and
  // the key is inserted at index 2.
  std::size_t last_content = *found_header;
  std::size_t at = last_content + 1;
  for (; at < lines_.size() && !SectionOf(lines_[at]); ++at) {
    auto found = KeyOf(lines_[at]);
    if (found && EqualNoCase(*found, key)) {
      // The whole line is replaced, so the key takes the caller's spelling and blanks around the
      // old "=" go.
      lines_[at] = std::move(line);
      return true;
    }
    if (!TrimBlanks(lines_[at]).empty()) last_content = at;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last_content + 1), std::move(line));
  return true;
}

// Parses " -12abc" as -12: digits are gathered in 64 bits and the sign is applied at the end.
int ParseProfileNumber(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Holding the value at INT_MAX + 1 stops long digit strings from overflowing 64 bits, yet
    // leaves room for INT_MIN, whose magnitude is one above INT_MAX.
    if (value > static_cast<std::int64_t>(INT_MAX) + 1)
      value = static_cast<std::int64_t>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  // "2147483648" is cut to 2147483647 here, while "-2147483648" passes unchanged.
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

IniReadResult ReadIniFile(const std::string& path, IniDocument* document) {
  *document = IniDocument();
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid())
    return (errno == ENOENT || errno == ENOTDIR) ? IniReadResult::kMissing
                                                 : IniReadResult::kUnreadable;
  const int fd = file.get();
  struct stat info {};
  // Directories and other non-regular files are turned away here, since opening them read-only can
  // succeed.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxIniFileBytes)
    return IniReadResult::kUnreadable;
  std::string bytes;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The size is checked again while reading because the file may grow after fstat. The n < 0
    // test must come first, as the cast would turn -1 into a huge count.
    if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > kMaxIniFileBytes)
      return IniReadResult::kUnreadable;
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  *document = IniDocument::Parse(bytes);
  return IniReadResult::kRead;
}

// Makes missing parent directories first; a path with no directory part skips that step. Either
// step's failure is returned as its error number.
int WriteIniFile(const std::string& path, const IniDocument& document) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) return error.value();
  }
  return ReplaceFileAtomically(path, document.Serialize());
}

bool WriteProfileValue(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view value) {
  IniDocument document;
  // A missing file goes on with an empty document, so the first write creates it. An unreadable
  // one must stop here: its document is empty too, and writing it would discard the existing
  // settings.
  if (ReadIniFile(path, &document) == IniReadResult::kUnreadable) return false;
  if (!document.Set(section, key, value)) return false;
  return WriteIniFile(path, document) == 0;
}

}  // namespace tl
