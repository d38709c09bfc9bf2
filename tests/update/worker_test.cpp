// The update worker against scripted HTTP results: retrieval, the
// up-to-date check, version rotation, failures, stops, moves and logins.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "update/update_worker_pool.h"
#include "worker_fixture.h"

namespace tl {
namespace {

using test::Header;
using test::Page;
using test::ReadFile;
using test::WriteFile;
using Reply = test::ScriptedFetcher::Reply;

// Tests the update worker with scripted HTTP results, from the first retrieval through version
// rotation, failures, stops, moves and logins to the thread pool. A test scripts replies by
// location, calls Update, which runs the worker on the test thread, and then Done, which takes the
// posted messages and applies them to the tree model. Replies are served in order and the last one
// repeats, so a later OnGet or OnHead replaces it once it has been served. FirstVersion and
// GiveOlder build the state that rotation needs, in that order, because the older records are
// copied from the Channel.
constexpr const char* kMonday = "Mon, 16 Jun 1997 07:00:00 GMT";
constexpr const char* kTuesday = "Tue, 17 Jun 1997 07:00:00 GMT";

// A page of `blocks` paragraphs: pages of different sizes differ by far more
// than the change threshold.
std::string Body(const std::string& word, int blocks) {
  std::string body;
  for (int i = 0; i < blocks; ++i)
    body += "<p>" + word + " paragraph " + std::to_string(i) + "</p>\n";
  return body;
}

class WorkerTest : public test::WorkerFixture {
 protected:
  // A first retrieval, so that the Channel has a real current version.
  void FirstVersion(const std::string& body = "first words of the page") {
    // Leaves the Channel unseen with Monday's header as its stamp, so a later HEAD with Monday's
    // header means unchanged and one with Tuesday's means changed.
    fetcher.OnGet(kLocation, {Header(kMonday), Page("T", body)});
    Update(c);
    Done();
  }
  // Gives the Channel `count` older versions with records and files.
  void GiveOlder(int count) {
    // Tag 1 is the newest older version and the highest tag the oldest.
    for (int n = 1; n <= count; ++n) {
      auto v = NewRecord();
      // The Id is kept aside and written again after the copy, so the record has its own Id
      // whatever the copy brings over from the Channel.
      const int id = v->GetId();
      CopyProfileProperties(*Item(c), *v);
      v->WithLock([&](ProfileValues& r) {
        r.Id = id;
        r.ParentId = c;
        r.Kind = kind::kOlderSeen;
        r.VersionTag = VersionTagOf(n);
        // A higher tag gets an earlier day: version 1 is from 11 June 1997 and version 5 from 7
        // June. The name is built from this time, so it must be set first.
        r.LastChangeTime = static_cast<int>(test::LocalTime(1997, 6, 12 - n, 10, 30));
        r.Name = OlderVersionName(n, r.LastChangeTime);
      });
      // The file's text names the tag it started with, which lets a test see where each file went
      // after a rotation.
      WriteFile(Version(c, n), "version " + std::to_string(n));
    }
    // The worker's idea of the oldest version; it has to agree with the records and files made
    // above.
    Item(c)->SetLastVersionTag(VersionTagOf(count));
    Item(c)->SetKind(kind::kSeen);
  }
};

TEST_F(WorkerTest, FirstRetrievalStoresVersionZeroSilently) {
  // Set so that NotifyPending staying 0 below means something: a first retrieval does not notify
  // even when the Channel asks for it.
  Item(c)->SetNotifyOnScreen(1);
  ShowAll();
  fetcher.OnGet(kLocation, {Header(kMonday), Page("News", "hello world")});
  Update(c);
  const auto done = Done();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_FALSE(done[0].failed);
  EXPECT_EQ(done[0].slot, 0);
  const ProfileValues v = Item(c)->Snapshot();
  EXPECT_EQ(v.Kind, kind::kUnseen);
  EXPECT_EQ(v.UpdateState, state::kIdle);
  EXPECT_EQ(v.NotifyPending, 0);
  EXPECT_EQ(v.LastChangeTime, clock.Now());
  EXPECT_EQ(v.LastMonitoredTime, clock.Now());
  EXPECT_EQ(v.CheckStamp, Header(kMonday));
  EXPECT_EQ(v.SuccessCount, 1);
  EXPECT_EQ(v.PagesRetrieved, 1);
  EXPECT_EQ(v.RelevantCount, 1);
  EXPECT_EQ(v.LinksFollowed, 1);
  EXPECT_NE(ReadFile(Version(c, 0)).find("hello world"), std::string::npos);
  // The scratch files carry the slot number, here 0, and neither may outlive the update.
  EXPECT_FALSE(Exists(work_dir + "web0.htm"));
  EXPECT_FALSE(Exists(work_dir + "tmp0.htm"));
  // A Channel without a stored version has nothing to compare, so no HEAD comes before the GET.
  EXPECT_EQ(fetcher.calls(), std::vector<std::string>{std::string("GET ") + kLocation});
  EXPECT_EQ(Item(s)->GetUnseenChildren(), 1);
  EXPECT_EQ(ImageOf(s), 28);
  EXPECT_EQ(ImageOf(c), 7);
  EXPECT_TRUE(Older(c).empty());
}

TEST_F(WorkerTest, UnchangedPageIsNotRetrieved) {
  FirstVersion();
  fetcher.OnHead(kLocation, {Header(kMonday), ""});
  // Moves the clock on by an hour, so that the monitored time checked below can come from this
  // update alone.
  clock.Advance(3600);
  Update(c);
  Done();
  EXPECT_EQ(fetcher.calls().back(), std::string("HEAD ") + kLocation);
  // One GET from the first version and one HEAD from this update.
  EXPECT_EQ(fetcher.calls().size(), 2u);
  EXPECT_EQ(Item(c)->GetSuccessCount(), 2);
  EXPECT_EQ(Item(c)->GetLastMonitoredTime(), clock.Now());
  EXPECT_EQ(Item(c)->GetPagesRetrieved(), 1);  // run figures are the scheduler's to reset
}

TEST_F(WorkerTest, PageWithoutLastModifiedIsRetrievedEveryTime) {
  // The headers are the same each time, but without a Last-Modified they do not prove that the
  // page is unchanged, so the body has to be retrieved and compared.
  fetcher.OnGet(kLocation, {Header(), Page("T", "same")});
  fetcher.OnHead(kLocation, {Header(), ""});
  Update(c);
  Update(c);
  Update(c);
  Done();
  const auto calls = fetcher.calls();
  // Three updates make three GETs and two HEADs, because the first has no version to check
  // against.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("GET ") + kLocation), 3);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("HEAD ") + kLocation), 2);
  EXPECT_TRUE(Older(c).empty());  // the same page is no change
  EXPECT_EQ(Item(c)->GetSuccessCount(), 3);
}

TEST_F(WorkerTest, ChangedPageRotatesFiveKeptVersions) {
  FirstVersion();
  GiveOlder(5);
  ShowAll();
  // The map holds pointers to the records, not copies, so a record that the rotation drops stays
  // readable here. Their tags change with the rotation, while the keys of this map keep the old
  // ones.
  const auto before = Older(c);
  const int oldest = before.at("05")->GetId();
  fetcher.OnHead(kLocation, {Header(kTuesday), ""});
  fetcher.OnGet(kLocation, {Header(kTuesday), Page("T", "completely different text now")});
  // Read before the update changes it: this time belongs to the version that becomes "01" and has
  // to appear in that record's name.
  const std::time_t first_change = Item(c)->GetLastChangeTime();
  // A day later, so that the new version's change time differs from the first one's.
  clock.Advance(86400);
  Update(c);
  Done();

  const auto after = Older(c);
  // The dropped record's Id was the last one, so the new "01" takes it over.
  EXPECT_EQ(after.at("01")->GetId(), oldest);
  EXPECT_EQ(model.Entry(oldest)->label, after.at("01")->GetName());
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(Item(c)->GetLastVersionTag(), "05");
  // Records and files move up together: for n = 2 the record that was "01" is now "02", and its
  // file, now number 2, still reads "version 1".
  for (int n = 2; n <= 5; ++n) {
    const auto& record = after.at(VersionTagOf(n));
    EXPECT_EQ(record->GetId(), before.at(VersionTagOf(n - 1))->GetId());
    EXPECT_EQ(ReadFile(Version(c, n)), "version " + std::to_string(n - 1));
    EXPECT_EQ(model.Entry(record->GetId())->label, record->GetName());
  }
  // GiveOlder dated version 1 on day 12 - 1 = 11, and the move to "02" changes the number in the
  // name but not the date.
  EXPECT_EQ(after.at("02")->GetName(), "02 - [1997/06/11 - 10:30 AM]");
  const auto& newest = after.at("01");
  EXPECT_EQ(newest->GetKind(), kind::kOlderSeen);  // the seen current became "01"
  EXPECT_EQ(newest->GetName(), OlderVersionName(1, static_cast<int>(first_change)));
  // The newest older version must come first among the Channel's children, ahead of the ones moved
  // up.
  EXPECT_EQ(doc.tree_order().Children(c).front(), newest->GetId());
  EXPECT_NE(ReadFile(Version(c, 1)).find("first words"), std::string::npos);
  EXPECT_NE(ReadFile(Version(c, 0)).find("completely different"), std::string::npos);
  EXPECT_EQ(Item(c)->GetKind(), kind::kUnseen);
  EXPECT_EQ(Item(c)->GetLastChangeTime(), clock.Now());
  EXPECT_EQ(Item(c)->GetCheckStamp(), Header(kTuesday));
  EXPECT_EQ(Item(s)->GetUnseenChildren(), 2);  // the older "01" and the new current
}

TEST_F(WorkerTest, KeepVersionsZeroAndLowered) {
  FirstVersion();
  Item(c)->SetKeepVersions(0);
  Item(c)->SetKind(kind::kSeen);
  // Reset by hand together with the kind, so that the 1 expected below comes from this update.
  Item(s)->SetUnseenChildren(0);
  fetcher.OnHead(kLocation, {Header(kTuesday), ""});
  fetcher.OnGet(kLocation, {Header(kTuesday), Page("T", Body("another", 3))});
  Update(c);
  Done();
  EXPECT_TRUE(Older(c).empty());
  EXPECT_NE(ReadFile(Version(c, 0)).find("another paragraph"), std::string::npos);
  EXPECT_EQ(Item(c)->GetKind(), kind::kUnseen);
  EXPECT_EQ(Item(s)->GetUnseenChildren(), 1);
  // Changed again while still unseen: one unseen item, counted once.
  fetcher.OnGet(kLocation, {Header(kTuesday), Page("T", Body("third", 6))});
  // The stored stamp already has Tuesday's header, which the HEAD reply still gives. Emptying it
  // makes the check find a difference, so that the page is retrieved.
  Item(c)->SetCheckStamp("");
  Update(c);
  Done();
  EXPECT_EQ(Item(s)->GetUnseenChildren(), 1);

  // Lowered below the number stored: nothing goes, one more is added.
  GiveOlder(3);
  // Three versions are stored and two are to be kept. The rotation adds the replaced current
  // version as "01" and moves the rest up, so "03" becomes "04" with its file.
  Item(c)->SetKeepVersions(2);
  fetcher.OnGet(kLocation, {Header(kTuesday), Page("T", Body("fourth", 12))});
  Item(c)->SetCheckStamp("");
  Update(c);
  Done();
  EXPECT_EQ(Older(c).size(), 4u);
  EXPECT_EQ(Item(c)->GetLastVersionTag(), "04");
  EXPECT_EQ(ReadFile(Version(c, 4)), "version 3");
}

TEST_F(WorkerTest, LostCurrentFileIsStoredAfresh) {
  FirstVersion();
  // The record still says that a version is stored, but there is no file to compare with or to
  // move to "01", so no older version may appear.
  std::filesystem::remove(Version(c, 0));
  fetcher.OnHead(kLocation, {Header(kTuesday), ""});
  fetcher.OnGet(kLocation, {Header(kTuesday), Page("T", Body("again", 4))});
  Update(c);
  Done();
  EXPECT_NE(ReadFile(Version(c, 0)).find("again paragraph"), std::string::npos);
  EXPECT_TRUE(Older(c).empty());
  EXPECT_EQ(Item(c)->GetCheckStamp(), Header(kTuesday));
}

// A version that cannot be stored fails the update with the reason, and
// every record still names the file that holds its version: the moves made
// are undone, only an oldest version that was dropped already stays gone.
TEST_F(WorkerTest, AFileThatCannotMoveOrGoFailsTheUpdateAndKeepsRecordsAndFilesInStep) {
  struct Case {
    const char* what;
    int keep;         // KeepVersions; three older versions are stored
    int refused_tag;  // the version file that cannot be replaced or removed
    int last_after;   // the oldest tag left
    int error;        // EACCES for a move, EROFS for a removal
  };
  // Example for the sixth row: three versions with KeepVersions 3. File 3 is dropped, 2 becomes 3
  // and 1 becomes 2, then the move of 00 to 01 is refused. Undoing the moves gives 1 and 2 again,
  // but 3 is gone, so the oldest tag left is 2. In the rows with KeepVersions 5 nothing is
  // dropped, and all three stay.
  const Case cases[] = {
      {"the newest older file cannot move", 5, 2, 3, EACCES},
      {"the current file cannot become 01", 5, 1, 3, EACCES},
      {"the new version cannot become 00", 5, 0, 3, EACCES},
      {"the stale file above the oldest cannot go", 5, 4, 3, EROFS},
      {"the oldest file cannot go", 3, 3, 3, EROFS},
      {"after the oldest went, a file cannot move", 3, 1, 2, EACCES},
      {"nothing is kept and 00 cannot be replaced", 0, 0, 0, EACCES},
  };
  FirstVersion();
  test::FailingFiles files;
  // The worker does its moves and removals through env.files, which is how the refusals reach it.
  env.files = &files;
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    // Each row starts from the same state. Older returns a new map, so taking items out of the
    // document does not disturb the loop; the posted message lets the tree model drop them too at
    // the next Done.
    for (const auto& [tag, record] : Older(c)) {
      queue.Post(MsgRemoveItem{record->GetId()});
      doc.RemoveItem(record->GetId());
    }
    // Clears what the last row left; removing a file that does not exist is no error here.
    for (int n = 1; n <= 5; ++n) std::filesystem::remove(Version(c, n));
    WriteFile(Version(c, 0), Page("T", "first words of the page"));
    // Stands for no older versions. GiveOlder sets it to "03", and in the row that keeps nothing
    // it stays "00".
    Item(c)->SetLastVersionTag("00");
    if (each.keep > 0) GiveOlder(3);
    // GiveOlder does this too, but it is not called when nothing is kept.
    Item(c)->SetKind(kind::kSeen);
    Item(c)->SetKeepVersions(each.keep);
    Item(c)->SetCheckStamp(Header(kMonday));
    // A refusal is used up by the first failure, so undoing the moves may use the same path again:
    // after 00 could not become 01, the file at 02 can go back to 01.
    files.refused = {Version(c, each.refused_tag)};
    fetcher.OnHead(kLocation, {Header(kTuesday), ""});
    fetcher.OnGet(kLocation, {Header(kTuesday), Page("T", Body("changed", 5))});
    Update(c);
    const auto done = Done();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].failed);

    const ProfileValues v = Item(c)->Snapshot();
    // The reason is the errno text of the refused operation, so EACCES and EROFS give different
    // errors.
    EXPECT_EQ(v.LastError, std::string("*** Error - The new version cannot be stored: ") +
                               std::strerror(each.error));
    EXPECT_EQ(v.Kind, kind::kSeen);
    EXPECT_EQ(v.CheckStamp, Header(kMonday));  // the next update tries again
    EXPECT_EQ(v.LastVersionTag, VersionTagOf(each.last_after));
    EXPECT_NE(ReadFile(Version(c, 0)).find("first words"), std::string::npos);
    const auto older = Older(c);
    EXPECT_EQ(older.size(), static_cast<std::size_t>(each.last_after));
    // The tag without its leading zero matches the text GiveOlder wrote: the record "02" must
    // point to a file that reads "version 2".
    for (const auto& [tag, record] : older)
      EXPECT_EQ(ReadFile(Version(c, VersionNumberOf(tag))), "version " + tag.substr(1));
    // The number above the oldest must be free again; in the row with tag 2 left, this is file 3.
    EXPECT_FALSE(Exists(Version(c, each.last_after + 1)));
    EXPECT_TRUE(std::filesystem::is_empty(work_dir));  // no scratch file left
  }
}

TEST_F(WorkerTest, RetriesZeroMakesNoRequest) {
  // With no attempts allowed the worker asks for nothing and finds no error either, so the update
  // ends as a success without a version.
  env.retries = 0;
  Update(c);
  const auto done = Done();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_FALSE(done[0].failed);
  EXPECT_TRUE(fetcher.calls().empty());
  EXPECT_EQ(Item(c)->GetKind(), kind::kNeverRetrieved);
  EXPECT_EQ(Item(c)->GetSuccessCount(), 1);
}

TEST_F(WorkerTest, FailuresAndTheWarning) {
  // A four-star result is not repeated and is stored with three stars.
  // The part of a page a failed transfer left behind goes.
  fetcher.OnGet(kLocation, {"**** Error - HTTP/1.0 500 Server Error", "partial <ht"});
  Update(c);
  EXPECT_FALSE(Exists(work_dir + "web0.htm"));
  auto done = Done();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_TRUE(done[0].failed);
  EXPECT_EQ(fetcher.calls().size(), 1u);
  ProfileValues v = Item(c)->Snapshot();
  EXPECT_EQ(v.LastError, "*** Error - HTTP/1.0 500 Server Error");
  EXPECT_EQ(v.FailureCount, 1);
  EXPECT_EQ(v.ConsecutiveFailures, 1);
  EXPECT_EQ(v.FailureSinceChange, 1);
  EXPECT_EQ(v.IncorrectLinks, 1);
  EXPECT_EQ(v.NotifyPending, 0);

  // A retryable error takes every attempt; with WarningCount reached the
  // on-screen bit is set even without NotifyOnScreen, e-mail when enabled.
  env.warning_count = 2;
  Item(c)->SetNotifyEmail(1);
  // Nothing is scripted for this address, so the fetcher answers each request with its connection
  // error.
  Item(c)->SetLocation("http://www.site.test/other");
  Update(c);
  Done();
  // One call from the update before plus three attempts, the value of env.retries.
  EXPECT_EQ(fetcher.calls().size(), 4u);
  v = Item(c)->Snapshot();
  EXPECT_EQ(v.ConsecutiveFailures, 2);
  EXPECT_EQ(v.LastError,
            "*** Error - Could not Complete Connection to Retrieve Selected Information");
  // Both bits together: 0x1 for the screen and 0x2 for e-mail.
  EXPECT_EQ(v.NotifyPending, 0x3);
}

TEST_F(WorkerTest, WarningCountZeroRaisesTheBitOnEveryUpdate) {
  FirstVersion();
  env.warning_count = 0;
  fetcher.OnHead(kLocation, {Header(kMonday), ""});
  // The unchanged page makes this a success with no failures in a row, but 0 failures already
  // reach a WarningCount of 0.
  Update(c);
  Done();
  EXPECT_EQ(Item(c)->GetNotifyPending(), 0x1);
}

TEST_F(WorkerTest, StopDuringTheCheckOrTheRetrieval) {
  FirstVersion();
  const ProfileValues before = Item(c)->Snapshot();
  // Runs inside the request, after the worker has begun it, so the stop arrives in the middle of
  // the transfer.
  auto stop = [this] { Item(c)->SetUpdateState(state::kStopRequested); };
  fetcher.OnHead(kLocation, {"*** Operation Interrupted by User", "", stop});
  Update(c);
  auto done = Done();
  ASSERT_EQ(done.size(), 1u);
  // A stopped update is reported as failed to the scheduler, while the item's own counts and times
  // stay as they were.
  EXPECT_TRUE(done[0].failed);
  ProfileValues v = Item(c)->Snapshot();
  EXPECT_EQ(v.UpdateState, state::kIdle);
  EXPECT_EQ(v.SuccessCount, before.SuccessCount);
  EXPECT_EQ(v.FailureCount, before.FailureCount);
  EXPECT_EQ(v.LastMonitoredTime, before.LastMonitoredTime);

  // Tuesday's header gets the worker past the check, so that this time the stop arrives during the
  // GET.
  fetcher.OnHead(kLocation, {Header(kTuesday), ""});
  fetcher.OnGet(kLocation, {"*** Operation Interrupted by User", "partial <ht", stop});
  Update(c);
  done = Done();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_TRUE(done[0].failed);
  v = Item(c)->Snapshot();
  EXPECT_EQ(v.UpdateState, state::kIdle);
  EXPECT_EQ(v.SuccessCount, before.SuccessCount);
  EXPECT_EQ(v.LastError, "");
  EXPECT_FALSE(Exists(work_dir + "web0.htm"));
  EXPECT_FALSE(Exists(work_dir + "tmp0.htm"));
  EXPECT_TRUE(Older(c).empty());
}

TEST_F(WorkerTest, MoveChangesTheLocationEvenWhenSkipped) {
  const std::string moved = "http://www.site.test/news/new.htm";
  // The worker follows the move within the same update: one GET for the old address and one for
  // the new, two calls in all.
  fetcher.OnGet(kLocation, {"*** Reference - " + moved, ""});
  fetcher.OnGet(moved, {Header(), Page("T", "moved here")});
  Update(c);
  Done();
  EXPECT_EQ(Item(c)->GetLocation(), moved);
  EXPECT_EQ(Item(c)->GetKind(), kind::kUnseen);
  EXPECT_EQ(fetcher.calls().size(), 2u);

  // Moved to another site while following links without external ones: the
  // location changes, nothing is retrieved, the update counts as a success.
  const int links = Channel(s, "links", kind::kChannelFollowing);
  Item(links)->WithLock([&](ProfileValues& v) {
    v.FollowLinks = 1;
    v.Location = "http://www.site.test/a.htm";
  });
  fetcher.OnGet("http://www.site.test/a.htm", {"*** Reference - http://elsewhere.test/b.htm", ""});
  Update(links);
  Done();
  EXPECT_EQ(Item(links)->GetLocation(), "http://elsewhere.test/b.htm");
  // Two calls from the first part and one for a.htm; a fourth would mean that the other site was
  // visited.
  EXPECT_EQ(fetcher.calls().size(), 3u);
  EXPECT_EQ(Item(links)->GetFailureCount(), 0);

  // A chain of moves that never ends is a failure, not a hang.
  const int loop = Channel(s, "loop", kind::kNeverRetrieved);
  Item(loop)->SetLocation("http://www.site.test/x");
  // Each address has a single reply, which repeats, so x leads to y and y to x for as long as the
  // worker follows.
  fetcher.OnGet("http://www.site.test/x", {"*** Reference - http://www.site.test/y", ""});
  fetcher.OnGet("http://www.site.test/y", {"*** Reference - http://www.site.test/x", ""});
  Update(loop);
  Done();
  EXPECT_EQ(Item(loop)->GetLastError(), "*** Error - Channel has been moved.");
}

TEST_F(WorkerTest, SlotsUseTheirOwnScratchFiles) {
  const int other = Channel(s, "other", kind::kNeverRetrieved);
  Item(other)->SetLocation("http://www.site.test/other.htm");
  fetcher.OnGet(kLocation, {Header(), Page("T", "one")});
  fetcher.OnGet("http://www.site.test/other.htm", {Header(), Page("T", "two")});
  Update(c, 0);
  Update(other, 1);
  const auto done = Done();
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[1].slot, 1);
  // The number in the file name is the slot, so two workers at the same time do not write to one
  // file.
  EXPECT_EQ(fetcher.files(), (std::vector<std::string>{"web0.htm", "web1.htm"}));
  EXPECT_NE(ReadFile(Version(other, 0)).find("two"), std::string::npos);
}

TEST_F(WorkerTest, LoginRule) {
  const std::string refused = "*** UserID and Password required for this Channel - HTTP/1.0 401";
  // Two replies are queued, but the first update takes just the refusal, because without a prompt
  // or a user id there is no second try.
  fetcher.OnGet(kLocation, {refused, ""});
  fetcher.OnGet(kLocation, {Header(), Page("T", "members only")});
  // Neither prompting nor a user id: no dialog, the update fails.
  Update(c);
  Done();
  EXPECT_TRUE(ui.logins().empty());
  EXPECT_EQ(Item(c)->GetLastError(), refused);

  // Prompting: the dialog is shown; OK stores the answer and repeats.
  Item(c)->SetPromptForLogin(1);
  fetcher.OnGet("http://www.site.test/members.htm", {refused, ""});
  fetcher.OnGet("http://www.site.test/members.htm", {Header(), Page("T", "members only")});
  // A fresh address with its own refusal first. At the old one the unused page would be served at
  // once and no dialog would be needed.
  Item(c)->SetLocation("http://www.site.test/members.htm");
  ui.QueueLogin(LoginAnswer{"joe", "secret"});
  Update(c);
  Done();
  ASSERT_EQ(ui.logins().size(), 1u);
  EXPECT_EQ(ui.logins()[0].name, "chan");
  // The dialog is given the Channel's name and an empty location.
  EXPECT_EQ(ui.logins()[0].location, "");
  EXPECT_EQ(Item(c)->GetUserId(), "joe");
  EXPECT_EQ(Item(c)->GetPassword(), "secret");
  EXPECT_EQ(Item(c)->GetKind(), kind::kUnseen);
  // The success also clears the failure counted by the refused update before.
  EXPECT_EQ(Item(c)->GetConsecutiveFailures(), 0);

  // Cancel ends the attempts.
  fetcher.OnHead("http://www.site.test/members.htm",
                 {"*** UserID and Password required for this Channel", ""});
  // No answer is queued for this dialog, which stands for Cancel. A version is stored by now, so
  // the refusal comes from the HEAD.
  Update(c);
  Done();
  EXPECT_EQ(ui.logins().size(), 2u);
  EXPECT_EQ(Item(c)->GetLastError(), "*** UserID and Password required for this Channel");
}

TEST_F(WorkerTest, MissingOldestRecordStillHandsTheSlotBack) {
  FirstVersion();
  GiveOlder(5);
  // The record goes while LastVersionTag still says "05", so the rotation looks for an oldest
  // version that it cannot find.
  doc.RemoveItem(Older(c).at("05")->GetId());
  fetcher.OnHead(kLocation, {Header(kTuesday), ""});
  fetcher.OnGet(kLocation, {Header(kTuesday), Page("T", Body("brand", 5))});
  Update(c, 2);
  const auto done = Done();
  // Whatever becomes of the rotation, exactly one end message must come and the item must be idle,
  // or the scheduler would wait for slot 2 for ever.
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].slot, 2);
  EXPECT_EQ(Item(c)->GetUpdateState(), state::kIdle);
}

TEST_F(WorkerTest, WorkerWithoutADocumentWaitsAgain) {
  // Just the worker's pointer is cleared; the fixture still reaches the item through its own
  // document.
  env.doc = nullptr;
  Update(c, 1);
  const auto done = Done();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].slot, 1);
  // Waiting rather than idle, so the item is still due for an update.
  EXPECT_EQ(Item(c)->GetUpdateState(), state::kWaiting);
}

// The pool's slots keep their threads: later updates of a slot run on the
// thread of its first, each slot has its own, and JoinAll ends them.
TEST_F(WorkerTest, PoolSlotsReuseTheirThreads) {
  std::mutex mutex;
  std::vector<std::thread::id> threads;
  Reply reply{Header(), Page("T", "words")};
  // The callback runs on the thread that makes the request, so the id it stores is that of the
  // pool's thread. The mutex guards the list against the different slots.
  reply.during = [&] {
    std::lock_guard guard(mutex);
    threads.push_back(std::this_thread::get_id());
  };
  fetcher.OnGet(kLocation, reply);
  // New Channels, so that every update is one GET.
  std::vector<int> channels{c};
  for (int n = 1; n < 4; ++n) {
    channels.push_back(Channel(s, "other " + std::to_string(n), kind::kNeverRetrieved));
    Item(channels.back())->SetLocation(kLocation);
  }

  UpdateWorkerPool pool(env);
  // Slots run from 0 to kSlots - 1, so kSlots is refused, as is a null item.
  EXPECT_FALSE(pool.Start(Item(c), UpdateWorkerPool::kSlots));
  EXPECT_FALSE(pool.Start(nullptr, 0));
  std::vector<int> slots;
  // Starts one update and waits for its end message before the next begins, so the order of the
  // slots, files and thread ids is fixed. After 10 seconds it gives up, and the comparison of
  // slots below then fails.
  const auto run = [&](int id, int slot) {
    Item(id)->SetUpdateState(state::kUpdating);
    ASSERT_TRUE(pool.Start(Item(id), slot));
    const std::size_t before = slots.size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (slots.size() == before && std::chrono::steady_clock::now() < deadline)
      for (const auto& m : queue.WaitAndTake(std::chrono::milliseconds(100)))
        if (const auto* done = std::get_if<MsgWorkerDone>(&m)) slots.push_back(done->slot);
  };
  run(channels[0], 2);
  run(channels[1], 2);
  run(channels[2], 3);
  pool.JoinAll();
  // The pool can be used again after JoinAll: slot 2 gets a new thread.
  run(channels[3], 2);
  pool.JoinAll();

  EXPECT_EQ(slots, (std::vector<int>{2, 2, 3, 2}));
  EXPECT_EQ(fetcher.files(),
            (std::vector<std::string>{"web2.htm", "web2.htm", "web3.htm", "web2.htm"}));
  // The threads were joined, so the list can be read without the mutex. The assertion guards the
  // indexing below.
  ASSERT_EQ(threads.size(), 4u);
  EXPECT_EQ(threads[0], threads[1]);
  EXPECT_NE(threads[2], threads[0]);
  // Compared with the test's thread and not with threads[0], because the id of a thread that has
  // ended may be given to a new one.
  EXPECT_NE(threads[3], std::this_thread::get_id());
  for (int id : channels) EXPECT_EQ(Item(id)->GetKind(), kind::kUnseen);
}

}  // namespace
}  // namespace tl
