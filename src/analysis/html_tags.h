// Tag classes of the HTML scan. A tag's name is the text from "<" up to the
// first ">", space or LF, with A-Z folded; a comment's name is "<!--".
#pragma once

#include <cstdint>
#include <string_view>

namespace tl {

// The names the scan treats on their own.
enum class TagKind : std::uint8_t {
  kOther,
  kComment,  // "<!--"
  kLink,     // "<a", "<area"
  kImage,    // "<img"
  kTitle,
  kBody,
  kFrameset,
  kFramesetEnd,
  kNoframes,
};

struct TagClass {
  TagKind kind = TagKind::kOther;
  bool listed_inline = false;  // stays inside the block (line breaks aside)
  bool head = false;           // does not begin the page content
  bool line_break = false;     // the name contains "<br"
};

TagClass ClassifyTag(std::string_view name);

// The lists on their own, for readers of the rules.
bool IsInlineTagName(std::string_view name);
bool IsHeadTagName(std::string_view name);

}  // namespace tl
