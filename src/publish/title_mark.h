// Marks the title of a published page: the mark text goes directly before
// the first "</TITLE>" of every line holding one (or, in a line without it,
// before the first "</title>").
//
// Threads: the publish thread.
#pragma once

#include <string>
#include <string_view>

#include "publish/site_files.h"

namespace tl {

inline constexpr std::string_view kNoHighlightsMark = "(No Highlights)";
inline constexpr std::string_view kOnlyUpdatesMark = "(Only Updates)";
inline constexpr std::string_view kHighlightedMark = "(HightLighted Updates)";

// The line with the mark inserted (unchanged when it holds no closing title).
std::string MarkTitleLine(std::string line, std::string_view mark);

// Writes the lines of `from`, marked, to `to` (which may be `from`) through
// "Temp.tmp" in its directory, every line ended by a line feed.
FileStatus MarkTitle(const std::string& from, const std::string& to, std::string_view mark,
                     const WriteCall& write);

}  // namespace tl
