// Reading the files an import takes its entries from. They come from
// elsewhere, so nothing about them is trusted: only regular files are read
// (never a FIFO or a device that would block or never end), and only up to a
// size no bookmark or HTML file comes near.
//
// Threads: pure functions and plain file reads, callable from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/regular_file.h"

namespace tl {

// Larger than any real bookmark file or page by far; past it a file is taken
// as unreadable rather than turned into millions of items.
inline constexpr std::size_t kMaxImportSourceBytes = 64 * 1024 * 1024;
// A shortcut file holds a few short lines.
inline constexpr std::size_t kMaxShortcutBytes = 1024 * 1024;

// Calls `line` for every line of `bytes` as text mode reads them: a line ends
// at LF, and a CR just before it is dropped (a lone CR stays). A last line
// without LF counts too.
void ForEachLine(std::string_view bytes, const std::function<void(std::string_view)>& line);

}  // namespace tl
