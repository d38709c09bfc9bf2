/*
 * Drives the document through its public calls and checks three results: the records in its table,
 * the files in its cache directory, and the messages sent to the user interface and the sink. The
 * fixture tests build Subjects, Channels and numbered older versions, run one command and then
 * look at all three. The clock and the user's answers are scripted, so dates, names and message
 * texts can be compared exactly. Later tests cover the naming rules for directories and
 * extensions, the pass over freshly loaded records, and the table's order while several threads
 * change it.
 */
#include "model/doc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "model/cache_layout.h"
#include "model/profile_file.h"
#include "support/fake_clock.h"
#include "support/plain_secret_box.h"
#include "support/recording_sink.h"
#include "support/sandbox.h"
#include "support/scripted_ui.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Each test gets a fresh document in a sandbox of its own. Tests run commands on doc and read the
// effects back from ui, sink and the cache directory.
class DocTest : public ::testing::Test {
 protected:
  // The clock stands at 1997-06-22 17:20 UTC, and the version names expected below are counted
  // back from it. doc is declared last, so the fakes and the sandbox it is built from exist before
  // it and outlive it.
  DocTest() : clock(867000000), doc(ui, sink, clock, secrets, sandbox.dir() + "Cache/") {
    fs::create_directories(doc.cache_dir());
  }

  // A sheet that sets the name (and location) as a user would type them.
  static PropertySheet Sheet(std::string name, std::string location = "http://example.test/") {
    // Both strings are captured by value because the sheet runs after this function has returned.
    // The location is set in Channel mode alone, so one helper serves Subjects too. Returning true
    // accepts the sheet.
    return [name, location](CProfile& record, SheetMode mode) {
      record.SetName(name);
      if (mode == SheetMode::Channel) record.SetLocation(location);
      return true;
    };
  }

  // A Subject is added without a parent, hence kNoItem; the result is the new Id, or kNoItem if
  // the add is refused.
  int AddSubject(const std::string& name) {
    return doc.AddItem(AddChoice::CreateSubject, CWathDoc::kNoItem, Sheet(name));
  }
  // The new Channel starts in the waiting state. Tests that edit it must first set it idle, or the
  // edit is refused as an update in progress.
  int AddChannel(int parent, const std::string& name,
                 const std::string& location = "http://example.test/") {
    return doc.AddItem(AddChoice::DefineManually, parent, Sheet(name, location));
  }

  // Gives the Channel `count` older versions "01".."count" with files whose
  // content names their original number, and a current file "00".
  std::vector<int> GiveVersions(int channel, int count) {
    // The result lists the Ids by version number: versions[0] is "01", versions[1] is "02" and so
    // on. A higher number means an older page.
    auto c = doc.FindItem(channel);
    c->SetKind(kind::kSeen);
    // Adding left the Channel waiting for its first update; idle makes it look like one whose
    // retrieval is finished.
    c->SetUpdateState(state::kIdle);
    WriteFile(VersionPath(doc.cache_dir(), *c, 0), "current");
    std::vector<int> ids;
    for (int n = 1; n <= count; ++n) {
      int id = doc.NewItem();
      auto v = doc.FindItem(id);
      // The copy has to come before the setters below, which replace the values taken over from
      // the Channel with those of an older version.
      CopyProfileProperties(*c, *v);
      v->SetParentId(channel);
      v->SetKind(kind::kOlderSeen);
      v->SetVersionTag(VersionTagOf(n));
      // Version n is dated n days before the clock's time, so "03" changed on 1997-06-19 at 17:20.
      // The name is made from this time, so the two agree.
      v->SetLastChangeTime(867000000 - n * 86400);
      v->SetName(OlderVersionName(n, v->GetLastChangeTime()));
      WriteFile(VersionPath(doc.cache_dir(), *c, n), "version " + std::to_string(n));
      ids.push_back(id);
    }
    // The Channel's last tag must equal its highest version number. Deleting a version and making
    // one current both have to keep this true.
    c->SetLastVersionTag(VersionTagOf(count));
    return ids;
  }

  // Reads the file of version n, with 0 for the current page. The text tells which version the
  // file held at first, so a rename shows up as changed content.
  std::string FileOf(int channel, int n) {
    return ReadFile(VersionPath(doc.cache_dir(), *doc.FindItem(channel), n));
  }

  test::Sandbox sandbox;
  test::ScriptedUi ui;
  test::RecordingSink sink;
  test::FakeClock clock;
  test::PlainSecretBox secrets;
  CWathDoc doc;
};

// The directory name takes up to six usable characters of the name and two hex digits: "World
// News" gives "WorldN", then 00 and 01. "+++" has no usable character, so the number stands alone.
TEST_F(DocTest, SubjectsGetNumberedDirectoriesFromTheirNames) {
  int first = AddSubject("World News");
  int second = AddSubject("World News");
  int third = AddSubject("+++");
  EXPECT_EQ(doc.FindItem(first)->GetSubjectDir(), "WorldN00/");
  EXPECT_EQ(doc.FindItem(second)->GetSubjectDir(), "WorldN01/");
  EXPECT_EQ(doc.FindItem(third)->GetSubjectDir(), "00/");
  EXPECT_TRUE(fs::is_directory(doc.cache_dir() + "WorldN01"));
  auto s = doc.FindItem(first)->Snapshot();
  // A Subject is its own parent, which marks the top of the tree.
  EXPECT_EQ(s.ParentId, s.Id);
  EXPECT_EQ(s.Kind, kind::kSubject);
  EXPECT_EQ(s.CreatedTime, 867000000);
  EXPECT_TRUE(doc.IsModified());
  auto inserts = sink.All<MsgInsertItem>();
  ASSERT_EQ(inserts.size(), 3u);
  EXPECT_TRUE(inserts[0].select);
}

TEST_F(DocTest, SubjectWithoutFreeDirectoryIsRemovedAgain) {
  // Takes all 256 numbers, Same00 to Sameff, by directories on disk that no record names. The
  // search for a free number must therefore look at the disk and not just at the table.
  for (int n = 0; n <= 0xff; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "Same%02x", n);
    fs::create_directories(doc.cache_dir() + name);
  }
  EXPECT_EQ(AddSubject("Same"), CWathDoc::kNoItem);
  // The refused Subject must leave no half-made record behind.
  EXPECT_EQ(doc.ItemCount(), 0u);
  EXPECT_EQ(ui.texts(), std::vector<std::string>{
                            "Unable to add this subject. Too many subjects with the same name."});
}

TEST_F(DocTest, CancelledSheetAddsNothing) {
  // A sheet that returns false stands for the user pressing Cancel.
  auto cancel = [](CProfile&, SheetMode) { return false; };
  EXPECT_EQ(doc.AddItem(AddChoice::CreateSubject, CWathDoc::kNoItem, cancel), CWathDoc::kNoItem);
  EXPECT_EQ(doc.ItemCount(), 0u);
}

TEST_F(DocTest, ChannelInheritsTheSubjectsPropertiesButNotItsOwnFields) {
  int subject = AddSubject("News");
  auto s = doc.FindItem(subject);
  // The three settings that follow are meant to be handed down. The description, the guide flag
  // and the unseen count after them belong to the Subject itself and must not reach the Channel.
  s->SetKeepVersions(12);
  s->SetDailyHour(6);
  s->SetGroupChanges(1);
  s->SetDescription("all about news");
  s->SetInChannelGuide(0);
  s->IncUnseen();
  // The upper-case extension checks two steps: it is stored in lower case as the source extension,
  // while the cached file of a text page gets ".htm".
  int cnn = AddChannel(subject, "CNN", "http://www.cnn.test/index.TXT");
  int cnn2 = AddChannel(subject, "CNN");
  auto c = doc.FindItem(cnn)->Snapshot();
  EXPECT_EQ(c.ParentId, subject);
  EXPECT_EQ(c.Kind, kind::kNeverRetrieved);
  EXPECT_EQ(c.KeepVersions, 12);
  EXPECT_EQ(c.DailyHour, 6);
  EXPECT_EQ(c.GroupChanges, 1);
  EXPECT_EQ(c.Description, "");
  // The Subject has 0 here, so a value of 1 shows that the Channel starts from its own default.
  EXPECT_EQ(c.InChannelGuide, 1);
  EXPECT_EQ(c.PageFound, 1);
  EXPECT_EQ(c.UnseenChildren, 0);
  EXPECT_EQ(c.SubjectDir, "News00/");
  // A Channel's directory name is up to three characters of its name and three hex digits. The
  // second "CNN" in the same Subject therefore becomes "CNN001".
  EXPECT_EQ(c.ChannelDir, "CNN000");
  EXPECT_EQ(c.SourceExt, ".txt");
  EXPECT_EQ(c.FileExt, ".htm");
  EXPECT_EQ(c.VersionTag, "00");
  EXPECT_EQ(c.LastVersionTag, "00");
  EXPECT_EQ(c.UpdateState, state::kWaiting);
  EXPECT_EQ(doc.FindItem(cnn2)->GetChannelDir(), "CNN001");

  // A Channel added below a Channel lands in the same Subject.
  int sub = AddChannel(cnn, "Sports");
  EXPECT_EQ(doc.FindItem(sub)->GetParentId(), subject);

  // The kind is chosen from what the sheet filled in: with FollowLinks set, the new Channel is of
  // the following kind, not kNeverRetrieved.
  auto follower = doc.AddItem(AddChoice::DefineManually, subject, [](CProfile& r, SheetMode) {
    r.SetName("Links");
    r.SetLocation("http://links.test/");
    r.SetFollowLinks(1);
    return true;
  });
  EXPECT_EQ(doc.FindItem(follower)->GetKind(), kind::kChannelFollowing);
}

TEST_F(DocTest, PredefinedSubjectsRefuseNewChannels) {
  int subject = AddSubject("Fixed");
  // The lock is on the Subject, yet it also stops Channels from being added below it.
  doc.FindItem(subject)->SetLockModify(1);
  EXPECT_EQ(AddChannel(subject, "X"), CWathDoc::kNoItem);
  EXPECT_EQ(ui.texts().back(), "This has been predefined for you and cannot be modified.");
}

TEST_F(DocTest, CaptureNeedsASubjectAndTakesTheBrowsersPage) {
  // Without a parent there is no Subject to put the page in, so the capture is refused with a
  // message.
  EXPECT_EQ(doc.AddItem(AddChoice::CaptureFromBrowser, CWathDoc::kNoItem,
                        [](CProfile&, SheetMode) { return true; }),
            CWathDoc::kNoItem);
  EXPECT_EQ(ui.texts().back(), "Please add a subject before capturing a Channel from the browser.");
  int subject = AddSubject("News");
  // The sheet accepts without typing anything, so the name has to come from the browser's page
  // passed as the last argument. The directory name is then made from that name.
  int id =
      doc.AddItem(AddChoice::CaptureFromBrowser, subject, [](CProfile&, SheetMode) { return true; },
                  {"Daily Planet", "http://planet.test/news.htm"});
  EXPECT_EQ(doc.FindItem(id)->GetName(), "Daily Planet");
  EXPECT_EQ(doc.FindItem(id)->GetChannelDir(), "Dai000");
}

TEST_F(DocTest, DeletingAnOlderVersionRenumbersTheLaterOnes) {
  int subject = AddSubject("News");
  int channel = AddChannel(subject, "CNN");
  auto versions = GiveVersions(channel, 5);
  doc.DeleteOlderVersion(versions[1]);  // "02"
  // Versions 03, 04 and 05 each move down by one to close the gap, so the last tag drops from "05"
  // to "04".
  EXPECT_EQ(doc.FindItem(channel)->GetLastVersionTag(), "04");
  EXPECT_EQ(doc.FindItem(versions[1]), nullptr);
  // The files must move with the records: the number 2 now holds what was version 3, and 4 holds
  // what was version 5. Version 1 lies before the gap and stays.
  EXPECT_EQ(FileOf(channel, 1), "version 1");
  EXPECT_EQ(FileOf(channel, 2), "version 3");
  EXPECT_EQ(FileOf(channel, 4), "version 5");
  EXPECT_FALSE(fs::exists(VersionPath(doc.cache_dir(), *doc.FindItem(channel), 5)));
  auto moved = doc.FindItem(versions[2])->Snapshot();
  EXPECT_EQ(moved.VersionTag, "02");
  // The name is rebuilt with the new number but keeps its own change time, three days before the
  // clock's.
  EXPECT_EQ(moved.Name, "02 - [1997/06/19 - 05:20 PM]");
  // The last label sent belongs to the former "05", so the renumbered items are relabelled up to
  // the end of the list.
  EXPECT_EQ(sink.All<MsgSetLabel>().back().text, doc.FindItem(versions[4])->GetName());
}

TEST_F(DocTest, DeleteCommandAsksFirst) {
  int subject = AddSubject("News");
  int channel = AddChannel(subject, "CNN");
  auto versions = GiveVersions(channel, 2);
  // One refusal is queued for the first question. The second deletion below finds the queue used
  // up and goes through.
  ui.QueueAnswers({false});
  doc.DeleteItem(versions[0]);
  EXPECT_NE(doc.FindItem(versions[0]), nullptr);
  auto asked = ui.shown().back();
  EXPECT_EQ(asked.caption, "Delete Confirmation");
  EXPECT_EQ(
      asked.text,
      "Are you sure you want to delete\n01 - [1997/06/21 - 05:20 PM]\nand all of its content?");
  doc.DeleteItem(versions[0]);
  EXPECT_EQ(doc.FindItem(versions[0]), nullptr);
  // The former "02" moves up into the place of the deleted "01".
  EXPECT_EQ(doc.FindItem(versions[1])->GetVersionTag(), "01");
}

TEST_F(DocTest, MakingAVersionCurrentDropsTheNewerOnes) {
  int subject = AddSubject("News");
  int channel = AddChannel(subject, "CNN");
  auto versions = GiveVersions(channel, 5);
  // The stamp tells what the server said about this version's page, so it has to travel with the
  // page when that becomes the current one.
  doc.FindItem(versions[2])->SetCheckStamp("stamp of 03");
  doc.MakeVersionCurrent(versions[2]);  // "03"
  auto asked = ui.shown().back();
  EXPECT_EQ(asked.caption, "Make Older Version Most Current");
  auto c = doc.FindItem(channel)->Snapshot();
  // Of five versions, 01 and 02 are newer than the chosen 03 and are dropped, and 03 becomes the
  // Channel's own page. The remaining 04 and 05 become 01 and 02, hence the last tag "02".
  EXPECT_EQ(c.LastVersionTag, "02");
  EXPECT_EQ(c.CheckStamp, "stamp of 03");
  EXPECT_EQ(c.Kind, kind::kSeen);
  EXPECT_EQ(c.UpdateState, state::kIdle);
  // The chosen version's file takes the number 0 and replaces the old current page.
  EXPECT_EQ(FileOf(channel, 0), "version 3");
  EXPECT_EQ(FileOf(channel, 1), "version 4");
  EXPECT_EQ(FileOf(channel, 2), "version 5");
  EXPECT_FALSE(fs::exists(VersionPath(doc.cache_dir(), *doc.FindItem(channel), 3)));
  // The chosen version's record goes too, since its page now belongs to the Channel's record.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(doc.FindItem(versions[k]), nullptr);
  EXPECT_EQ(doc.FindItem(versions[3])->GetVersionTag(), "01");
  EXPECT_EQ(doc.FindItem(versions[4])->GetVersionTag(), "02");
}

TEST_F(DocTest, MakeCurrentRefusals) {
  // The table is still empty here, which has a message of its own, ahead of any check of the Id.
  doc.MakeVersionCurrent(5);
  int subject = AddSubject("News");
  int channel = AddChannel(subject, "CNN");
  doc.MakeVersionCurrent(channel);
  auto versions = GiveVersions(channel, 1);
  // Must follow GiveVersions, which sets the Channel idle.
  doc.FindItem(channel)->SetUpdateState(state::kUpdating);
  doc.MakeVersionCurrent(versions[0]);
  EXPECT_EQ(ui.texts(),
            (std::vector<std::string>{
                "No Channels to make current.  Your list is empty.",
                "Please select an older version to make current.",
                "Current Channel is being updated.  Cannot make this older version current."}));
}

TEST_F(DocTest, UnseenVersionsLeaveTheSubjectsCountRight) {
  int subject = AddSubject("News");
  int channel = AddChannel(subject, "CNN");
  auto versions = GiveVersions(channel, 3);
  doc.FindItem(channel)->SetKind(kind::kUnseen);
  doc.FindItem(versions[0])->SetKind(kind::kOlderUnseen);
  doc.FindItem(versions[1])->SetKind(kind::kOlderUnseen);
  // Setting a kind by hand does not adjust the count, so the test enters the three unseen items
  // itself: the Channel and its versions 01 and 02.
  for (int i = 0; i < 3; ++i) doc.FindItem(subject)->IncUnseen();
  doc.MakeVersionCurrent(versions[1]);  // the Channel stays unseen; two unseen versions go
  // Versions 01 and 02 are gone, so 3 becomes 1, which is the Channel itself. Deleting the Channel
  // below then brings it to 0.
  EXPECT_EQ(doc.FindItem(subject)->GetUnseenChildren(), 1);
  EXPECT_EQ(doc.FindItem(channel)->GetKind(), kind::kUnseen);
  doc.DeleteItem(channel);
  EXPECT_EQ(doc.FindItem(subject)->GetUnseenChildren(), 0);
}

TEST_F(DocTest, DeletingAnUnseenPageTakesItOffEveryLevelAbove) {
  int subject = AddSubject("News");
  int channel = AddChannel(subject, "Links");
  doc.FindItem(channel)->SetKind(kind::kChannelWithPages);
  doc.FindItem(channel)->SetUpdateState(state::kIdle);
  int page = doc.NewItem();
  auto p = doc.FindItem(page);
  p->SetParentId(channel);
  p->SetKind(kind::kUnseen);
  // An unseen page counts at each level above it, so both the Channel and the Subject are raised
  // by one.
  doc.FindItem(channel)->IncUnseen();
  doc.FindItem(subject)->IncUnseen();
  // Empties the sink, so that the images checked below come from the deletion alone.
  sink.Take();
  doc.DeleteItem(page);
  EXPECT_EQ(doc.FindItem(channel)->GetUnseenChildren(), 0);
  EXPECT_EQ(doc.FindItem(subject)->GetUnseenChildren(), 0);
  auto images = sink.All<MsgSetImage>();
  // One image goes to each ancestor, the nearest first. With no unseen page left, both show their
  // plain kind again.
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].id, channel);
  EXPECT_EQ(images[0].image, kind::kChannelWithPages);
  EXPECT_EQ(images[1].id, subject);
  EXPECT_EQ(images[1].image, kind::kSubject);
}

TEST_F(DocTest, DeletingStopsAtItemsBeingUpdated) {
  int subject = AddSubject("News");
  int channel = AddChannel(subject, "CNN");
  int other = AddChannel(subject, "BBC");
  // New Channels are waiting for an update. Setting both idle leaves the page below as the one
  // busy item.
  doc.FindItem(channel)->SetUpdateState(state::kIdle);
  doc.FindItem(other)->SetUpdateState(state::kIdle);
  int page = doc.NewItem();
  auto p = doc.FindItem(page);
  p->SetParentId(channel);
  p->SetKind(kind::kSeen);
  p->SetUpdateState(state::kUpdating);
  doc.DeleteItem(subject);
  EXPECT_EQ(ui.texts().back(), "Some Channels are being updated and cannot be deleted.");
  // A busy page holds its whole line of ancestors in place, since removing one would leave the
  // page without a parent. The idle neighbour is still deleted, so the command can end partly
  // done.
  EXPECT_NE(doc.FindItem(subject), nullptr);
  EXPECT_NE(doc.FindItem(channel), nullptr);
  EXPECT_NE(doc.FindItem(page), nullptr);
  EXPECT_EQ(doc.FindItem(other), nullptr);
  // Nothing is asked about an item that is itself busy.
  doc.DeleteItem(page);
  EXPECT_EQ(ui.texts().back(), "This Web page is being updated and cannot be deleted.");
}

TEST_F(DocTest, DeletingASubjectRemovesItsFilesAndDirectory) {
  int subject = AddSubject("News");
  int channel = AddChannel(subject, "CNN");
  GiveVersions(channel, 2);
  doc.DeleteItem(subject);
  EXPECT_EQ(doc.ItemCount(), 0u);
  // The directory goes only if the current page and both version files have been removed first.
  EXPECT_FALSE(fs::exists(doc.cache_dir() + "News00"));
}

TEST_F(DocTest, ASubjectBelowAnotherLeavesTheSharedDirectory) {
  int subject = AddSubject("News");
  int below = doc.NewItem();
  auto b = doc.FindItem(below);
  b->SetParentId(subject);
  b->SetKind(kind::kSubject);
  // Both Subjects name the same directory. Deleting the lower one must leave it, as the upper one
  // still uses it; deleting the upper one then removes it.
  b->SetSubjectDir(doc.FindItem(subject)->GetSubjectDir());
  doc.DeleteItem(below);
  EXPECT_EQ(doc.FindItem(below), nullptr);
  EXPECT_TRUE(fs::is_directory(doc.cache_dir() + "News00"));
  doc.DeleteItem(subject);
  EXPECT_FALSE(fs::exists(doc.cache_dir() + "News00"));
}

TEST_F(DocTest, ANewLocationIsLookedForAgain) {
  int subject = AddSubject("News");
  int channel = AddChannel(subject, "CNN", "http://cnn.test/gone.htm");
  auto c = doc.FindItem(channel);
  c->SetUpdateState(state::kIdle);
  // Marks the page as not found, the state that the two edits below either keep or clear.
  c->SetPageFound(0);
  // The name changes here but the location does not, which shows that a rename by itself does not
  // clear the mark.
  doc.EditProperties(channel, Sheet("Cable News", "http://cnn.test/gone.htm"));
  EXPECT_EQ(c->GetPageFound(), 0);  // the same location: still not found
  doc.EditProperties(channel, Sheet("Cable News", "http://cnn.test/here.htm"));
  EXPECT_EQ(c->GetPageFound(), 1);
}

TEST_F(DocTest, EditPropertiesRefusalsAndRelabel) {
  // The table is empty, so the Id does not matter and the first refusal is given.
  doc.EditProperties(0, Sheet("x"));
  int subject = AddSubject("News");
  int channel = AddChannel(subject, "CNN");
  doc.EditProperties(channel, Sheet("x"));  // still waiting for its first update
  doc.FindItem(channel)->SetUpdateState(state::kIdle);
  // A leftover mark has to be cleared by the edit, because the schedule may have changed with the
  // properties.
  doc.FindItem(channel)->SetScheduleMark(99);
  doc.EditProperties(channel, Sheet("Cable News", "http://cnn.test/a.gif"));
  auto c = doc.FindItem(channel)->Snapshot();
  EXPECT_EQ(c.Name, "Cable News");
  EXPECT_EQ(c.SourceExt, ".gif");
  EXPECT_EQ(c.ScheduleMark, 0);
  EXPECT_EQ(c.UpdateState, state::kIdle);
  EXPECT_EQ(sink.All<MsgSetLabel>().back().text, "Cable News");
  auto versions = GiveVersions(channel, 1);
  doc.EditProperties(versions[0], Sheet("x"));
  doc.FindItem(subject)->SetLockModify(1);
  doc.EditProperties(subject, Sheet("x"));
  // The accepted edit adds no message, so exactly the four refusals are listed, in the order of
  // the calls.
  EXPECT_EQ(ui.texts(),
            (std::vector<std::string>{
                "No properties to modify.",
                "This Channel is being updated.  Its properties cannot be modified.",
                "Properties for older versions cannot be modified.",
                "The properties have been predefined for you and cannot be modified."}));
}

// Following links changes what a Channel is: it converts as adding it so
// would, or is refused while it holds things of the other kind.
TEST_F(DocTest, ChangingFollowLinksConvertsTheChannelOrIsRefused) {
  const int subject = AddSubject("News");
  const struct Case {
    const char* name;
    int kind;
    int follow_links;  // before; the sheet flips it and sets LinkDepth 3
    int kind_after;    // 0: refused
  } cases[] = {
      {"never retrieved starts following", kind::kNeverRetrieved, 0, kind::kChannelFollowing},
      {"following without pages stops", kind::kChannelFollowing, 1, kind::kNeverRetrieved},
      {"with versions of its own page", kind::kSeen, 0, 0},
      {"holding pages found", kind::kChannelWithPages, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.Clear();
    const int channel = AddChannel(subject, "CNN");
    auto item = doc.FindItem(channel);
    // Puts the Channel into the case's starting state in one step under the record's lock,
    // replacing what AddChannel chose.
    item->WithLock([&](ProfileValues& v) {
      v.Kind = c.kind;
      v.FollowLinks = c.follow_links;
      v.UpdateState = state::kIdle;
    });
    const bool changed = doc.EditProperties(channel, [&](CProfile& record, SheetMode) {
      record.SetName("Renamed");
      record.SetFollowLinks(1 - c.follow_links);
      record.SetLinkDepth(3);
      return true;
    });
    const ProfileValues v = item->Snapshot();
    // Holds for both outcomes: neither a conversion nor a refusal may leave the Channel marked as
    // busy or waiting.
    EXPECT_EQ(v.UpdateState, state::kIdle);
    if (c.kind_after) {
      EXPECT_TRUE(changed);
      EXPECT_EQ(v.Kind, c.kind_after);
      EXPECT_EQ(v.FollowLinks, 1 - c.follow_links);
      EXPECT_TRUE(ui.texts().empty());
    } else {
      // Refused as a whole, with the reason.
      EXPECT_FALSE(changed);
      EXPECT_EQ(v.Kind, c.kind);
      EXPECT_EQ(v.FollowLinks, c.follow_links);
      // The rename in the same sheet would be allowed by itself, but a refused edit must not be
      // applied in part.
      EXPECT_EQ(v.Name, "CNN");
      ASSERT_EQ(ui.texts().size(), 1u);
      EXPECT_NE(ui.texts()[0].find("cannot"), std::string::npos);
    }
  }
}

TEST_F(DocTest, MarkedItemsAreDeletedWithTheirDescendants) {
  int subject = AddSubject("News");
  int channel = AddChannel(subject, "CNN");
  int keep = AddChannel(subject, "BBC");
  auto versions = GiveVersions(channel, 2);
  // The mark is set on the Channel alone; its two versions must go because their parent does.
  doc.FindItem(channel)->SetDeleteAtExit(1);
  // Adding the items set the flag. Clearing it here makes the last check speak for
  // DeleteMarkedItems.
  doc.SetModified(false);
  doc.DeleteMarkedItems();
  EXPECT_EQ(doc.FindItem(channel), nullptr);
  EXPECT_EQ(doc.FindItem(versions[0]), nullptr);
  EXPECT_EQ(doc.FindItem(versions[1]), nullptr);
  EXPECT_NE(doc.FindItem(keep), nullptr);
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(DocTest, TableKeepsIdsOrderedAndReusesOnlyTheLast) {
  EXPECT_EQ(doc.NewItem(), 0);
  EXPECT_EQ(doc.NewItem(), 1);
  EXPECT_EQ(doc.NewItem(), 2);
  doc.RemoveItem(1);
  EXPECT_EQ(doc.FindItem(1), nullptr);
  // A new Id is one above the last in the table. Removing 1 from 0, 1, 2 leaves a gap that is not
  // filled, so 3 comes next; once 3 itself is removed, the last is 2 and 3 is handed out again.
  EXPECT_EQ(doc.NewItem(), 3);
  doc.RemoveItem(3);
  EXPECT_EQ(doc.NewItem(), 3);
  EXPECT_EQ(doc.FindItem(2)->GetId(), 2);
}

// The document's lookup of older versions answers what a walk of the table
// would: versions made by hand count once they are older versions, a
// removed record or one that stopped being an older version does not, and a
// loaded table is looked through afresh.
TEST_F(DocTest, OlderVersionsAreFoundAsTheTableHasThem) {
  const int subject = AddSubject("News");
  const int channel = AddChannel(subject, "CNN");
  const int other = AddChannel(subject, "BBC");
  // Collects the Ids in the order the lookup gives them, so the comparisons below check the order
  // as well.
  auto ids = [&](int parent) {
    std::vector<int> out;
    for (const auto& v : doc.OlderVersionsOf(parent)) out.push_back(v->GetId());
    return out;
  };
  // Asking before any version exists matters: an empty answer given now must not be kept once
  // GiveVersions has made some.
  EXPECT_TRUE(ids(channel).empty());
  auto versions = GiveVersions(channel, 3);
  auto others = GiveVersions(other, 1);
  EXPECT_EQ(ids(channel), versions);
  EXPECT_EQ(ids(other), others);
  EXPECT_TRUE(ids(subject).empty());  // Channels are not older versions

  doc.RemoveItem(versions[1]);
  // The record stays in the table under the same parent, so its kind alone decides whether it is
  // listed. Changing the kind back lists it again.
  doc.FindItem(versions[2])->SetKind(kind::kSeen);
  EXPECT_EQ(ids(channel), (std::vector<int>{versions[0]}));
  doc.FindItem(versions[2])->SetKind(kind::kOlderUnseen);
  EXPECT_EQ(ids(channel), (std::vector<int>{versions[0], versions[2]}));

  // The last Id is handed out again after its record went.
  doc.RemoveItem(others[0]);
  const int reused = doc.NewItem();
  EXPECT_EQ(reused, others[0]);
  // The new record has the Id of a former older version but is none itself, so nothing remembered
  // about that Id may bring it into the answer.
  EXPECT_TRUE(ids(other).empty());

  // Holds the record while the table adopted next leaves it out, so that the same object can be
  // put back afterwards.
  const auto kept = doc.FindItem(versions[0]);
  doc.AdoptLoaded({doc.FindItem(subject), doc.FindItem(channel), doc.FindItem(versions[2])});
  EXPECT_EQ(ids(channel), (std::vector<int>{versions[2]}));
  // Records out of Id order are listed in the order of the sorted table.
  doc.AdoptLoaded({doc.FindItem(versions[2]), doc.FindItem(channel), kept, doc.FindItem(subject)});
  EXPECT_EQ(ids(channel), (std::vector<int>{versions[0], versions[2]}));
  EXPECT_EQ(doc.ItemAt(0)->GetId(), subject);
  EXPECT_EQ(doc.FindItem(versions[0]), kept);
}

// Workers make older versions of their Channels (a record that looks like
// its Channel until it is filled in) and drop the oldest, while another
// thread looks them up: every answer is an older version of the Channel
// asked for, and in the end each Channel has exactly the ones its worker
// kept.
TEST(DocTable, OlderVersionsStayFoundWhileWorkersMakeThem) {
  test::ScriptedUi ui;
  test::RecordingSink sink;
  test::FakeClock clock;
  test::PlainSecretBox secrets;
  // The directory does not exist; this test works on the table in memory and neither opens nor
  // saves a profile.
  CWathDoc doc(ui, sink, clock, secrets, "/nonexistent/Cache/");
  constexpr int kWorkers = 4;
  constexpr int kRounds = 500;
  std::vector<int> channels;
  // The Channels are made before any thread starts, so their Ids are fixed and the vector is only
  // read from then on.
  for (int w = 0; w < kWorkers; ++w) {
    channels.push_back(doc.NewItem());
    doc.FindItem(channels.back())->SetKind(kind::kSeen);
  }
  std::atomic<bool> working{true};
  std::atomic<int> lookups{0};
  std::atomic<int> faults{0};
  std::vector<std::vector<int>> kept(kWorkers);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      const int channel = channels[w];
      for (int round = 0; round < kRounds; ++round) {
        const int id = doc.NewItem();
        auto record = doc.FindItem(id);
        if (!record) {
          ++faults;
          continue;
        }
        CopyProfileProperties(*doc.FindItem(channel), *record);
        // A lookup sees the record while it still looks like a Channel.
        for (const int passes = lookups.load(); lookups.load() == passes;)
          std::this_thread::yield();
        // Parent and kind change under one lock, so no lookup can meet a record that has one new
        // value and one old.
        record->WithLock([&](ProfileValues& v) {
          v.ParentId = channel;
          v.Kind = kind::kOlderSeen;
        });
        // Called after the record is filled in, so that what is announced is already an older
        // version of this Channel.
        doc.AddOlderVersion(channel, id);
        kept[w].push_back(id);
        // Keeps the five latest: from the sixth round on, each round adds one and removes the
        // front one, so additions and removals overlap between the threads.
        if (kept[w].size() > 5) {
          doc.RemoveItem(kept[w].front());
          kept[w].erase(kept[w].begin());
        }
      }
    });
  }
  std::thread reader([&] {
    while (working) {
      for (const int channel : channels)
        for (const auto& v : doc.OlderVersionsOf(channel))
          if (v->GetParentId() != channel || !kind::IsOlderVersion(v->GetKind())) ++faults;
      ++lookups;
    }
  });
  for (auto& worker : workers) worker.join();
  // Must wait until the workers have joined. Each of their rounds waits for the reader to finish a
  // pass, so a reader stopped earlier would leave them spinning for good.
  working = false;
  reader.join();
  EXPECT_EQ(faults.load(), 0);
  for (int w = 0; w < kWorkers; ++w) {
    std::vector<int> found;
    for (const auto& v : doc.OlderVersionsOf(channels[w])) found.push_back(v->GetId());
    // Each worker's Ids rise, as a new Id is above all those in the table, so its list is already
    // in the table's order and can be compared directly.
    EXPECT_EQ(found, kept[w]) << "worker " << w;
  }
}

// An ordinary Channel gets up to three characters and three hex digits. One that holds pages gets
// the bare three characters, so that its pages can add their own number: "CNN" leads to "CNN000".
// If "Lin" is in use, even as the start of "Lin000", it falls back to one character and two
// digits. "L01000" takes "L01" in the same way, so "L02" is the first free.
TEST(CacheLayout, ChannelDirectoryNames) {
  EXPECT_EQ(MakeChannelDir("CNN", kind::kNeverRetrieved, {"CNN000"}), "CNN001");
  EXPECT_EQ(MakeChannelDir("A", kind::kNeverRetrieved, {}), "A000");
  EXPECT_EQ(MakeChannelDir("!!", kind::kNeverRetrieved, {}), "000");
  EXPECT_EQ(MakeChannelDir("Links & more", kind::kChannelWithPages, {}), "Lin");
  EXPECT_EQ(MakeChannelDir("Links", kind::kChannelWithPages, {"Lin000"}), "L00");
  EXPECT_EQ(MakeChannelDir("Links", kind::kChannelWithPages, {"Lin", "L00", "L01000"}), "L02");
  EXPECT_EQ(MakePageDir("CNN", {"CNN", "CNN000"}), "CNN001");
  std::vector<std::string> all;
  for (int n = 0; n <= 0xfff; ++n) {
    char name[8];
    std::snprintf(name, sizeof name, "Abc%03x", n);
    all.push_back(name);
  }
  // All 4096 numbers of the prefix are taken, which is answered by an empty optional and not by a
  // longer name.
  EXPECT_EQ(MakeChannelDir("Abc", kind::kNeverRetrieved, all), std::nullopt);
}

// Names are numbered with lower-case hex digits only: "CNN00A" or "L0A" takes
// no number. The numbers of a prefix are kept in 64-bit words, so the cases
// cross a word's end and fill all 4096.
TEST(CacheLayout, NamesInUseKeepTheirNumbersAsTheyAreAdded) {
  // Of these names just the first two take a number of "CNN". "CN0002" is number 002 of the prefix
  // "CN0", so it does not count for "CN" below either.
  ChannelDirsInUse dirs({"CNN000", "CNN001", "CNN00A", "CNN", "CN0002", "xCNN003"});
  EXPECT_EQ(dirs.MakeNumbered("CNN news"), "CNN002");
  dirs.Add("CNN002");
  EXPECT_EQ(dirs.MakeNumbered("CNN"), "CNN003");
  for (unsigned n = 3; n < 0x80; ++n) {
    char name[8];
    std::snprintf(name, sizeof name, "CNN%03x", n);
    // Leaves 0x45, which is 69, as a gap: bit 5 of the second 64-bit word. After it is filled,
    // both words are full and the next free number is 0x80, the first bit of the third.
    if (n != 0x45) dirs.Add(name);
  }
  EXPECT_EQ(dirs.MakeNumbered("CNN"), "CNN045");
  dirs.Add("CNN045");
  EXPECT_EQ(dirs.MakeNumbered("CNN"), "CNN080");
  EXPECT_EQ(dirs.MakeNumbered("C.N"), "CN000");

  // "000" is a number with an empty prefix. "!!" has no usable character and so shares that
  // prefix, which makes its next number 001.
  ChannelDirsInUse full({"000"});
  for (unsigned n = 0; n <= 0xfff; ++n) {
    char name[8];
    std::snprintf(name, sizeof name, "Abc%03x", n);
    full.Add(name);
  }
  EXPECT_EQ(full.MakeNumbered("Abc"), std::nullopt);
  EXPECT_EQ(full.FirstFreeNumbered("Abd"), "Abd000");
  EXPECT_EQ(full.MakeNumbered("!!"), "001");

  std::vector<std::string> lent{"Lin", "L0A"};
  // Adds "L00x" to "L09x", which take L00 to L09 by their first three characters. The next number
  // is ten, written as lower-case "0a".
  for (unsigned n = 0; n < 10; ++n) lent.push_back("L0" + std::to_string(n) + "x");
  EXPECT_EQ(MakeChannelDir("Links", kind::kChannelWithPages, lent), "L0a");
}

TEST(CacheLayout, Extensions) {
  struct Case {
    const char* location;
    const char* source;
    const char* file;
  } cases[] = {
      {"http://a.test/", ".htm", ".htm"},         {"http://a.test/page.html", ".htm", ".htm"},
      {"http://a.test/file.TXT", ".txt", ".htm"}, {"http://a.test/x.tex", ".tex", ".htm"},
      {"http://a.test/pic.gif", ".gif", ".gif"},  {"http://a.test/pic.JPG", ".jpg", ".jpg"},
      {"http://a.test/cgi.pl", ".htm", ".htm"},   {"nodot", ".htm", ".htm"},
  };
  for (const auto& c : cases) {
    // An extension is lowered and kept if it is a known one; otherwise the page counts as ".htm".
    // Text and TeX sources are stored as ".htm", while pictures keep their own extension.
    EXPECT_EQ(SourceExtOf(c.location), c.source) << c.location;
    EXPECT_EQ(FileExtOf(SourceExtOf(c.location)), c.file) << c.location;
  }
  EXPECT_EQ(VersionTagOf(7), "07");
  EXPECT_EQ(VersionTagOf(12), "12");
  // A tag has exactly two digits, so 99 is the highest version number and a one-digit string is no
  // tag, answered by -1.
  EXPECT_THROW(VersionTagOf(100), std::out_of_range);
  EXPECT_EQ(VersionNumberOf("07"), 7);
  EXPECT_EQ(VersionNumberOf("7"), -1);
  EXPECT_EQ(RetrievalFilePath("/w/", 0, ".htm"), "/w/web0.htm");
  EXPECT_EQ(PreparationFilePath("/w/", 3, ".gif"), "/w/tmp3.gif");
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// Stands in for the scheduler and notes what the document asks of it: the Ids to catch up, in call
// order, and how often the other hooks are called.
class RecordingScheduler : public SchedulerHooks {
 public:
  void CatchUpDaily(CProfile& item) override { caught_up.push_back(item.GetId()); }
  void PeriodicStep() override { ++steps; }
  void NoteUpdatesActive() override { ++updates_active; }
  void NoteStartupHidden() override { ++startup_hidden; }
  std::vector<int> caught_up;
  int steps = 0, updates_active = 0, startup_hidden = 0;
};

TEST(DocLoad, LoadPassPreparesEveryRecord) {
  test::Sandbox sandbox;
  test::ScriptedUi ui;
  test::RecordingSink sink;
  test::FakeClock clock;
  test::PlainSecretBox secrets;
  CWathDoc doc(ui, sink, clock, secrets, sandbox.dir());
  RecordingScheduler scheduler;
  // Has to be attached before the load pass, which reports to the scheduler as it goes.
  doc.AttachScheduler(&scheduler);
  // Makes a record with values that the pass must reset. A negative parent makes the record its
  // own parent, as a Subject is.
  auto make = [&](int parent, int kind, int visible, int startup) {
    int id = doc.NewItem();
    auto r = doc.FindItem(id);
    r->SetParentId(parent < 0 ? id : parent);
    r->SetKind(kind);
    r->SetVisible(visible);
    r->SetUpdateOnStartup(startup);
    r->SetUpdateState(state::kUpdating);  // as a crashed run may have left it
    // Has bits set above the low seven; after the pass 0x7F is left.
    r->SetNotifyPending(0x1FF);
    r->SetDeleteAtExit(1);
    r->SetScheduleMark(5);
    r->SetRecordVersion("t.3.1");
    return id;
  };
  int subject = make(-1, kind::kSubject, 1, 1);
  int channel = make(subject, kind::kSeen, 1, 1);
  int hidden = make(subject, kind::kSeen, 0, 1);
  // Visible itself, but below a hidden item, and not set to update on start-up.
  int below_hidden = make(hidden, kind::kUnseen, 1, 0);
  doc.LoadPass();

  EXPECT_EQ(doc.FindItem(subject)->GetUpdateState(), state::kIdle);  // Subjects are not updated
  EXPECT_EQ(doc.FindItem(channel)->GetUpdateState(), state::kWaiting);
  EXPECT_EQ(doc.FindItem(hidden)->GetUpdateState(), state::kWaiting);
  EXPECT_EQ(doc.FindItem(below_hidden)->GetUpdateState(), state::kIdle);
  // Two Channels are waiting, yet the scheduler is told once.
  EXPECT_EQ(scheduler.updates_active, 1);
  EXPECT_EQ(scheduler.startup_hidden, 1);
  // The Subject is left out, while hidden items and those without a start-up update are caught up
  // too, in table order.
  EXPECT_EQ(scheduler.caught_up, (std::vector<int>{channel, hidden, below_hidden}));
  EXPECT_EQ(scheduler.steps, 1);
  for (const auto& item : doc.Items()) {
    auto v = item->Snapshot();
    EXPECT_EQ(v.NotifyPending, 0x7F);
    EXPECT_EQ(v.DeleteAtExit, 0);
    EXPECT_EQ(v.ScheduleMark, 0);
    EXPECT_EQ(v.RecordVersion, "t.3.1");
  }
  std::vector<int> inserted;
  for (const auto& m : sink.All<MsgInsertItem>()) inserted.push_back(m.id);
  // An item is shown only if it and its parent are visible, so the last record is missing here
  // although its own flag is set.
  EXPECT_EQ(inserted, (std::vector<int>{subject, channel}));
}

TEST(DocLoad, OpenProfileCreatesSavesAndReportsFileErrors) {
  test::Sandbox sandbox;
  test::ScriptedUi ui;
  test::RecordingSink sink;
  test::FakeClock clock;
  test::PlainSecretBox secrets;
  {
    // None of these nested directories exists yet; opening the profile has to create them all.
    CWathDoc doc(ui, sink, clock, secrets, sandbox.dir() + "deep/er/Cache/");
    ASSERT_TRUE(doc.OpenProfile());
    EXPECT_EQ(doc.ItemCount(), 0u);
    EXPECT_TRUE(std::filesystem::exists(doc.ProfilePath()));
    EXPECT_TRUE(std::filesystem::exists(doc.BackupPath()));
    // An empty profile is not rewritten until something changes.
    EXPECT_TRUE(doc.SaveProfile());
    EXPECT_EQ(test::ReadFile(doc.ProfilePath()), "");
    int id = doc.NewItem();
    doc.FindItem(id)->SetName("kept");
    // A save without this flag writes nothing, as the check above shows, so the new record would
    // not reach the file.
    doc.SetModified();
    EXPECT_TRUE(doc.SaveProfile());
    EXPECT_FALSE(doc.IsModified());
  }
  {
    // A second document on the same directory shows that the record came back from the file and
    // not from memory.
    CWathDoc doc(ui, sink, clock, secrets, sandbox.dir() + "deep/er/Cache/");
    ASSERT_TRUE(doc.OpenProfile());
    ASSERT_EQ(doc.ItemCount(), 1u);
    EXPECT_EQ(doc.ItemAt(0)->GetName(), "kept");
  }
  EXPECT_TRUE(ui.texts().empty());
  // A cache directory that is a file cannot hold the profile.
  test::WriteFile(sandbox / "plainfile", "x");
  CWathDoc broken(ui, sink, clock, secrets, sandbox.dir() + "plainfile/");
  EXPECT_FALSE(broken.OpenProfile());
  EXPECT_EQ(ui.texts(), std::vector<std::string>{"Invalid Path"});
}

TEST(DocLoad, AProfileOutOfIdOrderIsSortedOnLoad) {
  test::Sandbox sandbox;
  test::ScriptedUi ui;
  test::RecordingSink sink;
  test::FakeClock clock;
  test::PlainSecretBox secrets;
  // A file in Id order stays as it is; one out of order (a foreign or
  // damaged file) is put in order, so the halving search finds every record.
  for (const std::vector<int>& ids : {std::vector<int>{0, 1, 5}, std::vector<int>{5, 0, 1}}) {
    std::vector<std::shared_ptr<CProfile>> records;
    for (int id : ids) {
      records.push_back(std::make_shared<CProfile>(id));
      // Own parent and Subject kind make each record a complete top-level item, so the order of
      // Ids is all that differs between the two files.
      records.back()->SetParentId(id);
      records.back()->SetKind(kind::kSubject);
    }
    std::filesystem::create_directories(sandbox.dir() + "Cache/");
    test::WriteFile(sandbox / "Cache/Marrowv.prf", WriteProfile(records, secrets));
    CWathDoc doc(ui, sink, clock, secrets, sandbox.dir() + "Cache/");
    ASSERT_TRUE(doc.OpenProfile());
    ASSERT_EQ(doc.ItemCount(), 3u);
    EXPECT_EQ(doc.ItemAt(0)->GetId(), 0);
    EXPECT_EQ(doc.ItemAt(2)->GetId(), 5);
    for (int id : ids) EXPECT_TRUE(doc.FindItem(id)) << id;
    // The next Id is taken from the last record. Left in the order 5, 0, 1, the table would give 2
    // and could later reach 5 a second time.
    EXPECT_EQ(doc.NewItem(), 6);
  }
  EXPECT_TRUE(ui.texts().empty());
}

// Workers add followed pages and older versions while the front end adds,
// imports and deletes: every record keeps its own Id from the moment it is
// in the table, the table stays ordered, and no Id is handed out twice.
TEST(DocTable, StaysOrderedWhileThreadsAddAndRemoveItems) {
  test::ScriptedUi ui;
  test::RecordingSink sink;
  test::FakeClock clock;
  test::PlainSecretBox secrets;
  CWathDoc doc(ui, sink, clock, secrets, "/nonexistent/Cache/");
  // Stays in the table throughout, as the common source that every writer copies from.
  const int source_id = doc.NewItem();
  doc.FindItem(source_id)->SetName("source");

  constexpr int kWriters = 4;
  constexpr int kRounds = 2000;
  std::atomic<bool> writing{true};
  std::atomic<int> faults{0};
  std::atomic<std::size_t> kept{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      std::vector<std::pair<int, std::shared_ptr<CProfile>>> mine;
      for (int round = 0; round < kRounds; ++round) {
        const int id = doc.NewItem();
        auto record = doc.FindItem(id);
        if (!record) {
          ++faults;
          continue;
        }
        CopyProfileProperties(*doc.FindItem(source_id), *record);
        // Copying the properties must not bring the source's Id along. The lookup must still give
        // this same record, since no other thread removes it.
        if (record->GetId() != id || doc.FindItem(id) != record) ++faults;
        mine.emplace_back(id, record);
        // Removes this writer's earliest record in every third round, shifted by w so that the
        // writers do not all remove in the same round. The list cannot be empty here, as a record
        // was just added.
        if ((round + w) % 3 == 0) {
          doc.RemoveItem(mine.front().first);
          mine.erase(mine.begin());
        }
      }
      // Whatever the other writers did, each record this one kept must still be found under its Id
      // as the same object.
      for (const auto& [id, record] : mine)
        if (doc.FindItem(id) != record) ++faults;
      kept += mine.size();
    });
  }
  std::thread reader([&] {
    while (writing) {
      const auto items = doc.Items();
      // Strictly rising Ids prove both the order and that no Id occurs twice in the copy of the
      // table taken above.
      for (std::size_t i = 1; i < items.size(); ++i)
        if (items[i - 1]->GetId() >= items[i]->GetId()) ++faults;
    }
  });
  for (auto& writer : writers) writer.join();
  writing = false;
  reader.join();
  EXPECT_EQ(faults.load(), 0);
  // The extra one is the source record. The sum is final because each writer adds its count before
  // it ends and all have been joined.
  EXPECT_EQ(doc.ItemCount(), 1u + kept);
}

}  // namespace
}  // namespace tl
