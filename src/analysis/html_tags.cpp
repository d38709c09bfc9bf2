/*
 * Classifies a tag by its name, so that the scan knows whether the tag stays in the current block
 * and whether it starts the page's content. One constant list holds the known names, and a hash
 * table of pointers into it is built at compile time. The public functions all look names up
 * through Find, which keeps no state. Names must arrive with their "<" and in lower case, since
 * letters are compared exactly.
 */
#include "analysis/html_tags.h"

#include <array>

namespace tl {

namespace {

struct Entry {
  std::string_view name;
  TagKind kind;
  // True keeps the tag in the running block, whatever the other fields say.
  bool listed_inline;
  // True means the tag does not start the content by itself: "<meta" leaves the header block
  // waiting, "<body" brings it on.
  bool head;
};

// Every name of the inline and head lists, and the names with a kind.
constexpr std::array<Entry, 53> kEntries = {{
    {"<b", TagKind::kOther, true, false},
    {"</b", TagKind::kOther, true, false},
    {"<i", TagKind::kOther, true, false},
    {"</i", TagKind::kOther, true, false},
    {"<u", TagKind::kOther, true, false},
    {"</u", TagKind::kOther, true, false},
    {"<tt", TagKind::kOther, true, false},
    {"</tt", TagKind::kOther, true, false},
    {"<em", TagKind::kOther, true, false},
    {"</em", TagKind::kOther, true, false},
    {"<strong", TagKind::kOther, true, false},
    {"</strong", TagKind::kOther, true, false},
    {"<strike", TagKind::kOther, true, false},
    {"</strike", TagKind::kOther, true, false},
    {"<big", TagKind::kOther, true, false},
    {"</big", TagKind::kOther, true, false},
    {"<small", TagKind::kOther, true, false},
    {"</small", TagKind::kOther, true, false},
    {"<sub", TagKind::kOther, true, false},
    {"</sub", TagKind::kOther, true, false},
    {"<sup", TagKind::kOther, true, false},
    {"</sup", TagKind::kOther, true, false},
    {"<img", TagKind::kImage, true, false},
    {"<a", TagKind::kLink, true, false},
    {"</a", TagKind::kOther, true, false},
    {"<area", TagKind::kLink, true, false},
    {"</area", TagKind::kOther, true, false},
    {"<!--", TagKind::kComment, true, true},
    {"<!-", TagKind::kOther, true, true},
    {"<font", TagKind::kOther, true, false},
    {"</font", TagKind::kOther, true, false},
    {"<dt", TagKind::kOther, true, false},
    {"<dd", TagKind::kOther, true, false},
    {"<!doctype", TagKind::kOther, false, true},
    {"<html", TagKind::kOther, false, true},
    {"<head", TagKind::kOther, false, true},
    {"</head", TagKind::kOther, false, true},
    {"<title", TagKind::kTitle, false, true},
    {"</title", TagKind::kOther, false, true},
    {"<isindex", TagKind::kOther, false, true},
    {"<base", TagKind::kOther, false, true},
    {"<meta", TagKind::kOther, false, true},
    {"<style", TagKind::kOther, false, true},
    {"</style", TagKind::kOther, false, true},
    {"<script", TagKind::kOther, false, true},
    {"</script", TagKind::kOther, false, true},
    {"<link", TagKind::kOther, false, true},
    {"<frameset", TagKind::kFrameset, false, true},
    {"</frameset", TagKind::kFramesetEnd, false, true},
    {"<frame", TagKind::kOther, false, true},
    {"<noframes", TagKind::kNoframes, false, true},
    {"</noframes", TagKind::kOther, false, true},
    {"<body", TagKind::kBody, false, false},
}};

// The length of "</frameset" and "</noframes"; a longer entry would never be found unless this is
// raised.
constexpr std::size_t kLongest = 10;
constexpr std::size_t kBuckets = 64;

// The bucket of a name of two or more characters, from its length, the
// character after the "<" and its last one: no two names of the lists share
// a bucket with a third.
constexpr std::size_t BucketOf(std::string_view name) {
  // "<b" gives 4 + 98 * 21 + 98 = 2160, which is bucket 48; "</b" gives 6 + 47 * 21 + 98 = 1091,
  // bucket 3.
  return (name.size() * 2 + static_cast<unsigned char>(name[1]) * 21u +
          static_cast<unsigned char>(name.back())) %
         kBuckets;
}

struct Buckets {
  std::array<std::array<const Entry*, 2>, kBuckets> entries{};
  std::array<std::size_t, kBuckets> count{};
};

// Built when compiling: a bucket that overflowed would not compile.
constexpr Buckets kTable = [] {
  Buckets t;
  for (const Entry& e : kEntries) {
    const std::size_t b = BucketOf(e.name);
    // The count is the next free slot. A third name would ask for slot 2, where at() throws, which
    // a constant expression does not allow.
    t.entries.at(b).at(t.count[b]++) = &e;
  }
  return t;
}();

const Entry* Find(std::string_view name) {
  // A lone "<", as read from "<>", has no second character for BucketOf to use.
  if (name.size() < 2 || name.size() > kLongest) return nullptr;
  const std::size_t b = BucketOf(name);
  const std::size_t n = name.size();
  for (std::size_t i = 0; i < kTable.count[b]; ++i) {
    const Entry* e = kTable.entries[b][i];
    // Equal lengths also keep e->name[k] in range below.
    if (e->name.size() != n) continue;
    std::size_t k = 1;  // every name begins with "<"
    while (k < n && e->name[k] == name[k]) ++k;
    if (k == n) return e;
  }
  return nullptr;
}

// Whether "<br" occurs anywhere in the name; names are short, and a search
// call would cost more than the loop.
bool HasLineBreak(std::string_view name) {
  // Adding 2 to i avoids size() - 2, which would wrap for very short names. "<i<br" matches,
  // "</br" does not.
  for (std::size_t i = 0; i + 2 < name.size(); ++i)
    if (name[i] == '<' && name[i + 1] == 'b' && name[i + 2] == 'r') return true;
  return false;
}

}  // namespace

TagClass ClassifyTag(std::string_view name) {
  TagClass c;
  // Found apart from the table, which has no entry for "<br".
  c.line_break = HasLineBreak(name);
  if (const Entry* e = Find(name)) {
    c.kind = e->kind;
    c.listed_inline = e->listed_inline;
    c.head = e->head;
  }
  return c;
}

// False for "<br", although the scan keeps a first line break inside the block.
bool IsInlineTagName(std::string_view name) {
  const Entry* e = Find(name);
  return e && e->listed_inline;
}

// Not the opposite of inline: "<!--" is both.
bool IsHeadTagName(std::string_view name) {
  const Entry* e = Find(name);
  return e && e->head;
}

}  // namespace tl
