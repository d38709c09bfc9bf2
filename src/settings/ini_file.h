// The private-profile layer: a settings file of sections in brackets and
// "key=value" lines, as the classic private-profile functions read and write
// it.
//
// Reading takes any bytes: lines end in LF or CR LF; section and key names are
// found without regard to ASCII case and with the blanks around them ignored;
// the first of two equal sections or keys wins; lines that are neither are
// kept but never match. A value is the text after the first "=", without the
// blanks around it and without one pair of enclosing quotes (so hand-edited
// "key = value" lines read as expected). Writing keeps every other line of
// the file, quotes a value whose blanks would otherwise be lost, and replaces
// the file atomically.
//
// Threads: an IniDocument is a plain value; the file functions may be called
// from any thread, but two writers of one file must be serialised by the
// caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// What the classic functions call the buffer size: a value is cut to one
// character less than this.
inline constexpr std::size_t kProfileBufferSize = 80;

class IniDocument {
 public:
  static IniDocument Parse(std::string_view bytes);
  std::string Serialize() const;  // LF line ends

  // The value of `key` in `section`; nullopt when either is absent.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;

  // GetPrivateProfileString: the value (or `fallback`) cut to
  // `buffer_size` - 1 characters.
  std::string GetText(std::string_view section, std::string_view key, std::string_view fallback,
                      std::size_t buffer_size = kProfileBufferSize) const;
  // GetPrivateProfileInt: the decimal value of the text (0 when it holds no
  // number), or `fallback` when the key is absent.
  int GetNumber(std::string_view section, std::string_view key, int fallback) const;

  // Sets the value, adding the key (and the section) when absent. False, and
  // nothing changed, for a name or value that cannot be stored on one line:
  // a line break or NUL anywhere, a "]" in a section name, an "=" in a key.
  bool Set(std::string_view section, std::string_view key, std::string_view value);

  bool empty() const { return lines_.empty(); }
  // The section names in file order.
  std::vector<std::string> Sections() const;

 private:
  std::optional<std::size_t> SectionHeader(std::string_view section) const;  // first match

  std::vector<std::string> lines_;
};

// The decimal value of a text as the private-profile functions take it:
// leading blanks, an optional sign, then digits up to the first other
// character; 0 when there are none; clamped to the int range.
int ParseProfileNumber(std::string_view text);

enum class IniReadResult { kRead, kMissing, kUnreadable };

// Reads the file into `document`. A missing file gives an empty document; so
// does an unreadable one (a directory, no permission, larger than any
// settings file can be), reported so that a writer does not replace it.
IniReadResult ReadIniFile(const std::string& path, IniDocument* document);

// Writes the document over the file atomically, making the file's directory
// when needed. 0 on success, else an errno value.
int WriteIniFile(const std::string& path, const IniDocument& document);

// WritePrivateProfileString for one key: reads the file, sets the key and
// replaces the file. False when the file exists but cannot be read, the text
// cannot be stored or the write fails.
bool WriteProfileValue(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view value);

}  // namespace tl
