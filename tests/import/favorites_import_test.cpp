// Internet Explorer Favorites: the ".url" files of one folder, read as
// private-profile files, become Channels of "Internet BookMark".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "import/bookmark_import.h"
#include "import/import_fixture.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::WriteFile;

class FavoritesImportTest : public test::ImportTest {
 protected:
  // Nothing here creates the folder, which lets one test begin with it missing.
  std::string Folder() const { return (sandbox / "Favorites").string() + "/"; }
  void Shortcut(const std::string& name, const std::string& url) {
    WriteFile(sandbox / "Favorites" / name, "[InternetShortcut]\r\nURL=" + url + "\r\n");
  }
};

TEST_F(FavoritesImportTest, ShortcutsBecomeChannelsWhateverTheirScheme) {
  // A directory whose own name ends in ".url": the extension alone must not make it a Channel.
  fs::create_directories(sandbox / "Favorites" / "Sub.url");
  fs::create_directories(sandbox / "Favorites" / "News");
  Shortcut("CNN.url", "http://www.cnn.test/");
  Shortcut("Files.url", "ftp://ftp.files.test/pub/");
  Shortcut("News/Inner.url", "http://inner.test/");  // sub-folders are not imported
  Shortcut("Shout.URL", "http://shout.test/");       // the extension as written only
  // Nothing stands before the extension to name a Channel by, and the table has no item for this
  // file.
  Shortcut(".url", "http://dot.test/");
  Shortcut(std::string(100, 'L') + ".url", "http://long.test/page.txt");
  // A shortcut without a URL key still becomes a Channel, item 5, with an empty location.
  WriteFile(sandbox / "Favorites" / "NoKey.url", "[InternetShortcut]\nIconIndex=0\n");
  // Section and key are found in lower case and with blanks round the equals sign, while BASEURL
  // in another section is not taken for the location.
  WriteFile(sandbox / "Favorites" / "Other.url",
            "[DEFAULT]\nBASEURL=http://base.test/\n[internetshortcut]\nurl = http://other.test/\n");
  WriteFile(sandbox / "Favorites" / "notes.txt", "URL=http://notes.test/\n");
  WriteFile(sandbox / "Favorites" / "Huge.url",
            "[InternetShortcut]\nURL=http://" + std::string(2000, 'h') + "\n");

  auto result = ImportFavorites(doc, Folder());
  EXPECT_EQ(result.outcome, ImportOutcome::kRead);
  EXPECT_TRUE(ui.texts().empty());
  // In name order.
  ExpectItems({
      {0, 0, "Internet BookMark", "", "Intern00/", ""},
      {1, 0, "CNN", "http://www.cnn.test/", "Intern00/", "CNN000"},
      {2, 0, "Files", "ftp://ftp.files.test/pub/", "Intern00/", "Fil000"},
      {3, 0, "Huge", "http://" + std::string(1017, 'h'), "Intern00/", "Hug000"},
      {4, 0, std::string(79, 'L'), "http://long.test/page.txt", "Intern00/", "LLL000"},
      {5, 0, "NoKey", "", "Intern00/", "NoK000"},
      {6, 0, "Other", "http://other.test/", "Intern00/", "Oth000"},
  });
  EXPECT_EQ(doc.FindItem(4)->GetSourceExt(), ".txt");
}

// Entries that would make the import read outside the folder, wait forever
// or go round in circles are passed over.
TEST_F(FavoritesImportTest, LinksAndSpecialFilesAreSkipped) {
  fs::create_directories(sandbox / "Favorites");
  WriteFile(sandbox / "secret.url", "[InternetShortcut]\nURL=http://secret.test/\n");
  Shortcut("Kept.url", "http://kept.test/");
  // The target counts from the link's own folder, so this one leads to secret.url outside
  // Favorites.
  fs::create_symlink("../secret.url", sandbox / "Favorites" / "Outside.url");
  // Its target is a good shortcut in the same folder, yet no second Channel comes of it: being a
  // link is enough to be skipped.
  fs::create_symlink("Kept.url", sandbox / "Favorites" / "Twin.url");
  fs::create_symlink("Loop.url", sandbox / "Favorites" / "Loop.url");
  fs::create_directory_symlink(".", sandbox / "Favorites" / "Round.url");
  fs::create_directory_symlink("..", sandbox / "Favorites" / "Up");
  // Opening a pipe for reading waits for a writer, and none comes here, so an import that opened
  // it would hang.
  ASSERT_EQ(::mkfifo((sandbox / "Favorites" / "Pipe.url").c_str(), 0600), 0);

  auto result = ImportFavorites(doc, Folder());
  EXPECT_EQ(result.outcome, ImportOutcome::kRead);
  ExpectItems({
      {0, 0, "Internet BookMark", "", "Intern00/", ""},
      {1, 0, "Kept", "http://kept.test/", "Intern00/", "Kep000"},
  });
}

TEST_F(FavoritesImportTest, ControlCharactersInAFileNameBecomeBlanks) {
  Shortcut("Two\nLines\t.url", "http://two.test/");
  ASSERT_EQ(ImportFavorites(doc, Folder()).outcome, ImportOutcome::kRead);
  ASSERT_EQ(doc.ItemCount(), 2u);
  // Each control character gives one blank, and the one at the end is kept, not trimmed.
  EXPECT_EQ(doc.ItemAt(1)->GetName(), "Two Lines ");
}

TEST_F(FavoritesImportTest, EmptyFolderMakesOnlyTheSubjectAndAMissingOneNothing) {
  // The missing folder is tried first because ExpectItems below counts every item and insert
  // message since the fixture was built.
  auto missing = ImportFavorites(doc, Folder());
  EXPECT_EQ(missing.outcome, ImportOutcome::kUnreadable);
  EXPECT_EQ(doc.ItemCount(), 0u);

  fs::create_directories(sandbox / "Favorites");
  auto empty = ImportFavorites(doc, Folder());
  EXPECT_EQ(empty.outcome, ImportOutcome::kRead);
  ExpectItems({{0, 0, "Internet BookMark", "", "Intern00/", ""}});
  EXPECT_TRUE(ui.texts().empty());
}

}  // namespace
}  // namespace tl
