// Netscape bookmark files through the document: folders become top-level
// Subjects, bookmarks with http locations their Channels.
#include <gtest/gtest.h>

#include <filesystem>

#include "import/bookmark_import.h"
#include "import/import_fixture.h"
#include "model/cache_layout.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::ExpectedItem;
using test::ReadFile;
using test::WriteFile;

// Takes a string and not a single character, so it can repeat whole lines as well as a letter that
// is more than one byte in UTF-8.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Ends with a line feed because the parser goes by lines: each bookmark needs a line of its own.
std::string Bookmark(const std::string& url, const std::string& name) {
  return "<DT><A HREF=\"" + url + "\" ADD_DATE=\"1\">" + name + "</A>\n";
}

class NetscapeImportTest : public test::ImportTest {};

TEST_F(NetscapeImportTest, FoldersBecomeSubjectsHoldingTheirBookmarks) {
  auto result = ImportNetscapeBookmarks(doc, Data("bookmarks/netscape/bookmark.htm"));
  EXPECT_EQ(result.outcome, ImportOutcome::kRead);
  EXPECT_FALSE(result.told);
  EXPECT_TRUE(ui.texts().empty());
  // Subjects and Channels share one run of Ids, in the order they were made. In the table below
  // "Deeper" comes between two bookmarks of "Music" but is its own parent, and "Loud" after it
  // goes back to Subject 2.
  EXPECT_EQ(result.created, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // Skipped: the ftp bookmark (its text mentions http), the one without a
  // location, the bookmarklet, the separators and the description line.
  ExpectItems({
      {0, 0, "Bookmarks for Ann", "", "Bookma00/", ""},
      {1, 0, "Daily News", "http://www.news.test/", "Bookma00/", "Dai000"},
      {2, 2, "Music", "", "Music00/", ""},
      {3, 2, "Jazz Clubs", "http://jazz.test/clubs.html", "Music00/", "Jaz000"},
      {4, 4, "Deeper", "", "Deeper00/", ""},
      {5, 4, "Notes", "http://deep.test/notes.TXT", "Deeper00/", "Not000"},
      {6, 2, "Loud", "HTTP://LOUD.TEST/", "Music00/", "Lou000"},
      // Names are not made unique, file names are.
      {7, 0, "Daily News", "http://www.news.test/sport/", "Bookma00/", "Dai001"},
      // 79 characters, the last one whole.
      {8, 0, "Long " + Repeat("\u00e9", 74), "http://long.test/", "Bookma00/", "Lon000"},
      {9, 0, "http://nameless.test/", "http://nameless.test/", "Bookma00/", "htt000"},
      {10, 10, "Empty", "", "Empty00/", ""},
      {11, 0, "After the folders", "http://after.test/", "Bookma00/", "Aft000"},
      {12, 0, "Open to the line end", "http://open.test/", "Bookma00/", "Ope000"},
  });
  // The source extension comes from the location in lower case, notes.TXT giving ".txt", while the
  // file extension stays ".htm". For clubs.html below, the source extension is shortened to
  // ".htm".
  auto notes = doc.FindItem(5)->Snapshot();
  EXPECT_EQ(notes.SourceExt, ".txt");
  EXPECT_EQ(notes.FileExt, ".htm");
  auto clubs = doc.FindItem(3)->Snapshot();
  EXPECT_EQ(clubs.SourceExt, ".htm");
  EXPECT_EQ(clubs.FileExt, ".htm");
}

// The same file with CR LF line ends, imported a second time: the same
// names and locations (no CR left in them), in new directories.
TEST_F(NetscapeImportTest, CrLfFileImportedAgainGivesASecondSetInNewDirectories) {
  const std::string original = Data("bookmarks/netscape/bookmark.htm");
  std::string crlf;
  for (char c : ReadFile(original)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The copy gets a folder of its own so that it can keep the name bookmark.htm, one the import
  // accepts without a doctype line.
  fs::create_directories(sandbox / "crlf");
  WriteFile(sandbox / "crlf" / "bookmark.htm", crlf);

  auto first = ImportNetscapeBookmarks(doc, original);
  auto second = ImportNetscapeBookmarks(doc, (sandbox / "crlf" / "bookmark.htm").string());
  // Both sizes must hold before the loop, which indexes the two lists side by side.
  ASSERT_EQ(first.created.size(), 13u);
  ASSERT_EQ(second.created.size(), 13u);
  for (std::size_t i = 0; i < 13; ++i) {
    auto a = doc.FindItem(first.created[i])->Snapshot();
    auto b = doc.FindItem(second.created[i])->Snapshot();
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Location, b.Location);
    // File names need to differ only within one Subject directory, so the second set can repeat
    // them once its directories are new.
    EXPECT_EQ(a.ChannelDir, b.ChannelDir);
    EXPECT_NE(a.SubjectDir, b.SubjectDir);
    if (a.Kind == kind::kNeverRetrieved) {
      // The first import took Ids 0 to 12, so each item of the second lies 13 higher: "Jazz Clubs"
      // is 3 under 2, then 16 under 15.
      EXPECT_EQ(b.ParentId - a.ParentId, 13);
    }
  }
  EXPECT_EQ(doc.FindItem(second.created[0])->GetSubjectDir(), "Bookma01/");
  EXPECT_EQ(doc.FindItem(second.created[2])->GetSubjectDir(), "Music01/");
}

TEST_F(NetscapeImportTest, OnlyBookmarkFilesThatCanBeReadAreTaken) {
  // Gives two items when taken, the Subject "T" and the Channel "A", which is the count checked
  // below.
  const std::string content = "<TITLE>T</TITLE>\n<DL>\n" + Bookmark("http://a.test/", "A");
  WriteFile(sandbox / "BOOKMARK.HTML", content);
  WriteFile(sandbox / "bookmarks.html", content);
  WriteFile(sandbox / "bookmarks_12_21_26.html", content);
  WriteFile(sandbox / "favorites.html", content);
  // The name begins like an accepted one, but the extension does not fit and there is no doctype
  // line to make up for it.
  WriteFile(sandbox / "bookmarks_old.txt", content);
  // Any name, when the first line is the format's doctype.
  WriteFile(sandbox / "saved.html", "\xEF\xBB\xBF<!DOCTYPE NETSCAPE-Bookmark-file-1>\n" + content);
  // Leading blanks, lower case and a CR at the line end do not keep the doctype from being
  // recognised.
  WriteFile(sandbox / "export.htm", "  <!doctype netscape-bookmark-file-1>\r\n" + content);
  WriteFile(sandbox / "other.html", "<!DOCTYPE html>\n" + content);
  // The name would pass, so this case shows that a directory is refused even so.
  fs::create_directories(sandbox / "folder" / "bookmark.htm");
  struct Case {
    std::string file;
    bool taken;
  };
  for (const Case& c : std::vector<Case>{
           {"BOOKMARK.HTML", true},
           {"bookmarks.html", true},
           {"bookmarks_12_21_26.html", true},
           {"favorites.html", false},
           {"bookmarks_old.txt", false},
           {"saved.html", true},
           {"export.htm", true},
           {"other.html", false},
           {"missing/bookmark.htm", false},
           {"folder/bookmark.htm", false},  // a directory
       }) {
    SCOPED_TRACE(c.file);
    ui.Clear();
    // The document keeps the items of earlier cases, so a refusal is checked against the count
    // just before it. The messages are cleared for the same reason.
    const std::size_t before = doc.ItemCount();
    auto result = ImportNetscapeBookmarks(doc, (sandbox / c.file).string());
    if (c.taken) {
      EXPECT_EQ(result.outcome, ImportOutcome::kRead);
      EXPECT_EQ(result.created.size(), 2u);
      EXPECT_TRUE(ui.texts().empty());
    } else {
      EXPECT_EQ(result.outcome, ImportOutcome::kRefused);
      EXPECT_TRUE(result.created.empty());
      EXPECT_EQ(doc.ItemCount(), before);
      EXPECT_EQ(ui.texts(),
                std::vector<std::string>{"You have selected an invalid bookmark file."});
    }
  }
}

// A hostile file: lists nested 200,000 deep, more closed than opened, and
// bookmarks at levels no folder was remembered for.
TEST_F(NetscapeImportTest, DeepAndUnbalancedNestingStaysInItsSubjects) {
  const int depth = 200000;
  // The level climbs to 200,000, where "Deep" is named, and to 200,001 for its list. The 200,006
  // closing tags are five too many, and the level must stop at 0. Three more lists lead to level
  // 3, and one closing tag to level 2; both bookmarks there fall back to "Top".
  std::string file = "<TITLE>Top</TITLE>\n" + Repeat("<DL><p>\n", depth) +
                     "<DT><H3>Deep</H3>\n<DL><p>\n" + Bookmark("http://deep.test/", "Deep link") +
                     Repeat("</DL><p>\n", depth + 6) + "<DL><p>\n<DL><p>\n<DL><p>\n" +
                     Bookmark("http://lost.test/", "Three lists down") + "</DL>\n" +
                     Bookmark("http://top.test/", "Two lists down");
  WriteFile(sandbox / "bookmark.htm", file);
  auto result = ImportNetscapeBookmarks(doc, (sandbox / "bookmark.htm").string());
  EXPECT_EQ(result.outcome, ImportOutcome::kRead);
  ExpectItems({
      {0, 0, "Top", "", "Top00/", ""},
      {1, 1, "Deep", "", "Deep00/", ""},
      {2, 1, "Deep link", "http://deep.test/", "Deep00/", "Dee000"},
      // The level went back to 0; the folder "Deep" was remembered for
      // level 200,000 and holds nothing at these levels.
      {3, 0, "Three lists down", "http://lost.test/", "Top00/", "Thr000"},
      {4, 0, "Two lists down", "http://top.test/", "Top00/", "Two000"},
  });
}

TEST_F(NetscapeImportTest, BookmarksOutsideAnyFolderGetASubjectOfTheirOwn) {
  const std::string path = (sandbox / "bookmark.htm").string();
  WriteFile(path, "<DL><p>\n" + Bookmark("http://a.test/", "A") + Bookmark("http://b.test/", "B") +
                      "<DT><H3>Folder</H3>\n<DL><p>\n" + Bookmark("http://c.test/", "C"));
  // With no title and no folder yet, the first bookmark needs a Subject, which takes Id 0 ahead of
  // it. The five items are that Subject, "A", "B", "Folder" and "C".
  auto result = ImportNetscapeBookmarks(doc, path);
  const std::string name = "Imported Bookmarks from " + path;
  ASSERT_EQ(result.created.size(), 5u);
  auto unfiled = doc.FindItem(0)->Snapshot();
  EXPECT_EQ(unfiled.Name, name.substr(0, 79));
  EXPECT_EQ(unfiled.Kind, kind::kSubject);
  EXPECT_EQ(doc.FindItem(1)->GetParentId(), 0);
  EXPECT_EQ(doc.FindItem(2)->GetParentId(), 0);
  EXPECT_EQ(doc.FindItem(3)->GetName(), "Folder");
  EXPECT_EQ(doc.FindItem(4)->GetParentId(), 3);
}

// When every directory name of a folder is taken the folder is left out with
// its bookmarks, and the message comes once, however many such folders.
TEST_F(NetscapeImportTest, FolderWithoutAFreeDirectoryIsLeftOutWithItsBookmarks) {
  // A directory name ends in two hex digits, so Full00 to Fullff are all 256 there can be. They
  // exist on disk only, with no record in the document naming them.
  for (unsigned n = 0; n <= 0xff; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "Full%02x", n);
    fs::create_directories(doc.cache_dir() + name);
  }
  const std::string path = (sandbox / "bookmark.htm").string();
  // Both folders fail for want of a directory. "A" and "B" must go with them and not slip into
  // "Top", while "C", after both lists are closed, still belongs to "Top".
  WriteFile(path, "<TITLE>Top</TITLE>\n<DL><p>\n<DT><H3>Full</H3>\n<DL><p>\n" +
                      Bookmark("http://a.test/", "A") + "</DL><p>\n<DT><H3>Full</H3>\n<DL><p>\n" +
                      Bookmark("http://b.test/", "B") + "</DL><p>\n" +
                      Bookmark("http://c.test/", "C"));
  auto result = ImportNetscapeBookmarks(doc, path);
  EXPECT_TRUE(result.told);
  EXPECT_EQ(ui.texts(), std::vector<std::string>{
                            "Unable to add this subject. Too many subjects with the same name."});
  // The folders left out use up no Ids: "C" follows "Top" directly as item 1.
  ExpectItems({
      {0, 0, "Top", "", "Top00/", ""},
      {1, 0, "C", "http://c.test/", "Top00/", "C000"},
  });
}

// A record may still name a Subject directory that was removed behind the
// program's back; a new Subject that gets the name again must not share
// that record's files.
TEST_F(NetscapeImportTest, NewSubjectInAReusedDirectoryAvoidsTheFileNamesThere) {
  // This record takes Id 0 and names Top00/ without the directory being made, so on disk that name
  // is still free.
  const int stale = doc.NewItem();
  doc.FindItem(stale)->WithLock([](ProfileValues& v) {
    v.Kind = kind::kSeen;
    v.ParentId = 99;
    v.SubjectDir = "Top00/";
    v.ChannelDir = "A000";
  });
  const std::string path = (sandbox / "bookmark.htm").string();
  WriteFile(path, "<TITLE>Top</TITLE>\n<DL><p>\n" + Bookmark("http://a.test/", "A"));
  auto result = ImportNetscapeBookmarks(doc, path);
  ASSERT_EQ(result.created, (std::vector<int>{1, 2}));
  EXPECT_EQ(doc.FindItem(1)->GetSubjectDir(), "Top00/");
  // A000 is passed over although the old record has another parent, 99: what counts is the
  // directory it names, not the Subject it belongs to.
  EXPECT_EQ(doc.FindItem(2)->GetChannelDir(), "A001");
}

TEST_F(NetscapeImportTest, BookmarksBeyondTheFreeFileNamesAreLeftOut) {
  // A Channel's file name ends in three hex digits, 000 to fff, which makes 4096 names for one
  // beginning. The loop below asks for 50 more than that.
  const int names = 0x1000;
  std::string file = "<TITLE>Top</TITLE>\n<DL><p>\n";
  for (int i = 0; i < names + 50; ++i)
    file += Bookmark("http://same.test/" + std::to_string(i), "Same");
  // Its name begins differently, so it must still be added after the names for "Same" have run
  // out.
  file += Bookmark("http://other.test/", "Other");
  WriteFile(sandbox / "bookmark.htm", file);
  auto result = ImportNetscapeBookmarks(doc, (sandbox / "bookmark.htm").string());
  // "Top", the 4096 Channels that found a name, and "Other".
  ASSERT_EQ(result.created.size(), static_cast<std::size_t>(1 + names + 1));
  // "Top" is item 0 and the Channels count from 1, so item 4096 is the last "Same" and has the
  // last number, fff. The 50 left out take no Ids, which puts "Other" at 4097.
  EXPECT_EQ(doc.FindItem(names)->GetChannelDir(), "Samfff");
  EXPECT_EQ(doc.FindItem(names + 1)->GetName(), "Other");
  // The message comes once, though 50 bookmarks were left out.
  EXPECT_EQ(
      ui.texts(),
      std::vector<std::string>{
          "Unable to add this Channel. Too many Channels with the same name in this subject."});
}

}  // namespace
}  // namespace tl
