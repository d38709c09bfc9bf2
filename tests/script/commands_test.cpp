// The file commands, Remove and Kill, and Display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "command_fixture.h"
#include "model/ports.h"

namespace tl::test {
namespace {

// Runs short scripts through the interpreter and then looks at the disk, the item tree or the
// message queue for their effects. The fixture seeds two directories, w and dest, that both hold a
// one.txt, so that copies, renames and moves by pattern meet a target that already exists. The
// table of cases gives each script a sandbox of its own, while some later tests run several
// scripts in a row, each building on what the one before it left behind.
class FileCommandsTest : public CommandFixture {
 protected:
  FileCommandsTest() {
    WriteFile(sandbox / "w/one.txt", "one");
    WriteFile(sandbox / "w/two.txt", "two");
    WriteFile(sandbox / "w/keep.dat", "dat");
    WriteFile(sandbox / "dest/one.txt", "old one");
  }
  // A file that cannot be examined gives 0, so comparing two results means something only when one
  // of the files is known to exist. MoveOfOneFileIsARename asks before the move, while w/two.txt
  // is still in place.
  ino_t Inode(const std::string& relative) {
    struct stat st {};
    return ::stat((sandbox / relative).c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

// An empty content string is the mark for a file that must be gone, so a case cannot expect a file
// that exists but is empty.
struct FileCase {
  const char* name;
  const char* script;
  int answer;                                              // 1 when the commands succeeded
  std::vector<std::pair<const char*, const char*>> files;  // path, content ("" = absent)
};

class FileCaseTest : public FileCommandsTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileCaseTest, Effects) {
  const FileCase& c = GetParam();
  // A failure stops the run before Success: TRUE, so the answer tells.
  EXPECT_EQ(Run(std::string("OnError: STOP\n") + c.script + "Success: TRUE\n"), c.answer);
  for (const auto& [path, content] : c.files) {
    // Exists looks at the name itself and not at what a link leads to, so even a dangling link
    // left at the path would fail this check.
    if (*content == '\0')
      EXPECT_FALSE(Exists(path)) << path;
    else
      EXPECT_EQ(ReadFile(sandbox / path), content) << path;
  }
}

// The pattern *.txt takes in one.txt and two.txt but not keep.dat. Since dest/one.txt exists, the
// copy without -O fails, and the same copy with -O replaces it. Cases with an empty file list
// check the answer alone.
INSTANTIATE_TEST_SUITE_P(
    Files, FileCaseTest,
    ::testing::Values(
        FileCase{"CopyPatternStopsAtExistingTarget",
                 "Copy: $(WORK)w/*.txt $(WORK)dest\n",
                 0,
                 {{"dest/one.txt", "old one"}, {"w/one.txt", "one"}}},
        FileCase{"CopyPatternOverwrites",
                 "Copy: $(WORK)w/*.txt $(WORK)dest -O\n",
                 1,
                 {{"dest/one.txt", "one"}, {"dest/two.txt", "two"}, {"dest/keep.dat", ""}}},
        FileCase{"CopyToFileName",
                 "Copy: $(WORK)w/two.txt $(WORK)dest/new.txt\n",
                 1,
                 {{"dest/new.txt", "two"}, {"w/two.txt", "two"}}},
        FileCase{"CopyNothingMatches", "Copy: $(WORK)w/*.none $(WORK)dest\n", 0, {}},
        FileCase{
            "CopyDashOAsTargetIsRefused", "Copy: $(WORK)w/one.txt -O\n", 0, {{"TEMP5/-O", ""}}},
        FileCase{"RenameOntoFileFails",
                 "Rename: $(WORK)w/two.txt $(WORK)dest/one.txt\n",
                 0,
                 {{"dest/one.txt", "old one"}, {"w/two.txt", "two"}}},
        FileCase{"RenameOverwrites",
                 "Rename: $(WORK)w/two.txt $(WORK)dest/one.txt -o\n",
                 1,
                 {{"dest/one.txt", "two"}, {"w/two.txt", ""}}},
        FileCase{"RenameOntoDirectoryFails",
                 "Rename: $(WORK)w/two.txt $(WORK)dest -O\n",
                 0,
                 {{"w/two.txt", "two"}}},
        FileCase{"MovePatternCopiesAndDeletes",
                 "Move: $(WORK)w/*.txt $(WORK)dest -O\n",
                 1,
                 {{"dest/one.txt", "one"},
                  {"dest/two.txt", "two"},
                  {"w/one.txt", ""},
                  {"w/two.txt", ""},
                  {"w/keep.dat", "dat"}}},
        FileCase{"DeletePattern",
                 "Delete: $(WORK)w/*.txt\n",
                 1,
                 {{"w/one.txt", ""}, {"w/two.txt", ""}, {"w/keep.dat", "dat"}}},
        FileCase{"DeleteNoMatch", "Delete: $(WORK)w/*.none\n", 0, {{"w/one.txt", "one"}}},
        FileCase{"DeleteFullDirectoryFails", "Delete: $(WORK)w\n", 0, {{"w/one.txt", "one"}}},
        FileCase{"CreateNested", "Create: $(WORK)w/new\nCreate: $(WORK)w/new/inner\n", 1, {}},
        FileCase{"CreateExistingFails", "Create: $(WORK)w\n", 0, {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(FileCommandsTest, FailureOrEndIsWhatTheAnswerTells) {
  // With the default error action a failure enters break mode: answer 0.
  EXPECT_EQ(Run("Copy: $(WORK)w/*.txt $(WORK)dest\n"), 0);
  EXPECT_EQ(Run("Copy: $(WORK)w/*.txt $(WORK)dest -O\n"), 1);
  // The order matters because Delete refuses a directory that still has files in it: the pattern
  // removes one.txt and two.txt, the second line keep.dat, and only then can w itself go.
  EXPECT_EQ(Run("Delete: $(WORK)w/*.txt\nDelete: $(WORK)w/keep.dat\nDelete: $(WORK)w\n"), 1);
  EXPECT_FALSE(Exists("w"));
  // The run before removed w, so the first Create succeeds and the second one fails on the
  // directory just made.
  EXPECT_EQ(Run("Create: $(WORK)w\nCreate: $(WORK)w\n"), 0);
}

// Equal inode numbers show that the file was renamed in place. A copy followed by a delete would
// leave a new file with another number.
TEST_F(FileCommandsTest, MoveOfOneFileIsARename) {
  const ino_t before = Inode("w/two.txt");
  EXPECT_EQ(Run("Move: $(WORK)w/two.txt $(WORK)dest/moved.txt\n"), 1);
  EXPECT_EQ(Inode("dest/moved.txt"), before);
  EXPECT_FALSE(Exists("w/two.txt"));
}

TEST_F(FileCommandsTest, MoveIntoDirectoryCopiesAndKeepsGoingOnlyUnderContinue) {
  // Each match is handled by itself: one.txt is refused because dest has one and -O is missing,
  // yet two.txt still moves.
  EXPECT_EQ(Run("OnError: CONTINUE\nMove: $(WORK)w/*.txt $(WORK)dest\n"), 1);
  EXPECT_EQ(ReadFile(sandbox / "dest/one.txt"), "old one");  // not replaced
  EXPECT_TRUE(Exists("w/one.txt"));                          // so not deleted
  EXPECT_EQ(ReadFile(sandbox / "dest/two.txt"), "two");
  EXPECT_FALSE(Exists("w/two.txt"));
}

// Emptying the target before reading the source would destroy the file here, so the command has to
// fail first, even with -O.
TEST_F(FileCommandsTest, CopyOntoItselfLeavesTheFile) {
  EXPECT_EQ(Run("Copy: $(WORK)w/one.txt $(WORK)w/one.txt -O\n"), 0);
  EXPECT_EQ(ReadFile(sandbox / "w/one.txt"), "one");
}

TEST_F(CommandFixture, RemoveAndKillMarkItemsThatGoAtExit) {
  const int news = Subject("News");
  const int weather = Channel(news, "Weather");
  const int other = Subject("Weather");
  // With two arguments the first names the parent, so only the Weather under News is marked and
  // not the Subject of the same name. Kill acts on the item whose command file is running, here
  // admin.
  EXPECT_EQ(Run("Remove: News Weather\nKill: TRUE\n"), 1);
  EXPECT_TRUE(Item(weather)->GetDeleteAtExit());
  EXPECT_FALSE(Item(other)->GetDeleteAtExit());
  EXPECT_FALSE(Item(news)->GetDeleteAtExit());
  EXPECT_TRUE(admin->GetDeleteAtExit());

  EXPECT_EQ(Run("Remove: Nobody\n"), 0);   // none found: the error action
  EXPECT_EQ(Run("Remove: Weather\n"), 1);  // the Subject of that name
  EXPECT_TRUE(Item(other)->GetDeleteAtExit());

  const int admin_id = admin->GetId();
  EXPECT_EQ(Run("Kill: FALSE\n"), 1);
  EXPECT_FALSE(admin->GetDeleteAtExit());
  // The keyword works in lower case too, and it sets again the mark that Kill: FALSE took away, so
  // that admin is among the items deleted below.
  EXPECT_EQ(Run("Kill: true\n"), 1);

  doc.DeleteMarkedItems();  // the exit sequence's step
  EXPECT_EQ(doc.FindItem(weather), nullptr);
  EXPECT_EQ(doc.FindItem(other), nullptr);
  EXPECT_EQ(doc.FindItem(admin_id), nullptr);
  EXPECT_NE(doc.FindItem(news), nullptr);
}

TEST_F(CommandFixture, DisplayTellsThePane) {
  // After C++ unescaping the script holds \\host\\share\\x. The leading pair of backslashes stays
  // and the inner pairs become single ones, which gives \\host\share\x.
  EXPECT_EQ(Run("Display: http://example.test/a.htm\nDisplay: \\\\host\\\\share\\\\x\n"
                "Display: $(PROGRAM)Help/page.htm\n"),
            1);
  std::vector<std::string> shown;
  for (const auto& m : queue.Take())
    if (const auto* s = std::get_if<MsgShowChannel>(&m)) {
      // The source is this fixed word and not the item's own name, which the fixture sets to
      // "admin" in lower case.
      EXPECT_EQ(s->source, "Admin");
      shown.push_back(s->display);
    }
  EXPECT_EQ(shown, (std::vector<std::string>{"http://example.test/a.htm", "\\\\host\\share\\x",
                                             program + "Help/page.htm"}));
}

}  // namespace
}  // namespace tl::test
