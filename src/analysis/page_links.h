// Link and image attributes of HTML tags, and making link targets absolute
// for link following.
//
// Threads: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tl {

// Where an attribute value lies inside a tag's text.
struct ValueSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// The target of an "<a" or "<area" tag, given the tag's lower-cased text from
// "<" through ">" (or end of input): the value after the "=" that follows
// "href", in double or single quotes or unquoted. nullopt for a tag that is
// skipped entirely: one holding href="#, href=# or name=". A tag without
// "href" has an empty target.
std::optional<ValueSpan> FindLinkTarget(std::string_view lowered_tag);

// The image name of an "<img" tag: the value of src=" ... (up to the closing
// quote or ">"); nullopt when the tag has no src=".
std::optional<ValueSpan> FindImageName(std::string_view lowered_tag);

// Turns a link target (in the letter case of the page) into an absolute URL
// against `base` (a directory location ending in "/"). nullopt when the link
// is not worth following: an empty target, a place in the same page ("#..."),
// a target that names no page (".map", a mail address, anything with ":" but
// no "/").
std::optional<std::string> MakeAbsoluteLink(std::string_view target, std::string_view base);

}  // namespace tl
