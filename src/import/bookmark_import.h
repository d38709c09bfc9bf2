// The three imports of the File menu's Import sub-menu: a Netscape bookmark
// file, an Internet Explorer Favorites folder of ".url" shortcut files, and
// the links of any HTML file. They make top-level Subjects holding new,
// never retrieved Channels, each announced to the tree as it is made.
//
// Threads: the front end's thread (they use the document's commands and the
// user interface port).
#pragma once

#include <string>
#include <vector>

#include "model/doc.h"

namespace tl {

enum class ImportOutcome {
  kRead,        // the source was read (whether or not it held anything)
  kRefused,     // the source was refused with a message to the user
  kUnreadable,  // the source could not be read; nothing was said
};

struct ImportResult {
  ImportOutcome outcome = ImportOutcome::kRead;
  std::vector<int> created;  // new Ids, in the order the items were made
  bool told = false;         // a message was shown while importing
};

// A bookmark file: its name must contain "bookmark.htm" (as Netscape names
// it) or "bookmarks.htm" (as Firefox does), or be Chromium's dated
// "bookmarks_M_D_YY.html", any case; under any other name, its first line
// must be the format's doctype.
ImportResult ImportNetscapeBookmarks(CWathDoc& doc, const std::string& path);

// The ".url" files directly inside `folder`, in name order, as Channels of
// the Subject "Internet BookMark". Only regular files are read: a symbolic
// link (which could lead anywhere) or a sub-folder is skipped. kUnreadable,
// with nothing made, when the folder cannot be opened.
ImportResult ImportFavorites(CWathDoc& doc, const std::string& folder);

// The http links of an HTML file as Channels of a Subject named by its title.
ImportResult ImportHtmlLinks(CWathDoc& doc, const std::string& path);

}  // namespace tl
