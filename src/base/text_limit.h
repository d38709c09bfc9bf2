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

}  // namespace tl
