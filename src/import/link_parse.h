// The entries of the two HTML-shaped import sources, read line by line as
// the browsers write them: a Netscape bookmark file and any HTML file. Pure
// parsing, no items made: the import turns the entries into Subjects and
// Channels (bookmark_import.h).
//
// Threads: pure functions, callable from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

struct HrefMatch {
  std::size_t begin = 0;  // where the location starts in the line
  std::size_t end = 0;    // one past its last character
};

// The first `marker` (such as "<A HREF") in `line` whose attribute value
// starts with "http", or when there is none, with "HTTP". The value runs up
// to the quote that opened it (the end of the line when it is not closed),
// or for an unquoted value up to a blank or ">". Only the value itself
// counts: "http" elsewhere on the line (in a link text, inside a
// "javascript:" location) is no location.
std::optional<HrefMatch> FindHttpHref(std::string_view line,
                                      const std::vector<std::string_view>& markers);

struct BookmarkEntry {
  enum class Type { kFolder, kBookmark };
  static constexpr std::size_t kNoFolder = static_cast<std::size_t>(-1);

  Type type = Type::kFolder;
  std::string name;      // as written, not cut
  std::string location;  // bookmarks only
  // For a bookmark: the index (in the entry list) of the folder entry that
  // holds it, or kNoFolder when the file names none.
  std::size_t folder = kNoFolder;
};

// A Netscape bookmark file: the title and every folder (<H3>) become folder
// entries, each bookmark with an http location a bookmark entry held by the
// folder remembered for the level of the enclosing list. A bookmark outside
// any list belongs with the title; one at a level without a remembered folder
// goes to the nearest folder remembered at a lower level. Nesting has no
// limit.
std::vector<BookmarkEntry> ParseNetscapeBookmarks(std::string_view bytes);

struct HtmlLinkEntry {
  enum class Type { kTitle, kLink };
  Type type = Type::kLink;
  std::string name;  // title text (possibly empty) or link text (the location when empty)
  std::string location;
};

// The links of an HTML file with http locations, each location once, and the
// first title line, in file order.
std::vector<HtmlLinkEntry> ParseHtmlLinks(std::string_view bytes);

}  // namespace tl
