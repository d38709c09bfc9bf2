/*
 * Turns bookmark files and HTML pages into flat lists of entries, in file order. Both parsers get
 * their lines from ForEachLine and look for fixed tag texts instead of building a document tree,
 * so a tag split over two lines is not joined and a line gives at most one entry. Locations come
 * from FindHttpHref. The bookmark parser also keeps a nesting level and the last folder seen at
 * each level, which lets it tie a bookmark to its folder by index.
 */
#include "import/link_parse.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <unordered_set>

#include "import/import_source.h"

namespace tl {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\f\v";
// Both spellings of the tag have seven characters, so this also steps over "<title>".
constexpr std::size_t kTitleTagLength = std::string_view("<TITLE>").size();

bool Contains(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

std::size_t SkipBlanks(std::string_view line, std::size_t at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return at;
}

// The location of the first `marker` whose value starts with `scheme`.
std::optional<HrefMatch> FirstHrefWith(std::string_view line, std::string_view marker,
                                       std::string_view scheme) {
  // A marker that fails one of the checks is passed over and the search goes on one character
  // later, so a second link on the line can still match.
  for (std::size_t pos = line.find(marker); pos != std::string_view::npos;
       pos = line.find(marker, pos + 1)) {
    std::size_t at = SkipBlanks(line, pos + marker.size());
    if (at >= line.size() || line[at] != '=') continue;
    at = SkipBlanks(line, at + 1);
    char quote = 0;
    if (at < line.size() && (line[at] == '"' || line[at] == '\'')) quote = line[at++];
    if (!line.substr(at).starts_with(scheme)) continue;
    std::size_t end = quote ? line.find(quote, at) : line.find_first_of(" \t>", at);
    return HrefMatch{at, end == std::string_view::npos ? line.size() : end};
  }
  return std::nullopt;
}

// The text from `at` up to the next "<" (or the end of the line).
std::string TextUpToTag(std::string_view line, std::size_t at) {
  if (at >= line.size()) return std::string();
  std::size_t end = line.find('<', at);
  return std::string(line.substr(at, end == std::string_view::npos ? end : end - at));
}

// The text from `from` up to the first of `closers` (or the end of the line).
std::string TextUpTo(std::string_view line, std::size_t from,
                     std::initializer_list<std::string_view> closers) {
  // npos is the largest value, so min ignores a closer that is absent.
  std::size_t to = std::string_view::npos;
  for (std::string_view closer : closers) to = std::min(to, line.find(closer, from));
  return std::string(line.substr(from, to == std::string_view::npos ? to : to - from));
}

}  // namespace

std::optional<HrefMatch> FindHttpHref(std::string_view line,
                                      const std::vector<std::string_view>& markers) {
  for (std::string_view scheme : {std::string_view("http"), std::string_view("HTTP")}) {
    std::optional<HrefMatch> first;
    for (std::string_view marker : markers) {
      auto match = FirstHrefWith(line, marker, scheme);
      if (match && (!first || match->begin < first->begin)) first = match;
    }
    if (first) return first;
  }
  return std::nullopt;
}

std::vector<BookmarkEntry> ParseNetscapeBookmarks(std::string_view bytes) {
  std::vector<BookmarkEntry> entries;
  std::size_t level = 0;
  // Level -> index of the folder entry remembered for it. A map, not an
  // array: a hostile file may nest as deep as it has lines.
  std::map<std::size_t, std::size_t> remembered;
  auto remember_folder = [&](std::string name) {
    // A later folder at the same level replaces the earlier one. The index is taken before the
    // push, so it is the new entry's own.
    remembered[level] = entries.size();
    entries.push_back(
        {BookmarkEntry::Type::kFolder, std::move(name), {}, BookmarkEntry::kNoFolder});
  };

  ForEachLine(bytes, [&](std::string_view line) {
    if (Contains(line, "<A HREF")) {
      auto match = FindHttpHref(line, {"<A HREF"});
      if (!match) return;
      BookmarkEntry entry{BookmarkEntry::Type::kBookmark,
                          {},
                          std::string(line.substr(match->begin, match->end - match->begin)),
                          BookmarkEntry::kNoFolder};
      std::size_t gt = line.find('>', match->end);
      if (gt != std::string_view::npos) entry.name = TextUpToTag(line, gt + 1);
      // A nameless entry would be a blank line in the tree.
      if (entry.name.empty()) entry.name = entry.location;
      // The enclosing folder's list is one level up; a bookmark outside any
      // list sits with the title.
      const std::size_t holder_level = level == 0 ? 0 : level - 1;
      // The entry before upper_bound is the one with the highest level not above holder_level. A
      // folder read at level 1 opens a list at level 2; a bookmark there has holder level 1 and
      // finds that folder, or the title at level 0 if level 1 has none.
      auto after = remembered.upper_bound(holder_level);
      if (after != remembered.begin()) entry.folder = std::prev(after)->second;
      entries.push_back(std::move(entry));
    } else if (std::size_t title = line.find("<TITLE>"); title != std::string_view::npos) {
      remember_folder(TextUpTo(line, title + kTitleTagLength, {"</TITLE>"}));
    } else if (Contains(line, "<DL>")) {
      ++level;
    } else if (Contains(line, "</DL>")) {
      // Surplus closing tags stay at level 0, where the unsigned level would otherwise wrap round
      // to a huge value.
      if (level > 0) --level;
    } else if (std::size_t h3 = line.find("<H3"); h3 != std::string_view::npos) {
      std::size_t gt = line.find('>', h3);
      remember_folder(gt == std::string_view::npos ? std::string() : TextUpToTag(line, gt + 1));
    }
  });
  return entries;
}

std::vector<HtmlLinkEntry> ParseHtmlLinks(std::string_view bytes) {
  std::vector<HtmlLinkEntry> entries;
  std::unordered_set<std::string_view> seen;  // views into `bytes`
  bool have_title = false;

  ForEachLine(bytes, [&](std::string_view line) {
    if (Contains(line, "A HREF") || Contains(line, "a href")) {
      auto match = FindHttpHref(line, {"A HREF", "a href"});
      if (!match) return;
      std::string_view location = line.substr(match->begin, match->end - match->begin);
      // A repeated location is dropped here, so the name comes from its first link.
      if (!seen.insert(location).second) return;
      std::string name;
      std::size_t at = line.find('>', match->end);
      if (at != std::string_view::npos) {
        ++at;
        // Skip white space and any tags (an image, a bold tag) before the text.
        for (;;) {
          // Each round skips blanks and then one tag: after the link's own ">", "<img src=y>
          // <b>News</b>" takes two rounds and leaves the position at "News".
          at = line.find_first_not_of(kWhiteSpace, at);
          if (at == std::string_view::npos || line[at] != '<') break;
          at = line.find('>', at);
          if (at == std::string_view::npos) break;
          ++at;
        }
        if (at != std::string_view::npos) name = TextUpToTag(line, at);
      }
      if (name.empty()) name = std::string(location);
      entries.push_back({HtmlLinkEntry::Type::kLink, std::move(name), std::string(location)});
      return;
    }
    if (have_title) return;
    std::size_t upper = line.find("<TITLE>");
    std::size_t lower = line.find("<title>");
    if (upper == std::string_view::npos && lower == std::string_view::npos) return;
    // Set even when the title turns out empty, so later title lines add nothing.
    have_title = true;
    // At least one position is real here, and min drops the npos of a missing spelling.
    std::string title =
        TextUpTo(line, std::min(upper, lower) + kTitleTagLength, {"</TITLE>", "</title>"});
    entries.push_back({HtmlLinkEntry::Type::kTitle, std::move(title), {}});
  });
  return entries;
}

}  // namespace tl
