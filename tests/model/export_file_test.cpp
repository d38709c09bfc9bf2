/*
 * Checks the export format in both directions: annotated hex becomes bytes, is read into records
 * and is written again, and a small document tree is exported to disk and read back. The format
 * tests work on strings in memory, while the tree tests use a document, sandbox and scripted
 * interface that are built anew for each test. Reading takes a secret box and writing does not. A
 * failed read shows as an empty list of records, a failed export as an empty result with a
 * message.
 */
#include "model/export_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "export_fixture.h"
#include "model/archive.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::ExportDoc;
using test::ExportFixture;

TEST(ExportFileFormat, HandWrittenFixtureReadsAndWritesBackByteForByte) {
  const std::string bytes = ExportFixture("world_news.exp.hex");
  test::PlainSecretBox secrets;
  const auto records = ReadExportFile(bytes, secrets);
  // Stops the test here on a wrong count, since both records are indexed below.
  ASSERT_EQ(records.size(), 2u);

  const ProfileValues subject = records[0]->Snapshot();
  EXPECT_EQ(subject.Id, 4);
  EXPECT_EQ(subject.Kind, kind::kSubject);
  EXPECT_EQ(subject.Name, "World News");
  EXPECT_EQ(subject.Description, "Headlines");
  EXPECT_EQ(subject.SubjectDir, "WorldN00/");  // written with a backslash
  EXPECT_EQ(subject.LockDelete, 1);
  EXPECT_EQ(subject.UnseenChildren, 1);

  const ProfileValues channel = records[1]->Snapshot();
  EXPECT_EQ(channel.Id, 6);
  EXPECT_EQ(channel.ParentId, 4);
  EXPECT_EQ(channel.ChannelDir, "CNN000");
  EXPECT_EQ(channel.LastVersionTag, "02");
  EXPECT_EQ(channel.NotifyPending, 3);
  EXPECT_EQ(channel.CheckStamp, "HTTP/1.0 200 OK");
  EXPECT_EQ(channel.RecordVersion, "1.0");
  EXPECT_EQ(channel.Location, "http://www.cnn.test/");
  EXPECT_EQ(channel.Keywords, "Chicago AND Bulls");
  EXPECT_EQ(channel.RepeatMode, 1);
  EXPECT_EQ(channel.EveryHours, 4);
  EXPECT_EQ(channel.KeepVersions, 7);
  EXPECT_EQ(channel.UserId, "joe");
  EXPECT_EQ(channel.Password, "s3cret");
  EXPECT_EQ(channel.SuccessCount, 12);
  EXPECT_EQ(channel.LastChangeTime, 867050000);
  EXPECT_EQ(channel.LastError, "*** Server Busy");
  EXPECT_EQ(channel.FailureSinceChange, 1);
  EXPECT_EQ(channel.NewEmphasis, 1);
  EXPECT_EQ(channel.DeletedBackground, 0);
  EXPECT_EQ(channel.DeletedStrikeout, 1);
  EXPECT_EQ(channel.InChannelGuide, 0);
  EXPECT_EQ(channel.PageFound, 0);

  // The writer lays the same values out the same way; only the separator of
  // the Subject directory is written in this system's form.
  std::string expected = bytes;
  // The directory name has eight characters, so at + 8 is its separator. The search need not step
  // forward: once the backslash is replaced, the same place no longer matches.
  for (std::size_t at = 0; (at = expected.find("WorldN00\\", at)) != std::string::npos;)
    expected[at + 8] = '/';
  EXPECT_EQ(WriteExportFile(records), expected);
}

TEST(ExportFileFormat, PasswordIsWrittenAsEntered) {
  auto record = std::make_shared<CProfile>(3);
  record->SetPassword("s3cret");
  const std::string bytes = WriteExportFile({record});
  // The byte 06 is the length of "s3cret", written in front of its characters. The hex escape ends
  // before the 's', which is no hex digit.
  EXPECT_NE(bytes.find("\x06s3cret"), std::string::npos);
  EXPECT_EQ(bytes.find("PLAIN$"), std::string::npos);
}

TEST(ExportFileFormat, AFileThatIsNotWholeReadsAsNothing) {
  test::PlainSecretBox secrets;
  const std::string bytes = ExportFixture("world_news.exp.hex");
  // Cut anywhere, even inside the last value: no record survives.
  for (std::size_t size = 0; size < bytes.size(); ++size)
    ASSERT_TRUE(ReadExportFile(bytes.substr(0, size), secrets).empty()) << size;
  // A count that promises far more records than follow.
  std::string huge;
  ArchiveWriter out(huge);
  // The new count stands in for the first two bytes of the fixture, which is why the rest is taken
  // from offset 2. Two records follow where 2147483647 are announced.
  out.WriteCount(0x7fffffff);
  huge += bytes.substr(2);
  EXPECT_TRUE(ReadExportFile(huge, secrets).empty());
  // A string length beyond the end.
  std::string long_name = bytes;
  // Offset 10 lies behind the two bytes of the count and two values of four bytes each, where the
  // length of the first string begins.
  long_name[2 + 4 + 4] = '\xff';
  EXPECT_TRUE(ReadExportFile(long_name, secrets).empty());
  // Bytes after the counted records are not part of the file.
  EXPECT_EQ(ReadExportFile(bytes + "trailing", secrets).size(), 2u);
}

TEST(ExportFileFormat, ProposedNamesAndCompletedPaths) {
  CProfile subject(0);
  subject.SetKind(kind::kSubject);
  subject.SetName("Daily News Sites");
  // White space is dropped first and then eight characters are kept: "DailyNewsSites" becomes
  // "DailyNew".
  EXPECT_EQ(ProposedExportName(subject), "DailyNew.exp");
  subject.SetName("A b\t");
  EXPECT_EQ(ProposedExportName(subject), "Ab.exp");
  subject.SetName("Zürich Zeitung");  // cut by characters, not bytes
  // Eight characters are kept here too, although in UTF-8 they take nine bytes.
  EXPECT_EQ(ProposedExportName(subject), "ZürichZe.exp");
  CProfile channel(1);
  channel.SetKind(kind::kSeen);
  channel.SetName("CNN");
  // A Channel gets no proposed name, even though it has one; just the extension is offered.
  EXPECT_EQ(ProposedExportName(channel), ".exp");

  const std::pair<const char*, const char*> paths[] = {
      {"/home/me/news", "/home/me/news.exp"},
      {"/home/me.d/news", "/home/me.d/news.exp"},  // a '.' in a folder name
      {"/home/me.d/news.exp", "/home/me.d/news.exp"},
      {"./news.exp", "./news.exp"},
      {"news.txt", "news.txt"},
      {"news", "news.exp"},
  };
  // The extension is added when the last part of the path has no '.', so another extension such as
  // ".txt" is kept as typed.
  for (const auto& [typed, written] : paths) EXPECT_EQ(CompleteExportPath(typed), written) << typed;
}

// Two top-level Subjects. The first holds a Channel with an older version, a Channel with a found
// page, and an inner Subject; the second holds one Channel that must stay out of the first one's
// export.
class ExportTreeTest : public ::testing::Test, protected ExportDoc {
 protected:
  void SetUp() override {
    news = AddSubject("World News");
    other = AddSubject("Sports");
    cnn = AddChannel(news, "CNN");
    older = AddBelow(cnn, kind::kOlderSeen, "01");
    sports_channel = AddChannel(other, "ESPN");
    links = AddChannel(news, "Links", "http://links.test/", true);
    // Set by hand because the page below is also made by hand, without an update that would find
    // it.
    doc.FindItem(links)->SetKind(kind::kChannelWithPages);
    page = AddBelow(links, kind::kUnseen, "A page");
    sub_subject = AddBelow(news, kind::kSubject, "Inner");
  }

  std::vector<int> Ids(int selected) {
    std::vector<int> ids;
    // Keeps the order of the collected items, so the comparisons below check order as well as
    // content.
    for (const auto& item : CollectExportItems(doc, selected)) ids.push_back(item->GetId());
    return ids;
  }

  int news, other, cnn, older, sports_channel, links, page, sub_subject;
};

TEST_F(ExportTreeTest, CollectsTheItemFirstThenWhatGoesWithItInTableOrder) {
  // A Subject takes its direct children below Kind 10: no older versions, no
  // pages, nothing of another Subject, and itself only once.
  EXPECT_EQ(Ids(news), (std::vector<int>{news, cnn, links, sub_subject}));
  EXPECT_EQ(Ids(cnn), std::vector<int>{cnn});
  EXPECT_EQ(Ids(links), std::vector<int>{links});  // its pages are of Kind 7
  // An older version is left out when its Subject or Channel is exported, but can be exported when
  // it is itself selected.
  EXPECT_EQ(Ids(older), std::vector<int>{older});
  EXPECT_TRUE(Ids(999).empty());
}

TEST_F(ExportTreeTest, ExportWritesAPrivateFileAndAppendsTheExtension) {
  doc.FindItem(cnn)->SetPassword("s3cret");
  const auto written = ExportItem(doc, news, sandbox.dir() + "news");
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, sandbox.dir() + "news.exp");
  struct stat status {};
  ASSERT_EQ(::stat(written->c_str(), &status), 0);
  // The mask removes the file type bits from st_mode and leaves the permissions: read and write
  // for the owner, nothing for others.
  EXPECT_EQ(status.st_mode & 0777, 0600u);  // it carries passwords in clear
  const auto records = ReadExportFile(test::ReadFile(*written), secrets);
  // The Subject, its two Channels and the inner Subject. Record 1 is the Channel whose password
  // was set above, as it was added before the other one.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0]->GetName(), "World News");
  EXPECT_EQ(records[1]->GetPassword(), "s3cret");
  EXPECT_TRUE(ui.texts().empty());

  // An existing file is replaced whole.
  ASSERT_TRUE(ExportItem(doc, cnn, *written));
  EXPECT_EQ(ReadExportFile(test::ReadFile(*written), secrets).size(), 1u);
}

TEST_F(ExportTreeTest, ExportThatCannotCreateTheFileSaysSo) {
  // Missing parent directories are not created; the export fails instead.
  EXPECT_FALSE(ExportItem(doc, news, sandbox.dir() + "missing/dir/news.exp"));
  // A directory already has the name of the file, so it cannot be opened for writing.
  fs::create_directories(sandbox.dir() + "taken.exp");
  EXPECT_FALSE(ExportItem(doc, news, sandbox.dir() + "taken.exp"));
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Cannot open file for export!",
                                                  "Cannot open file for export!"}));
}

}  // namespace
}  // namespace tl
