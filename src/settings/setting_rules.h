// How single setting values are read from and written to their text form:
// the two flag rules, the directory rules, the "Uploading Directory" rule and
// the line breaks of "PublishMessage".
//
// Threads: pure functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace tl {

// A flag read by its first character: true only when it is "1" ("10" is on,
// "2" is off).
bool FlagFromFirstCharacter(std::string_view text);

// Which blanks at the end of a directory text are removed.
enum class TrailingBlanks { kAll, kOne };

// A directory value: '\' separators of an earlier version become '/', the
// blanks at the end are removed as `blanks` says, and a '/' is appended when
// missing. A text that is empty after that gives "" (the caller's default),
// never the root directory.
std::string NormaliseDirectory(std::string_view text, TrailingBlanks blanks);

// "Uploading Directory": one blank at the end is removed; empty reads as
// "Ch_Guide".
std::string NormaliseUploadingDirectory(std::string_view text);

// "PublishMessage": the file holds "^^" for each line break; in memory a
// line break is CR LF. Any line break (CR LF, LF or CR) is stored as "^^", so
// the value always stays on its one line.
std::string PublishMessageFromFile(std::string_view stored);
std::string PublishMessageToFile(std::string_view message);

}  // namespace tl
