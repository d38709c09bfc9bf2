// Length limits on texts that count characters, not bytes. Texts are UTF-8
// here; a limit never cuts inside a multi-byte sequence. Bytes that do not
// form a valid sequence count as one character each, so any input is safe.
//
// Threads: pure functions, callable from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tl {

// The number of characters in `text`.
std::size_t CountCharacters(std::string_view text);

// The first `max_characters` characters of `text` (all of it when shorter).
std::string CutToCharacters(std::string_view text, std::size_t max_characters);

// True when `text` holds a control character (below 0x20, or 0x7F).
bool HasControlCharacters(std::string_view text);

// `text` with every control character (below 0x20, and 0x7F) replaced by a
// blank: for names and titles taken from pages or outside files, which must
// stay one line and must not drive a terminal.
std::string BlankControlCharacters(std::string_view text);

}  // namespace tl
