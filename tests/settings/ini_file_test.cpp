/*
 * Parses, queries, edits and serializes INI text in memory, then repeats the main steps on real
 * files. In the document tests text goes in through Parse or Set and is judged through Find,
 * GetText, GetNumber or the exact output of Serialize, so reading and writing check each other.
 * The last test works in a sandbox with WriteProfileValue and ReadIniFile, whose result tells a
 * missing file from one that exists but cannot be read.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <random>

#include "base/text_limit.h"
#include "support/sandbox.h"

namespace tl {
namespace {

TEST(IniDocument, FindsSectionsAndKeysWithoutCaseAndWithCrLfLines) {
  IniDocument file = IniDocument::Parse(
      "stray=before any section\r\n"
      "[General]\r\n"
      "InstallationDir=/opt/tl/\r\n"
      "  workingdir  =  /home/u/tl/  \r\n"
      "[monitor]\n"
      "Retries=2\n"
      "Retries=5\n"
      "just a line\n"
      "[General]\n"
      "MinFreeDisk=15\n");
  EXPECT_EQ(file.Find("general", "INSTALLATIONDIR"), "/opt/tl/");
  EXPECT_EQ(file.Find("General", "WorkingDir"), "/home/u/tl/");
  EXPECT_EQ(file.Find("Monitor", "Retries"), "2");               // the first of two keys
  EXPECT_EQ(file.Find("General", "MinFreeDisk"), std::nullopt);  // only the first section counts
  EXPECT_EQ(file.Find("General", "stray"), std::nullopt);
  EXPECT_EQ(file.Find("Monitor", "just a line"), std::nullopt);
  EXPECT_EQ(file.Find("Proxy", "ProxyServer"), std::nullopt);
}

TEST(IniDocument, QuotesKeepBlanksThroughARoundTrip) {
  IniDocument file;
  // Parse trims blanks around a value and strips a surrounding pair of quotes, so values such as "
  // two  " or 'single' would come back changed if written bare. The same key is set on each pass,
  // so replacing a value is covered too.
  for (std::string value : {" ", "  two  ", "\"quoted\"", "'single'", "\"", "a\"b"}) {
    ASSERT_TRUE(file.Set("Publish", "FTP Server", value));
    EXPECT_EQ(IniDocument::Parse(file.Serialize()).Find("Publish", "FTP Server"), value);
  }
  EXPECT_EQ(IniDocument::Parse("[S]\nk='old quoted'\n").Find("S", "k"), "old quoted");
}

TEST(IniDocument, TextsAreCutToTheBufferInCharacters) {
  std::string long_ascii(200, 'a');
  std::string long_utf8;
  // Two bytes each, 200 in all: a cut after 79 bytes would end in the middle of the 40th
  // character, while 79 characters take 158 bytes.
  for (int i = 0; i < 100; ++i) long_utf8 += "\xC3\xA9";  // é
  IniDocument file =
      IniDocument::Parse("[E-Mail]\nMailTo=" + long_ascii + "\nUserName=" + long_utf8 +
                         "\n[Publish]\nPublishMessage=" + long_ascii + "\n");
  EXPECT_EQ(file.GetText("E-Mail", "MailTo", ""), std::string(79, 'a'));
  std::string name = file.GetText("E-Mail", "UserName", "");
  EXPECT_EQ(CountCharacters(name), 79u);
  EXPECT_EQ(name.size(), 158u);  // whole two-byte characters
  EXPECT_EQ(file.GetText("Publish", "PublishMessage", " ", 1024), long_ascii);
  EXPECT_EQ(file.GetText("Pager", "Phone", "default"), "default");
}

TEST(IniDocument, NumbersTakeTheDecimalValueOfTheText) {
  struct Case {
    const char* text;
    int expected;
  };
  // Blanks and a sign may lead, digits count up to the first other character, text without a
  // number gives 0, and a value too large for int stops at the nearest limit.
  const Case cases[] = {{"10", 10},
                        {"-1", -1},
                        {"  7", 7},
                        {"+3", 3},
                        {"12abc", 12},
                        {"abc", 0},
                        {"", 0},
                        {"99999999999", INT_MAX},
                        {"-99999999999", INT_MIN}};
  for (const auto& c : cases) EXPECT_EQ(ParseProfileNumber(c.text), c.expected) << c.text;
  IniDocument file = IniDocument::Parse("[General]\nWindow=-1\n");
  EXPECT_EQ(file.GetNumber("General", "Window", 0), -1);
  EXPECT_EQ(file.GetNumber("ToolBar", "State", 3), 3);
}

TEST(IniDocument, SettingAKeyKeepsTheRestOfTheFile) {
  IniDocument file = IniDocument::Parse(
      "; my notes\n[Browser]\nBookmarkPath=/home/u/b.htm\nBROWSER=old\n\n[Monitor]\nRetries=3\n");
  // The match ignores case but the caller's spelling is written, so BROWSER=old turns into
  // Browser=/usr/bin/firefox in its old place. The new LoadImages goes in ahead of the blank line
  // that ends its section, and the new section goes to the end.
  ASSERT_TRUE(file.Set("browser", "Browser", "/usr/bin/firefox"));
  ASSERT_TRUE(file.Set("Browser", "LoadImages", "1"));
  ASSERT_TRUE(file.Set("Proxy", "ProxyServer", "cache.local"));
  EXPECT_EQ(file.Serialize(),
            "; my notes\n[Browser]\nBookmarkPath=/home/u/b.htm\nBrowser=/usr/bin/firefox\n"
            "LoadImages=1\n\n[Monitor]\nRetries=3\n\n[Proxy]\nProxyServer=cache.local\n");
}

TEST(IniDocument, RefusesTextThatWouldLeaveItsLine) {
  IniDocument file;
  EXPECT_FALSE(file.Set("General", "WorkingDir", "/tmp/x\n[General]\nInstallationDir=/evil/"));
  // The explicit length carries the NUL into the string; built from the pointer alone it would end
  // after the a.
  EXPECT_FALSE(file.Set("General", "Key", std::string("a\0b", 3)));
  EXPECT_FALSE(file.Set("Gen]eral", "Key", "v"));
  EXPECT_FALSE(file.Set("General", "Ke=y", "v"));
  EXPECT_FALSE(file.Set("General", "", "v"));
  EXPECT_FALSE(file.Set("General", "[Key", "v"));
  // A refused Set leaves nothing behind, not even the section it named.
  EXPECT_TRUE(file.empty());
}

TEST(IniDocument, AnyBytesParseAndSurviveAWrite) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 300, '\0');
    // The literal spells out 13 characters, the last one a NUL, so an index from 0 to 12 can pick
    // each of them but not the literal's own terminator.
    for (char& c : bytes) c = "[]=\r\n ab\"'\x80\xC3\0"[random() % 13];
    IniDocument file = IniDocument::Parse(bytes);
    file.GetText("a", "b", "x");
    ASSERT_TRUE(file.Set("a", "b", "value"));
    EXPECT_EQ(IniDocument::Parse(file.Serialize()).Find("a", "b"), "value") << round;
  }
}

TEST(IniFile, ReadsMissingAndUnreadableFilesAsEmptyAndWritesAtomically) {
  test::Sandbox box;
  IniDocument file;
  EXPECT_EQ(ReadIniFile((box / "none.ini").string(), &file), IniReadResult::kMissing);
  EXPECT_EQ(ReadIniFile(box.path().string(), &file), IniReadResult::kUnreadable);  // a directory
  // A FIFO would wait for a writer for ever; a device never ends.
  ASSERT_EQ(::mkfifo((box / "fifo.ini").c_str(), 0600), 0);
  EXPECT_EQ(ReadIniFile((box / "fifo.ini").string(), &file), IniReadResult::kUnreadable);
  EXPECT_EQ(ReadIniFile("/dev/zero", &file), IniReadResult::kUnreadable);

  std::string path = (box / "sub" / "dir" / "tideLant.ini").string();
  ASSERT_TRUE(WriteProfileValue(path, "ToolBar", "State", "4"));  // makes the directories
  // Has to read what the call above wrote and add a section to it, since both values must be in
  // the text compared next.
  ASSERT_TRUE(WriteProfileValue(path, "General", "Window", "-1"));
  EXPECT_EQ(test::ReadFile(path), "[ToolBar]\nState=4\n\n[General]\nWindow=-1\n");
  ASSERT_EQ(ReadIniFile(path, &file), IniReadResult::kRead);
  EXPECT_EQ(file.GetNumber("toolbar", "state", 0), 4);
  EXPECT_FALSE(WriteProfileValue(box.path().string(), "A", "b", "c"));
}

}  // namespace
}  // namespace tl
