/*
 * Checks how exported records enter another document: where they are placed, which values survive,
 * which are reset, and what the user is told. A second document in its own sandbox produces most
 * of the files, and the test's own document imports them; other tests hand over records directly,
 * without a file. A callback plays the placement dialog. Results are read from item snapshots, the
 * directories on disk, the collected messages and the tree notifications. Messages and
 * notifications pile up, so tests empty them before the step they want to observe. The last group
 * covers files found in the cache directory and imported without a dialog.
 */
#include "model/export_import.h"

#include <gtest/gtest.h>

#include "export_fixture.h"
#include "model/export_file.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::ExportDoc;
using test::ReadFile;
using test::WriteFile;

using Records = std::vector<std::shared_ptr<CProfile>>;

// The choice is captured by value because the parameter is gone when the dialog is called. An
// empty choice means Cancel; tests also pass it where the dialog must not matter, since a Cancel
// that was heeded would leave nothing imported.
ImportPlacementDialog Answer(std::optional<ImportChoice> choice) {
  return [choice] { return choice; };
}

std::vector<int> InsertedIds(test::RecordingSink& sink) {
  std::vector<int> ids;
  for (const auto& insert : sink.All<MsgInsertItem>()) ids.push_back(insert.id);
  return ids;
}

// A record as a file might hold it.
std::shared_ptr<CProfile> Record(int id, int item_kind, const std::string& name) {
  auto record = std::make_shared<CProfile>(id);
  record->SetKind(item_kind);
  record->SetName(name);
  // A top-level Subject is its own parent. Other records claim parent 0, a number from the file
  // that the import has to replace with a real place in the tree.
  record->SetParentId(item_kind == kind::kSubject ? id : 0);
  return record;
}

// The installation that exports: a Subject whose Channels have statistics,
// older versions and found pages.
class SourceTree : public ExportDoc {
 public:
  // The order of the calls fixes the ids: the Subject is 0 and the first Channel is 1, a number
  // that later tests pass as a literal.
  SourceTree() {
    news = AddSubject("World News");
    cnn = AddChannel(news, "CNN", "http://www.cnn.test/news.txt");
    AddBelow(cnn, kind::kOlderUnseen, "01");
    AddBelow(cnn, kind::kOlderSeen, "02");
    // Gives the Channel a value other than the fresh one in the fields an import resets, so that a
    // field carried over by mistake shows up. The remaining values are properties that must come
    // along.
    doc.FindItem(cnn)->WithLock([](ProfileValues& v) {
      v.Kind = kind::kUnseen;
      v.LastVersionTag = "02";
      v.UpdateState = state::kUpdating;
      v.NotifyPending = 0x7;
      v.CheckStamp = "HTTP/1.0 200 OK";
      v.SuccessCount = 40;
      v.FailureCount = 3;
      v.ConsecutiveFailures = 2;
      v.RelevantCount = 5;
      v.LastChangeTime = v.LastMonitoredTime = 866000000;
      v.LastError = "*** Server Busy";
      v.UnseenChildren = 1;
      v.Description = "CNN changed";
      v.InChannelGuide = 0;
      v.PageFound = 0;
      v.UserId = "joe";
      v.Password = "s3cret";
      v.Keywords = "Chicago AND Bulls";
      v.KeepVersions = 12;
      v.RecordVersion = "1.0";
      v.NewBorder = 0;
      v.NewBackground = 1;
      v.NewEmphasis = 1;
    });
    links = AddChannel(news, "Links", "http://links.test/", true);
    doc.FindItem(links)->SetKind(kind::kChannelWithPages);
    AddBelow(links, kind::kSeen, "A page");
  }

  // Returns the path as written, which is the given one when it already has an extension.
  std::string Export(const std::string& path) { return *ExportItem(doc, news, path); }

  int news, cnn, links;
};

class ImportTest : public ::testing::Test, protected ExportDoc {
 protected:
  std::vector<int> Import(const Records& records, int selected,
                          std::optional<ImportChoice> choice = ImportChoice::CreateSubject) {
    // Goes past the file reader, so a test can offer records that no export would produce.
    return ImportRecords(doc, records, selected, Answer(choice));
  }
  // The id must exist, as the found item is used without a check. Tests therefore assert the
  // number of added items first.
  ProfileValues Item(int id) { return doc.FindItem(id)->Snapshot(); }
};

TEST_F(ImportTest, SubjectRoundTripBelowTheSelectionAndAsNewSubjects) {
  SourceTree source;
  const std::string file = source.Export(sandbox.dir() + "news.exp");

  const int local = AddSubject("Local");
  const int taken = AddChannel(local, "CNN local");  // holds CNN000 in Local's directory
  // Drops the notifications of the two items just added, so that those of the import can be
  // compared alone.
  sink.Take();
  // Moves the clock so that the time of creation must come from the import and not from the
  // exported record.
  clock.Set(test::kNow + 100);

  const auto below = ImportFile(doc, secrets, file, local, Answer(ImportChoice::BelowSelection));
  // Ids 0 and 1 belong to the local items. The file holds three records, the Subject and its two
  // Channels, which take the next free ids in file order.
  ASSERT_EQ(below, (std::vector<int>{2, 3, 4}));
  EXPECT_TRUE(ui.texts().empty());

  const ProfileValues subject = Item(2);
  EXPECT_EQ(subject.Kind, kind::kSubject);
  EXPECT_EQ(subject.ParentId, local);
  // A Subject below another one has no directory of its own but shares that of the Subject above
  // it.
  EXPECT_EQ(subject.SubjectDir, "Local00/");
  EXPECT_EQ(subject.Name, "World News");
  EXPECT_EQ(subject.ChannelDir, "");

  const ProfileValues cnn = Item(3);
  EXPECT_EQ(cnn.ParentId, 2);
  EXPECT_EQ(cnn.Kind, kind::kNeverRetrieved);
  EXPECT_EQ(cnn.SubjectDir, "Local00/");
  EXPECT_EQ(Item(taken).ChannelDir, "CNN000");
  // Because the directory is shared, CNN000 is already taken there by the local Channel and the
  // counter moves on to 001.
  EXPECT_EQ(cnn.ChannelDir, "CNN001");
  EXPECT_EQ(cnn.VersionTag, "00");
  EXPECT_EQ(cnn.LastVersionTag, "00");
  // The source extension follows from the Location, which ends in "news.txt", while the stored
  // file is an .htm file.
  EXPECT_EQ(cnn.SourceExt, ".txt");
  EXPECT_EQ(cnn.FileExt, ".htm");
  // Statistics and states start afresh.
  EXPECT_EQ(cnn.UpdateState, state::kIdle);
  EXPECT_EQ(cnn.NotifyPending, 0);
  EXPECT_EQ(cnn.CheckStamp, "");
  EXPECT_EQ(cnn.CreatedTime, test::kNow + 100);
  EXPECT_EQ(cnn.SuccessCount + cnn.FailureCount + cnn.ConsecutiveFailures + cnn.RelevantCount, 0);
  EXPECT_EQ(cnn.LastChangeTime + cnn.LastMonitoredTime, 0);
  EXPECT_EQ(cnn.LastError, "");
  EXPECT_EQ(cnn.UnseenChildren, 0);
  EXPECT_EQ(cnn.PageFound, 1);
  // The properties come along, the password as entered.
  EXPECT_EQ(cnn.Location, "http://www.cnn.test/news.txt");
  EXPECT_EQ(cnn.Keywords, "Chicago AND Bulls");
  EXPECT_EQ(cnn.KeepVersions, 12);
  EXPECT_EQ(cnn.UserId, "joe");
  EXPECT_EQ(cnn.Password, "s3cret");
  EXPECT_EQ(cnn.Description, "CNN changed");
  EXPECT_EQ(cnn.InChannelGuide, 0);
  // The record of version "1.0" was upgraded.
  EXPECT_EQ(cnn.RecordVersion, "t.3.1");
  // In a record of version "1.0" the source had NewBorder 0 and NewBackground 1. After the upgrade
  // these values stand in the Deleted fields, and NewEmphasis has gone from 1 to 0.
  EXPECT_EQ(cnn.DeletedBorder, 0);
  EXPECT_EQ(cnn.DeletedBackground, 1);
  EXPECT_EQ(cnn.NewEmphasis, 0);

  const ProfileValues links = Item(4);
  // It was exported as a Channel with pages. The pages stay behind, so it returns to the kind that
  // follows links but has none yet.
  EXPECT_EQ(links.Kind, kind::kChannelFollowing);
  EXPECT_EQ(links.ChannelDir, "Lin000");
  EXPECT_EQ(doc.ItemCount(), 5u);  // no older versions, no pages
  // One notification for each added item, in the order in which they were added.
  EXPECT_EQ(InsertedIds(sink), below);
  EXPECT_TRUE(doc.IsModified());

  // As new Subjects: each with a directory of its own, the second renamed.
  const auto first = ImportFile(doc, secrets, file, local, Answer(ImportChoice::CreateSubject));
  // With nothing selected there is no place to ask about, so the Cancel given here has no effect.
  const auto second = ImportFile(doc, secrets, file, CWathDoc::kNoItem, Answer(std::nullopt));
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(Item(first[0]).ParentId, first[0]);
  EXPECT_EQ(Item(first[0]).SubjectDir, "WorldN00/");
  // The earlier import has the same name but lies below another Subject, so it does not count as a
  // duplicate at the top level.
  EXPECT_EQ(Item(first[0]).Name, "World News");
  EXPECT_EQ(Item(second[0]).SubjectDir, "WorldN01/");
  EXPECT_EQ(Item(second[0]).Name, "World News (2)");
  EXPECT_TRUE(fs::is_directory(doc.cache_dir() + "WorldN01"));
  EXPECT_EQ(Item(second[1]).ParentId, second[0]);
  EXPECT_EQ(Item(second[1]).SubjectDir, "WorldN01/");
  // Channel directories are numbered within their Subject's directory. WorldN01 is new, so the
  // count begins at 000 again.
  EXPECT_EQ(Item(second[1]).ChannelDir, "CNN000");
  EXPECT_EQ(Item(second[1]).Name, "CNN");  // only the first item is renamed
}

TEST_F(ImportTest, PlainChannelBecomesANeverRetrievedChannelOfTheSubject) {
  SourceTree source;
  const std::string file = sandbox.dir() + "cnn.exp";
  ASSERT_TRUE(ExportItem(source.doc, source.cnn, file));
  const int subject = AddSubject("News");
  const int existing = AddChannel(subject, "CNN");
  // A Channel can go to one place only, the selected Subject, so the dialog's Cancel plays no
  // part.
  const auto added = ImportFile(doc, secrets, file, subject, Answer(std::nullopt));
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(Item(added[0]).Kind, kind::kNeverRetrieved);
  EXPECT_EQ(Item(added[0]).VersionTag, "00");
  EXPECT_EQ(Item(added[0]).Name, "CNN (2)");
  // With a Channel selected it joins that Channel's Subject.
  const auto again = ImportFile(doc, secrets, file, existing, Answer(std::nullopt));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(Item(again[0]).ParentId, subject);
  // "CNN" and "CNN (2)" are both in use below this Subject by now, so the number goes up to 3.
  EXPECT_EQ(Item(again[0]).Name, "CNN (3)");
}

TEST_F(ImportTest, WhereTheFirstRecordMayGo) {
  const char* kFirstASubject = "Please add/import a subject before importing a Channel.";
  const char* kWrongPlace =
      "Can't import this file at this location in your list.\r\nPlease select a channel first.";
  const char* kMissing = "Can't import file.  Missing information.";

  // Into an empty tree no Channel can go.
  for (int channel_kind : {3, 5, 9}) {
    // Without this, the message of the previous round would still be in the list and the exact
    // comparison would fail.
    ui.Clear();
    EXPECT_TRUE(Import({Record(0, channel_kind, "C")}, CWathDoc::kNoItem).empty());
    EXPECT_EQ(ui.texts(), std::vector<std::string>{kFirstASubject});
  }

  const int subject = AddSubject("News");
  const int links = AddChannel(subject, "Links", "http://links.test/", true);
  const int page = AddBelow(links, kind::kUnseen, "A page");
  // An older version of a page lies three levels below the Subject. It serves as a selection from
  // which no place for a Channel is found.
  const int older = AddBelow(page, kind::kOlderSeen, "01");
  struct Case {
    int file_kind;
    int selected;
    int parent;  // of the new item, or kNoItem when nothing is added
    const char* message;
  };
  // A usable selection leads up to the nearest Subject: from the page through its Channel to
  // "News". Having no selection gives another message here than in the empty tree above, since
  // there is now a Subject that could be chosen. A first record of a kind that cannot start an
  // import is refused even on a good selection.
  const Case cases[] = {
      {kind::kChannelWithPages, subject, subject, nullptr},
      {kind::kChannelFollowing, links, subject, nullptr},
      {kind::kNeverRetrieved, links, subject, nullptr},  // not below the Channel
      {kind::kSeen, page, subject, nullptr},             // not below the page's Channel
      {kind::kSeen, older, CWathDoc::kNoItem, kWrongPlace},
      {kind::kSeen, CWathDoc::kNoItem, CWathDoc::kNoItem, kWrongPlace},
      {kind::kOlderSeen, subject, CWathDoc::kNoItem, kMissing},
      {0, subject, CWathDoc::kNoItem, kMissing},
      {2, subject, CWathDoc::kNoItem, kMissing},
  };
  for (const Case& c : cases) {
    ui.Clear();
    // Items added by earlier rows stay in the document. The record's own id, 7, has no influence
    // on where it goes.
    const auto added = Import({Record(7, c.file_kind, "C")}, c.selected);
    if (c.parent == CWathDoc::kNoItem) {
      EXPECT_TRUE(added.empty()) << c.file_kind << " on " << c.selected;
    } else {
      ASSERT_EQ(added.size(), 1u) << c.file_kind << " on " << c.selected;
      EXPECT_EQ(Item(added[0]).ParentId, c.parent) << c.file_kind << " on " << c.selected;
    }
    // Compares the whole list, so a successful row must also be silent.
    EXPECT_EQ(ui.texts(),
              c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }

  // A Subject goes to the top level at once when the selection is no Subject
  // or Channel with links; the dialog is asked otherwise, and Cancel ends.
  int asked = 0;
  // Counts the calls and always cancels, which tells "not asked" and "asked and cancelled" apart.
  auto counting = [&asked] {
    ++asked;
    return std::optional<ImportChoice>();
  };
  // The item is added although the dialog would cancel, so the dialog cannot have been used.
  EXPECT_EQ(ImportRecords(doc, {Record(0, kind::kSubject, "S")}, page, counting).size(), 1u);
  EXPECT_EQ(asked, 0);
  const std::size_t before = doc.ItemCount();
  // Here the Subject could also go below the selection, so the question is asked, and Cancel
  // leaves the item count as it was.
  EXPECT_TRUE(ImportRecords(doc, {Record(0, kind::kSubject, "S")}, links, counting).empty());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(doc.ItemCount(), before);

  // No Channel is added to a predefined Subject.
  doc.FindItem(subject)->SetLockModify(1);
  ui.Clear();
  EXPECT_TRUE(Import({Record(0, kind::kSeen, "C")}, subject).empty());
  EXPECT_EQ(ui.texts(),
            std::vector<std::string>{"This has been predefined for you and cannot be modified."});
}

TEST_F(ImportTest, SubjectWithoutAFreeDirectoryName) {
  // The suffix has two hex digits, so Same00 to Sameff are all 256 names there are. Directories on
  // disk are enough to block a name, even when no item uses them.
  for (int n = 0; n <= 0xff; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "Same%02x", n);
    fs::create_directories(doc.cache_dir() + name);
  }
  EXPECT_TRUE(Import({Record(0, kind::kSubject, "Same")}, CWathDoc::kNoItem).empty());
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{
                            "Unable to import subject.  Too many subjects with the same name.",
                            "Can't import this file."}));
  const int other = AddSubject("Other");
  ui.Clear();
  // The same failure with an item selected. The first message differs slightly in wording from the
  // one for an empty selection.
  EXPECT_TRUE(Import({Record(0, kind::kSubject, "Same")}, other).empty());
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{
                            "Unable to import this subject.  Too many subjects with the same name.",
                            "Can't import this file."}));
  // Neither failed import leaves an item behind; "Other" is the only one.
  EXPECT_EQ(doc.ItemCount(), 1u);
}

TEST_F(ImportTest, HostileRecordsNameNothingOutsideTheCache) {
  auto hostile = [](int id, int item_kind, const std::string& name) {
    auto record = Record(id, item_kind, name);
    // Runs after Record has filled in its values and overwrites the parent, each part of the
    // stored file's path and some numbers with values an import must not take over.
    record->WithLock([](ProfileValues& v) {
      v.ParentId = 99999;  // an item that does not exist
      v.SubjectDir = "../../etc/";
      v.ChannelDir = "../../../home/victim/.bashrc";
      v.VersionTag = "../";
      v.LastVersionTag = "xx";
      v.SourceExt = "/../../passwd";
      v.FileExt = "/../../passwd";
      v.LinkDepth = 1000000;
      v.KeepVersions = -4;
      v.UpdateState = state::kUpdating;
    });
    return record;
  };
  // The first two records share a negative id, and the fourth has a kind that cannot be imported.
  // It ends the import, so the fifth is not looked at.
  const Records records = {hostile(-5, kind::kSubject, "../.."), hostile(-5, kind::kSeen, "../x"),
                           hostile(77, kind::kSubject, "Inner"), hostile(1, 0, "No kind"),
                           hostile(2, kind::kSeen, "Never reached")};
  const auto added = Import(records, CWathDoc::kNoItem);
  // Ids come from the document and not from the file. The items added before the bad record stay.
  ASSERT_EQ(added, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ui.texts(),
            std::vector<std::string>{"Problem with import file.  Not all items were imported."});
  EXPECT_EQ(doc.ItemCount(), 3u);

  const ProfileValues subject = Item(0);
  // The name "../.." has no character that can be used for a directory, so just the counter is
  // left.
  EXPECT_EQ(subject.SubjectDir, "00/");
  EXPECT_EQ(subject.ParentId, 0);
  EXPECT_EQ(subject.ChannelDir + subject.VersionTag + subject.FileExt, "");
  const ProfileValues channel = Item(1);
  EXPECT_EQ(channel.ParentId, 0);
  EXPECT_EQ(channel.ChannelDir, "x000");
  // The path is joined from the parts made by the import: "00/", "x000", version "00" and ".htm".
  EXPECT_EQ(StoredFilePath(doc.cache_dir(), channel), doc.cache_dir() + "00/x00000.htm");
  EXPECT_EQ(channel.UpdateState, state::kIdle);
  // The depth is cut from 1000000 to 3, and the negative number of versions below is raised to 0.
  EXPECT_EQ(channel.LinkDepth, 3);
  EXPECT_EQ(channel.KeepVersions, 0);
  const ProfileValues inner = Item(2);
  EXPECT_EQ(inner.Kind, kind::kSubject);
  EXPECT_EQ(inner.ParentId, 0);
  // The inner Subject became a child of the first one and shares its directory, so it needs none
  // of its own.
  EXPECT_EQ(inner.SubjectDir, "00/");
  // Only the new Subject's directory was made.
  std::vector<std::string> made;
  // Walks the whole sandbox and not just the cache, so that something created beside the cache
  // would be seen too. The names are sorted because the iterator has no fixed order.
  for (const auto& entry : fs::recursive_directory_iterator(sandbox.path()))
    made.push_back(fs::relative(entry.path(), sandbox.path()).string());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"Cache", "Cache/00"}));
}

TEST_F(ImportTest, FilesThatCannotBeOpenedOrRead) {
  const auto cannot_open = std::vector<std::string>{"Cannot open file for import!"};
  // An empty dialog will do in this test, as the import ends before a place has to be chosen.
  EXPECT_TRUE(ImportFile(doc, secrets, sandbox.dir() + "missing.exp", 0, {}).empty());
  EXPECT_EQ(ui.texts(), cannot_open);
  ui.Clear();
  EXPECT_TRUE(ImportFile(doc, secrets, sandbox.dir(), 0, {}).empty());  // a directory
  EXPECT_EQ(ui.texts(), cannot_open);

  // A truncated file imports nothing and says nothing.
  SourceTree source;
  const std::string whole = ReadFile(source.Export(sandbox.dir() + "news.exp"));
  // Three missing bytes at the end make the whole file unreadable, including the records in front
  // of them.
  WriteFile(sandbox / "cut.exp", whole.substr(0, whole.size() - 3));
  ui.Clear();
  EXPECT_TRUE(ImportFile(doc, secrets, sandbox.dir() + "cut.exp", 0, {}).empty());
  WriteFile(sandbox / "empty.exp", "");
  EXPECT_TRUE(ImportFile(doc, secrets, sandbox.dir() + "empty.exp", 0, {}).empty());
  EXPECT_TRUE(ui.texts().empty());
  EXPECT_EQ(doc.ItemCount(), 0u);
  EXPECT_TRUE(sink.Take().empty());
}

class InitialProfileTest : public ImportTest {
 protected:
  std::string Cache(const std::string& name) { return doc.cache_dir() + name; }
  // Exports straight into the cache directory under the given name, whose extension is kept. A
  // negative number stands for the whole Subject. It returns nothing because ASSERT_TRUE can be
  // used only in functions returning void.
  void PutExport(const std::string& name, int which = -1) {
    SourceTree source;
    ASSERT_TRUE(ExportItem(source.doc, which < 0 ? source.news : which, Cache(name)));
  }
};

TEST_F(InitialProfileTest, ImportedOnceThenTheMarkerStays) {
  PutExport("news.ipr");
  ImportInitialProfiles(doc, secrets);
  ASSERT_EQ(doc.ItemCount(), 3u);
  EXPECT_EQ(Item(0).Name, "World News");
  EXPECT_EQ(Item(0).SubjectDir, "WorldN00/");
  EXPECT_EQ(Item(1).Kind, kind::kNeverRetrieved);
  EXPECT_EQ(Item(1).Password, "s3cret");
  EXPECT_EQ(Item(2).Kind, kind::kChannelFollowing);
  EXPECT_EQ(Item(2).UnseenChildren, 0);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(sink.Take().empty());  // the load pass fills the tree afterwards
  EXPECT_FALSE(fs::exists(Cache("news.ipr")));
  const std::string marker = ReadFile(Cache("news.ipb"));
  EXPECT_FALSE(marker.empty());

  // A later news.ipr is not imported but replaces the marker.
  PutExport("news.ipr", 1);
  // Read before the pass, because the file no longer exists under this name afterwards.
  const std::string later = ReadFile(Cache("news.ipr"));
  ImportInitialProfiles(doc, secrets);
  // The marker left by the first pass keeps the new file from being imported.
  EXPECT_EQ(doc.ItemCount(), 3u);
  EXPECT_FALSE(fs::exists(Cache("news.ipr")));
  // The marker now has the bytes of the later file, so it is the export itself under another
  // extension.
  EXPECT_EQ(ReadFile(Cache("news.ipb")), later);
  EXPECT_TRUE(ui.texts().empty());
}

TEST_F(InitialProfileTest, OnlySubjectsAreImportedAndAnUnreadableFileIsMarkedToo) {
  const int existing = AddSubject("World News");
  PutExport("a.ipr", 1);  // a Channel
  // The length of 9 is given because the text contains a zero byte, at which the string would
  // otherwise end.
  WriteFile(Cache("b.ipr"), std::string("\x05\x00garbage", 9));
  PutExport("c.ipr");
  fs::create_directories(Cache("d.ipr"));  // not a file
  ImportInitialProfiles(doc, secrets);
  // The existing Subject and the three items of c.ipr. The Channel in a.ipr and the unreadable
  // b.ipr add nothing and use up no id.
  ASSERT_EQ(doc.ItemCount(), 4u);
  EXPECT_EQ(Item(existing + 1).Name, "World News (2)");
  // The existing Subject already holds WorldN00, so both the name and the directory move on to the
  // next free one.
  EXPECT_EQ(Item(existing + 1).SubjectDir, "WorldN01/");
  for (const char* name : {"a", "b", "c"}) {
    EXPECT_FALSE(fs::exists(Cache(std::string(name) + ".ipr"))) << name;
    EXPECT_TRUE(fs::exists(Cache(std::string(name) + ".ipb"))) << name;
  }
  EXPECT_TRUE(fs::is_directory(Cache("d.ipr")));
  EXPECT_TRUE(ui.texts().empty());
}

TEST_F(InitialProfileTest, NoDirectoryNameLeftStopsThePass) {
  // Uses up all 256 directory names for "World News", so neither file can get one.
  for (int n = 0; n <= 0xff; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "WorldN%02x", n);
    fs::create_directories(Cache(name));
  }
  PutExport("a.ipr");
  PutExport("b.ipr");
  ImportInitialProfiles(doc, secrets);
  EXPECT_EQ(doc.ItemCount(), 0u);
  // Both messages come from the first file; the pass ends there, so the second one adds no more.
  EXPECT_EQ(ui.texts(),
            (std::vector<std::string>{
                "Unable to add an initial channel.  Too many channels with the same name.",
                "Unable to import initial channel.  Too many channels with the same name."}));
  // Both stay, to be tried at the next start.
  EXPECT_TRUE(fs::exists(Cache("a.ipr")));
  // Neither file is turned into a marker, which would bar it from a later import.
  EXPECT_TRUE(fs::exists(Cache("b.ipr")));
}

}  // namespace
}  // namespace tl
