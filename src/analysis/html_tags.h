// Tag classes of the HTML scan. A tag's name is the text from "<" up to the
// first ">", space or LF, with A-Z folded; a comment's name is "<!--".
#pragma once

#include <string_view>

namespace tl {

// Tags that stay inside the current block (line breaks have their own rule).
bool IsInlineTagName(std::string_view name);

// Tags that do not begin the page content.
bool IsHeadTagName(std::string_view name);

inline bool IsLineBreakName(std::string_view name) { return name.find("<br") != name.npos; }

}  // namespace tl
