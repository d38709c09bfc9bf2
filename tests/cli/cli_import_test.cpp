// tidelantern-cli import-bookmarks, import-favorites and import-links.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/cli_runner.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::CliRunner;
using test::WriteFile;

// The name is appended without a separator, so the directory macro has to end with a slash.
std::string Data(const std::string& name) { return std::string(TL_TEST_DATA_DIR) + name; }

TEST(CliImport, BookmarksPrintTheNewIdsAndStayInTheProfile) {
  CliRunner cli;
  auto imported = cli.Run({"import-bookmarks", Data("bookmarks/netscape/bookmark.htm")});
  ASSERT_EQ(imported.status, 0) << imported.err;
  // The profile was empty, so the thirteen new items, Subjects and Channels alike, take the Ids 0
  // to 12.
  EXPECT_EQ(imported.out, "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n");
  EXPECT_EQ(imported.err, "");

  auto list = cli.Run({"list"});
  EXPECT_TRUE(list.out.starts_with(
      "0 1 Bookmarks for Ann\n  1 5 Daily News\n  7 5 Daily News\n  8 5 Long \u00e9"))
      << list.out;
  // Music and Deeper stand at the left margin, so they are top-level Subjects. Loud has Id 6 but
  // is listed before Deeper with Id 4: the list follows the tree, not the order of the Ids.
  EXPECT_NE(list.out.find("2 1 Music\n  3 5 Jazz Clubs\n  6 5 Loud\n4 1 Deeper\n  5 5 Notes\n"),
            std::string::npos);

  // Importing the same file again merges nothing. It adds thirteen more items, 13 to 25, so 14 is
  // the second copy of Daily News and 13 its Subject.
  auto json = cli.Run({"--json", "import-bookmarks", Data("bookmarks/netscape/bookmark.htm")});
  ASSERT_EQ(json.status, 0) << json.err;
  auto ids = nlohmann::json::parse(json.out);
  ASSERT_EQ(ids.size(), 13u);
  EXPECT_EQ(ids.front(), 13);
  EXPECT_EQ(ids.back(), 25);
  auto shown = nlohmann::json::parse(cli.Run({"--json", "show", "14"}).out);
  EXPECT_EQ(shown["Name"], "Daily News");
  EXPECT_EQ(shown["ParentId"], 13);
  EXPECT_EQ(shown["SubjectDir"], "Bookma01/");
  EXPECT_EQ(shown["UpdateState"], 0);
}

TEST(CliImport, RefusedOrUnreadableSourcesEndWithStatusOne) {
  CliRunner cli;
  // This file can be read but is not accepted as bookmarks, so the message goes to standard error
  // and no Id is printed.
  WriteFile(cli.sandbox() / "favorites.html", "<TITLE>T</TITLE>\n");
  auto refused = cli.Run({"import-bookmarks", (cli.sandbox() / "favorites.html").string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "You have selected an invalid bookmark file.\n");

  auto no_folder = cli.Run({"import-favorites", (cli.sandbox() / "nowhere").string()});
  EXPECT_EQ(no_folder.status, 1);
  EXPECT_NE(no_folder.err.find("Cannot read the folder"), std::string::npos);
  auto no_file = cli.Run({"--json", "import-links", (cli.sandbox() / "missing.html").string()});
  EXPECT_EQ(no_file.status, 1);
  // Even a failed import prints an empty array with --json, so the output can still be parsed.
  EXPECT_EQ(no_file.out, "[]\n");
  EXPECT_EQ(cli.Run({"list"}).out, "");

  // A missing or surplus argument is a usage error, with status 2 instead of 1.
  EXPECT_EQ(cli.Run({"import-links"}).status, 2);
  EXPECT_EQ(cli.Run({"import-favorites", "a", "b"}).status, 2);
}

TEST(CliImport, FavoritesAndLinks) {
  CliRunner cli;
  fs::create_directories(cli.sandbox() / "Favorites");
  // The Channel takes its name from the file name without .url, as the list below shows.
  WriteFile(cli.sandbox() / "Favorites" / "CNN.url",
            "[InternetShortcut]\r\nURL=http://www.cnn.test/\r\n");
  auto favorites = cli.Run({"import-favorites", (cli.sandbox() / "Favorites").string()});
  ASSERT_EQ(favorites.status, 0) << favorites.err;
  // One shortcut gives two Ids, because a Subject is made to hold it.
  EXPECT_EQ(favorites.out, "0\n1\n");

  auto links = cli.Run({"--json", "import-links", Data("bookmarks/links.html")});
  ASSERT_EQ(links.status, 0) << links.err;
  // The Ids go on after the favorites: 2 is the Subject of the links, 3 to 8 are its six Channels.
  EXPECT_EQ(links.out, "[2,3,4,5,6,7,8]\n");
  EXPECT_EQ(
      cli.Run({"list"}).out,
      "0 1 Internet BookMark\n  1 5 CNN\n2 1 Music Links\n  3 5 Jazz\n  4 5 Blues\n"
      "  5 5 http://cover.test/\n  6 5 Single quotes\n  7 5 Bare\n  8 5 Second on the line\n");
}

}  // namespace
}  // namespace tl
