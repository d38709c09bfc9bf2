/*
 * Checks which folder BookmarkStartFolder takes from parsed settings text, and that the given home
 * folder comes back when BookmarkPath names none.
 */
#include "import/import_folders.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(BookmarkStartFolder, FolderOfTheBookmarkPathElseHome) {
  const std::string home = "/home/ann/";
  struct Case {
    std::string settings;
    std::string folder;
  };
  // With 77 letters the cut path is a slash, the letters and a slash, 79 in all. With 78 the
  // closing slash is the 80th character and is lost, so the folder ends at the first slash.
  for (const Case& c : std::vector<Case>{
           {"[Browser]\nBookmarkPath=/home/ann/.netscape/bookmarks.html\n", "/home/ann/.netscape/"},
           {"[browser]\nbookmarkpath = /home/ann/\n", "/home/ann/"},
           {"[Browser]\nBookmarkPath=\n", home},  // present, but no folder
           {"[Browser]\nBookmarkPath=bookmark.htm\n", home},
           {"[Browser]\nBrowser=/usr/bin/other\n", home},
           {"", home},
           // Only the first 79 characters count.
           {"[Browser]\nBookmarkPath=/" + std::string(77, 'd') + "/x/bookmark.htm\n",
            "/" + std::string(77, 'd') + "/"},
           {"[Browser]\nBookmarkPath=/" + std::string(78, 'd') + "/bookmark.htm\n", "/"},
       }) {
    SCOPED_TRACE(c.settings);
    EXPECT_EQ(BookmarkStartFolder(IniDocument::Parse(c.settings), home), c.folder);
  }
}

}  // namespace
}  // namespace tl
