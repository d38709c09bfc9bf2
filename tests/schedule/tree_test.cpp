// The tree model applying messages, the status texts, the statistics dialog
// and the marking commands.
#include <gtest/gtest.h>

#include "model/cache_layout.h"
#include "schedule/marking.h"
#include "schedule/status_text.h"
#include "support/schedule_fixture.h"

namespace tl {
namespace {

using test::LocalTime;

// Checks the schedule's view side without network or threads: how the tree model reacts to
// inserts, removals and picture or label changes, what the status and statistics texts say, and
// how marking items seen or unseen changes kinds, counts and pictures. The fixtures build a
// Subject with Channels, pages and older versions in doc, then put them into the model by hand or
// with ShowAll. Selections and marking pictures travel as posted messages, so a test calls Drain
// before it reads them from the model. Expected picture numbers are spelled out, so a change to
// the picture rules shows up here.
class TreeTest : public test::DocFixture {};

TEST_F(TreeTest, InsertOrdersSiblingsAndSelectsThroughAMessage) {
  const int s = Subject("News");
  const int a = Channel(s, "a");
  const int b = Channel(s, "b");
  const int c = Channel(s, "c");
  model.InsertEntry({s, false, false});
  model.InsertEntry({a, false, false});
  model.InsertEntry({b, false, false});
  model.InsertEntry({c, true, true});  // before the first sibling, selected
  EXPECT_EQ(doc.tree_order().Children(s), (std::vector<int>{c, a, b}));
  // The insert only posts the selection, so nothing is selected until Drain delivers the message.
  EXPECT_FALSE(model.selected());
  Drain();  // the select message the insert posted
  EXPECT_EQ(model.selected(), c);

  // An entry whose parent has none is not shown; an entry is made once.
  const int orphan_parent = Channel(s, "hidden");
  // orphan_parent exists in the document but was never inserted into the model, so its child has
  // nowhere to go and is dropped. With the repeated a ignored as well, the size stays at s, a, b
  // and c.
  const int orphan = Channel(orphan_parent, "page");
  model.InsertEntry({orphan, false, false});
  model.InsertEntry({a, false, false});
  EXPECT_FALSE(model.Contains(orphan));
  EXPECT_EQ(model.size(), 4u);
}

// Records every insert the observer is told of: parent, first row, count.
struct InsertLog : TreeModelObserver {
  void BeforeInsert(int parent, int row, int count) override {
    blocks.push_back({parent, row, count});
  }
  // Counted separately from the blocks, so the test can tell that each BeforeInsert was closed by
  // an AfterInsert.
  void AfterInsert() override { ++ends; }
  void BeforeRemove(int, int) override {}
  void AfterRemove() override {}
  void EntryChanged(int) override {}
  void SelectionChanged(int) override {}
  std::vector<std::vector<int>> blocks;
  int ends = 0;
};

TEST_F(TreeTest, InsertsInARowReachTheObserverAsBlocks) {
  const int s = Subject("S");
  const int t = Subject("T");
  const int a = Channel(s, "a");
  const int b = Channel(s, "b");
  const int v1 = Channel(a, "01", kind::kOlderSeen);
  const int v2 = Channel(a, "02", kind::kOlderSeen);
  const int c = Channel(t, "c");
  const int orphan = Channel(Channel(t, "hidden"), "page");
  InsertLog log;
  model.SetObserver(&log);
  // The nine items make four blocks: s and t under the root, a and b under s, v1 and v2 under a, c
  // under t. The repeated a and the orphan add nothing to a count, so a batch's size says nothing
  // about how many rows appear.
  const std::vector<MsgInsertItem> batch{
      {s, false, false},      {t, false, false}, {a, false, false},
      {b, false, false},      {a, false, false},  // shown already
      {orphan, false, false},                     // no parent entry
      {v1, true, false},      {v2, true, true},  {c, false, false}};
  model.InsertEntries(batch);
  const int root = TreeOrder::kRoot;
  EXPECT_EQ(log.blocks,
            (std::vector<std::vector<int>>{{root, 0, 2}, {s, 0, 2}, {a, 0, 2}, {t, 0, 1}}));
  EXPECT_EQ(log.ends, 4);
  // v1 and v2 are each put before the first sibling, so the later one ends on top: v2, then v1.
  // The observer still sees them as one block of two at row 0.
  EXPECT_EQ(doc.tree_order().Walk(), (std::vector<int>{s, a, v2, v1, b, t, c}));
  EXPECT_FALSE(model.Contains(orphan));
  Drain();
  EXPECT_EQ(model.selected(), v2);
  // log is local to the test while the model belongs to the fixture and outlives it, so the
  // pointer must be taken back before log goes away.
  model.SetObserver(nullptr);
}

TEST_F(TreeTest, InsertLabelAndImageRules) {
  const int s = Subject("S");
  // Each of the two last characters takes two bytes in UTF-8, so the name has 80 characters in 82
  // bytes.
  const std::string long_name = std::string(78, 'x') + "\xC3\xA9\xC3\xA9";  // 80 characters
  const int waiting = Channel(s, "w", kind::kUnseen);
  Item(waiting)->SetName(long_name);
  Item(waiting)->SetUpdateState(state::kWaiting);
  const int updating4 = Channel(s, "u", kind::kChannelFollowing);
  Item(updating4)->SetUpdateState(state::kUpdating);
  const int links = Channel(s, "l", kind::kChannelWithPages);
  Item(links)->SetUnseenChildren(2);
  Item(s)->SetUnseenChildren(1);
  ShowAll();
  // The label is cut to 79 characters, not bytes: 78 plus one whole two-byte character. A cut at
  // 79 bytes would split that character.
  EXPECT_EQ(model.Entry(waiting)->label, std::string(78, 'x') + "\xC3\xA9");
  EXPECT_EQ(ImageOf(waiting), 21);    // 7 + 13 + 1
  EXPECT_EQ(ImageOf(updating4), 18);  // 4 + 12 + 2
  // A holder at rest shows a different picture while its unseen count is above 0: 25 here and 28
  // for the Subject, against 3 and 1 once the count is 0.
  EXPECT_EQ(ImageOf(links), 25);
  EXPECT_EQ(ImageOf(s), 28);
}

TEST_F(TreeTest, MessagesForRemovedEntriesChangeNothing) {
  const int s = Subject("S");
  const int c = Channel(s, "c");
  const int v = Channel(c, "01", kind::kOlderSeen);
  ShowAll();
  model.SelectEntry(v);
  model.Apply(MsgRemoveItem{c});  // takes the older version along
  EXPECT_FALSE(model.Contains(c));
  EXPECT_FALSE(model.Contains(v));
  EXPECT_FALSE(doc.tree_order().Contains(v));
  EXPECT_FALSE(model.selected());
  // Apply's result tells whether the message is of a kind the tree handles, not whether it changed
  // anything. Late messages for c and v therefore still return true, and must not bring the
  // entries back.
  EXPECT_TRUE(model.Apply(MsgSetImage{22, 22, c}));
  EXPECT_TRUE(model.Apply(MsgSetLabel{"new", v}));
  EXPECT_FALSE(model.Contains(c));
  EXPECT_FALSE(model.Apply(MsgWorkerDone{false, 0}));  // not a tree change

  // The same two messages do take effect on an entry that is still there, which shows that the
  // checks above don't pass merely because Apply ignores them.
  model.Apply(MsgSetLabel{"renamed", s});
  model.Apply(MsgSetImage{28, 28, s});
  EXPECT_EQ(model.Entry(s)->label, "renamed");
  EXPECT_EQ(model.Entry(s)->selected_image, 28);
}

TEST_F(TreeTest, StatusTexts) {
  const int s = Subject("World News");
  const int c = Channel(s, "cnn", kind::kSeen);
  const std::time_t created = LocalTime(1997, 6, 1, 9, 0);
  const std::time_t monitored = LocalTime(1997, 6, 12, 22, 30);
  // Asks anew on each call, so it sees the item's latest values. It dereferences the result
  // unchecked and must be given an id that exists; the unknown id at the end goes to ShowStatus
  // directly.
  auto texts = [&](int id) { return *ShowStatus(doc, id); };

  EXPECT_EQ(texts(s).first, "World News");
  EXPECT_EQ(texts(s).second, "");

  // A monitoring time earlier than the creation time counts as never monitored, so the first text
  // names the type of Channel. Once the time is valid, further down, "Last Monitored" takes its
  // place.
  Item(c)->SetLastMonitoredTime(static_cast<int>(created - 1));  // before creation
  Item(c)->SetLastChangeTime(static_cast<int>(monitored));
  EXPECT_EQ(texts(c).first, "Monitored Channel - Automatic");
  EXPECT_EQ(texts(c).second, "1997/06/12 - 10:30 PM");
  Item(c)->SetScheduled(0);
  EXPECT_EQ(texts(c).first, "Monitored Channel - Manual");
  Item(c)->SetKind(kind::kChannelWithPages);
  Item(c)->SetLinkDepth(2);
  EXPECT_EQ(texts(c).first, "Channel with Links - 2 Levels");
  EXPECT_EQ(texts(c).second, "");  // Kind below 7
  Item(c)->SetLastMonitoredTime(static_cast<int>(monitored));
  EXPECT_EQ(texts(c).first, "Last Monitored: 1997/06/12 - 10:30 PM");
  // With a failure on record the second text carries the last error, even for this kind, which
  // shows no change time.
  Item(c)->SetConsecutiveFailures(1);
  Item(c)->SetLastError("*** Error - Channel has been moved.");
  EXPECT_EQ(texts(c).second, "*** Error - Channel has been moved.");

  // An older version is described by its parent's name, not by its own name "01".
  const int older = Channel(c, "01", kind::kOlderSeen);
  Item(older)->SetLastChangeTime(static_cast<int>(created));
  EXPECT_EQ(texts(older).first, "Older Version of: cnn");
  EXPECT_EQ(texts(older).second, "1997/06/01 - 09:00 AM");
  EXPECT_FALSE(ShowStatus(doc, 999));
}

TEST_F(TreeTest, StatisticsTextLayout) {
  ProfileValues v;
  v.Kind = kind::kSeen;
  v.Scheduled = 1;
  v.CreatedTime = static_cast<int>(LocalTime(1997, 6, 1, 9, 0));
  v.SuccessCount = 12;
  v.FailureCount = 3;
  v.RelevantCount = 4;
  // A zero time leaves out its whole section: no "Since Last Change" block and no "Last Monitored"
  // line.
  v.LastChangeTime = 0;
  v.LastMonitoredTime = 0;
  EXPECT_EQ(StatisticsText(v),
            "Since Creation:\t1997/06/01 - 09:00 AM\r\n"
            "    Successful Connections:\t\t12\r\n"
            "    Unsuccessful Connections:\t\t3\r\n"
            "    Relevant Channels:\t\t\t4");
  // A Channel that never changed still shows why it fails.
  v.ConsecutiveFailures = 2;
  v.LastError = "*** Error - HTTP/1.0 404 Not Found";
  EXPECT_EQ(StatisticsText(v),
            "Since Creation:\t1997/06/01 - 09:00 AM\r\n"
            "    Successful Connections:\t\t12\r\n"
            "    Unsuccessful Connections:\t\t3\r\n"
            "    Relevant Channels:\t\t\t4\r\n"
            "    Last Error:\t*** Error - HTTP/1.0 404 Not Found");
  // With a change time set, the error moves from the creation block to the end of the change
  // block, after the count of consecutive failures, and is not shown twice.
  v.LastChangeTime = static_cast<int>(LocalTime(1997, 6, 12, 10, 30));
  v.SuccessSinceChange = 2;
  v.FailureSinceChange = 1;
  v.ConsecutiveFailures = 1;
  v.LastError = "*** Error - Could not Complete Connection to Retrieve Selected Information";
  v.LastMonitoredTime = static_cast<int>(LocalTime(1997, 6, 13, 13, 5));
  EXPECT_EQ(StatisticsText(v),
            "Since Creation:\t1997/06/01 - 09:00 AM\r\n"
            "    Successful Connections:\t\t12\r\n"
            "    Unsuccessful Connections:\t\t3\r\n"
            "    Relevant Channels:\t\t\t4\r\n\r\n"
            "Since Last Change:\t1997/06/12 - 10:30 AM\r\n"
            "    Successful Connections:\t\t2\r\n"
            "    Unsuccessful Connections:\t\t1\r\n"
            "    Consecutive Bad Connections:\t1\r\n"
            "    Last Error:\t*** Error - Could not Complete Connection to Retrieve Selected "
            "Information\r\n\r\n"
            "Last Monitored:\t1997/06/13 - 01:05 PM");
  EXPECT_EQ(TypeText(v), "Monitored Channel - Automatic");
  v.Kind = kind::kChannelWithPages;
  v.LinkDepth = 3;
  EXPECT_EQ(TypeText(v), "Channel with Links - 3 Levels");
}

TEST_F(TreeTest, UpdateStatusTextAndTransferRate) {
  const std::time_t now = LocalTime(1997, 6, 16, 12, 0);
  ProfileValues v;
  v.Kind = kind::kSeen;
  // Only the first entry names std::pair: the list's type is deduced from it and the other braces
  // convert to it. State 9 stands for a value outside the known ones, which reads as "Inactive".
  for (auto [state_value, text] : {std::pair{0, "Inactive"},
                                   {1, "Waiting to Update"},
                                   {3, "Waiting to Cancel Update"},
                                   {9, "Inactive"}}) {
    v.UpdateState = state_value;
    EXPECT_EQ(UpdateStatusText(v, now), text);
  }
  v.UpdateState = state::kUpdating;
  // 3725 seconds are 3600 + 2 * 60 + 5, hence 01 Hours 02 Minutes 05 Seconds.
  v.ActiveSince = static_cast<int>(now - 3725);
  v.IncorrectLinks = 1;
  v.RelevantPages = 2;
  v.PagesRetrieved = 3;
  EXPECT_EQ(UpdateStatusText(v, now),
            "Active for 01 Hours 02 Minutes 05 Seconds\r\n"
            "\r\nIncorrect Links:\t\t1\r\nRelevant Channels:\t\t2\r\nChannels Retrieved:\t\t3");

  // The lines for links followed, characters and transfer rate appear for this kind but not for
  // the plain Channel above.
  v.Kind = kind::kChannelWithPages;
  v.LinksFollowed = 7;
  v.BytesTransferred = 10000;
  v.TransferTime = 3;  // 3333.33 -> 3333 by whole seconds
  EXPECT_EQ(UpdateStatusText(v, now),
            "Active for 01 Hours 02 Minutes 05 Seconds\r\n\r\nLinks Followed:\t\t7"
            "\r\nIncorrect Links:\t\t1\r\nRelevant Channels:\t\t2\r\nChannels Retrieved:\t\t3"
            "\r\nCharacters Transferred:\t10000\r\nTransfer Rate:\t\t3333 chars/sec");
  // Without a recorded transfer time the rate uses the time since TransferStart: 10000 characters
  // in 4 seconds give 2500.
  v.TransferTime = 0;  // span since TransferStart
  v.TransferStart = static_cast<int>(now - 4);
  EXPECT_NE(UpdateStatusText(v, now).find("Transfer Rate:\t\t2500 chars/sec"), std::string::npos);
  v.TransferStart = static_cast<int>(now);  // no span: no rate line
  EXPECT_TRUE(UpdateStatusText(v, now).ends_with("Characters Transferred:\t10000"));
  v.TransferStart = static_cast<int>(now + 50);  // clock set back
  EXPECT_TRUE(UpdateStatusText(v, now).ends_with("Characters Transferred:\t10000"));
}

// The text starts at the largest unit that isn't zero and then keeps the smaller ones, so 60 gives
// "01 Minutes 00 Seconds". Days are not padded to two digits, and a negative span counts as 0.
TEST(ActiveFor, TimeForms) {
  EXPECT_EQ(ActiveForText(5), "05 Seconds");
  EXPECT_EQ(ActiveForText(59), "59 Seconds");
  EXPECT_EQ(ActiveForText(60), "01 Minutes 00 Seconds");
  EXPECT_EQ(ActiveForText(3599), "59 Minutes 59 Seconds");
  EXPECT_EQ(ActiveForText(3725), "01 Hours 02 Minutes 05 Seconds");
  EXPECT_EQ(ActiveForText(86400 * 3 + 3725), "3 Days 01 Hours 02 Minutes 05 Seconds");
  EXPECT_EQ(ActiveForText(-4), "00 Seconds");
}

// Subject > plain Channel (unseen, one unseen older version) and a Channel
// with Links holding an unseen page with an unseen older version.
class MarkTest : public test::DocFixture {
 protected:
  void SetUp() override {
    s = Subject("S");
    plain = Channel(s, "plain", kind::kUnseen);
    plain_old = Channel(plain, "01", kind::kOlderUnseen);
    links = Channel(s, "links", kind::kChannelWithPages);
    page = Channel(links, "page", kind::kUnseen);
    page_old = Channel(page, "01", kind::kOlderUnseen);
    // Counted as the workers count: every ancestor up to the Subject.
    Item(s)->SetUnseenChildren(4);
    // The page and its older version make 2 here; the Subject's 4 adds plain and plain_old. The
    // counts are set before ShowAll, so that the entries start with matching pictures.
    Item(links)->SetUnseenChildren(2);
    ShowAll();
  }
  int s, plain, plain_old, links, page, page_old;
};

TEST_F(MarkTest, MarkingASubjectSeenMarksEverythingBelow) {
  MarkSeen(doc, s);
  Drain();
  for (int id : {plain, page}) EXPECT_EQ(Item(id)->GetKind(), kind::kSeen);
  for (int id : {plain_old, page_old}) EXPECT_EQ(Item(id)->GetKind(), kind::kOlderSeen);
  EXPECT_EQ(Item(s)->GetUnseenChildren(), 0);
  EXPECT_EQ(Item(links)->GetUnseenChildren(), 0);
  EXPECT_EQ(ImageOf(s), 1);
  EXPECT_EQ(ImageOf(links), 3);
  EXPECT_EQ(ImageOf(plain), 9);
  EXPECT_EQ(ImageOf(page_old), 13);
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(MarkTest, MarkingOnePageKeepsTheOtherCounts) {
  // page is busy (state 2) while it is marked, so its picture comes from state and kind together:
  // 2 + 22 when seen, 2 + 20 when unseen.
  Item(page)->SetUpdateState(state::kUpdating);
  MarkSeen(doc, page);
  Drain();
  EXPECT_EQ(ImageOf(page), 24);  // busy: UpdateState + 22
  EXPECT_EQ(ImageOf(page_old), 13);
  EXPECT_EQ(Item(links)->GetUnseenChildren(), 0);
  // Marking page also marks page_old, so each ancestor loses 2: links goes from 2 to 0 and the
  // Subject from 4 to 2, which leaves plain and plain_old.
  EXPECT_EQ(Item(s)->GetUnseenChildren(), 2);
  EXPECT_EQ(ImageOf(links), 3);
  EXPECT_EQ(ImageOf(s), 28);  // still has unseen items below

  MarkUnseen(doc, links);
  Drain();
  EXPECT_EQ(Item(page)->GetKind(), kind::kUnseen);
  EXPECT_EQ(ImageOf(page), 22);  // busy: UpdateState + 20
  EXPECT_EQ(Item(links)->GetUnseenChildren(), 2);
  EXPECT_EQ(Item(s)->GetUnseenChildren(), 4);
  EXPECT_EQ(ImageOf(links), 25);

  // Seen items stay seen when marked seen again; counts never go below 0.
  MarkSeen(doc, s);
  MarkSeen(doc, s);
  Drain();
  EXPECT_EQ(Item(s)->GetUnseenChildren(), 0);
  MarkUnseen(doc, plain_old);
  Drain();
  EXPECT_EQ(Item(plain_old)->GetKind(), kind::kOlderUnseen);
  EXPECT_EQ(Item(s)->GetUnseenChildren(), 1);
  // An unseen older version counts for the Subject but not for the Channel it belongs to.
  EXPECT_EQ(Item(plain)->GetUnseenChildren(), 0);
  EXPECT_EQ(ImageOf(s), 28);
}

// The count's picture follows the count even while the holder updates, as
// the workers give it when they store a page.
TEST_F(MarkTest, AnUpdatingHolderShowsItsCountPicture) {
  Item(links)->SetUpdateState(state::kUpdating);
  MarkSeen(doc, links);
  Drain();
  // A busy page changes its picture with its update state, as in the test before; a busy holder
  // shows the same 3 or 25 as at rest.
  EXPECT_EQ(ImageOf(links), 3);
  MarkUnseen(doc, page);
  Drain();
  EXPECT_EQ(ImageOf(links), 25);
}

}  // namespace
}  // namespace tl
