#include "analysis/html_tags.h"

#include <array>

namespace tl {

namespace {

struct Entry {
  std::string_view name;
  TagKind kind;
  bool listed_inline;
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

constexpr std::size_t kLongest = 10;

// Entries grouped by name length, so a lookup compares only a few names.
struct ByLength {
  std::array<std::array<const Entry*, 16>, kLongest + 1> entries{};
  std::array<std::size_t, kLongest + 1> count{};
};

const ByLength& Table() {
  static const ByLength table = [] {
    ByLength t;
    for (const Entry& e : kEntries) t.entries[e.name.size()][t.count[e.name.size()]++] = &e;
    return t;
  }();
  return table;
}

const Entry* Find(std::string_view name) {
  if (name.size() > kLongest) return nullptr;
  const ByLength& table = Table();
  const std::size_t n = name.size();
  for (std::size_t i = 0; i < table.count[n]; ++i) {
    const Entry* e = table.entries[n][i];
    std::size_t k = 1;  // every name begins with "<"
    while (k < n && e->name[k] == name[k]) ++k;
    if (k == n) return e;
  }
  return nullptr;
}

}  // namespace

TagClass ClassifyTag(std::string_view name) {
  TagClass c;
  c.line_break = name.find("<br") != std::string_view::npos;
  if (const Entry* e = Find(name)) {
    c.kind = e->kind;
    c.listed_inline = e->listed_inline;
    c.head = e->head;
  }
  return c;
}

bool IsInlineTagName(std::string_view name) {
  const Entry* e = Find(name);
  return e && e->listed_inline;
}

bool IsHeadTagName(std::string_view name) {
  const Entry* e = Find(name);
  return e && e->head;
}

}  // namespace tl
