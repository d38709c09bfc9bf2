#include "import/import_folders.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(BookmarkStartFolder, FolderOfTheBookmarkPathElseOfTheBrowser) {
  const std::string browser = "/opt/netscape/bin/netscape";
  struct Case {
    std::string settings;
    std::string folder;
  };
  for (const Case& c : std::vector<Case>{
           {"[Browser]\nBookmarkPath=/home/ann/.netscape/bookmarks.html\n", "/home/ann/.netscape/"},
           {"[browser]\nbookmarkpath = /home/ann/\n", "/home/ann/"},
           {"[Browser]\nBookmarkPath=\n", ""},  // present, if empty
           {"[Browser]\nBrowser=/usr/bin/other\n", "/opt/netscape/bin/"},
           {"", "/opt/netscape/bin/"},
           // Only the first 79 characters count.
           {"[Browser]\nBookmarkPath=/" + std::string(77, 'd') + "/x/bookmark.htm\n",
            "/" + std::string(77, 'd') + "/"},
           {"[Browser]\nBookmarkPath=/" + std::string(78, 'd') + "/bookmark.htm\n", "/"},
       }) {
    SCOPED_TRACE(c.settings);
    EXPECT_EQ(BookmarkStartFolder(IniDocument::Parse(c.settings), browser), c.folder);
  }
}

}  // namespace
}  // namespace tl
