/*
 * Checks the CProfile record through its public calls: how it is built, how old record versions
 * are upgraded, how fields are reached by name and copied between records, and how the update
 * state is read without the lock. Most checks start from a record built with an Id, change a few
 * fields and compare what the getters return. The last two concern PollUpdateState, whose separate
 * copy of UpdateState must follow the locked value, also when another thread writes it.
 */
#include "model/profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

namespace tl {
namespace {

// Building with an Id fills in working defaults, while the constructor without one leaves the
// fields checked in the next test at "" and 0.
TEST(CProfile, RecordCreatedWithIdHasDefaults) {
  CProfile p(42);
  EXPECT_EQ(p.GetId(), 42);
  EXPECT_EQ(p.GetRecordVersion(), "v.1.1");
  EXPECT_EQ(p.GetVisible(), 1);
  EXPECT_EQ(p.GetScheduled(), 1);
  EXPECT_EQ(p.GetOnSaturday(), 1);
  EXPECT_EQ(p.GetDailyHour(), 8);
  EXPECT_EQ(p.GetEveryHours(), 2);
  EXPECT_EQ(p.GetToHour(), 18);
  EXPECT_EQ(p.GetKeepVersions(), 5);
  EXPECT_EQ(p.GetChangeThreshold(), 3);
  EXPECT_EQ(p.GetInChannelGuide(), 1);
  EXPECT_EQ(p.GetPageFound(), 1);
  EXPECT_EQ(p.GetProduceInReceiver(), 1);
  EXPECT_EQ(p.GetNewEmphasis(), 0);
  EXPECT_EQ(p.GetScheduleMark(), 0);
}

TEST(CProfile, RecordForLoadingIsEmpty) {
  CProfile p;
  EXPECT_EQ(p.GetRecordVersion(), "");
  EXPECT_EQ(p.GetVisible(), 0);
  EXPECT_EQ(p.GetPageFound(), 0);
}

// The count stops at zero instead of going negative: 0 stays 0 after the first DecUnseen, then two
// increments and one decrement leave 1.
TEST(CProfile, UnseenCounterNeverGoesBelowZero) {
  CProfile p(1);
  p.DecUnseen();
  EXPECT_EQ(p.GetUnseenChildren(), 0);
  p.IncUnseen();
  p.IncUnseen();
  p.DecUnseen();
  EXPECT_EQ(p.GetUnseenChildren(), 1);
  p.ResetUnseen();
  EXPECT_EQ(p.GetUnseenChildren(), 0);
}

// The starting values are the opposite of what the upgrade must leave, so a skipped step shows up.
// The deleted-text border and background end equal to the new-text ones: 0 and 1 replace 1 and 0.
// The chain ends at "t.3.1", not at the "v.1.1" that a newly built record carries.
TEST(CProfile, UpgradeFromFirstVersionRunsWholeChain) {
  CProfile p(1);
  p.SetRecordVersion("1.0");
  p.SetNewBorder(0);
  p.SetNewBackground(1);
  p.SetDeletedBorder(1);
  p.SetDeletedBackground(0);
  p.SetNewEmphasis(1);
  p.SetDeletedStrikeout(1);
  p.SetPromptForLogin(1);
  p.SetVisible(0);
  p.SetInChannelGuide(0);
  p.UpgradeRecordVersion();
  EXPECT_EQ(p.GetRecordVersion(), "t.3.1");
  EXPECT_EQ(p.GetDeletedBorder(), 0);
  EXPECT_EQ(p.GetDeletedBackground(), 1);
  EXPECT_EQ(p.GetNewEmphasis(), 0);
  EXPECT_EQ(p.GetDeletedStrikeout(), 0);
  EXPECT_EQ(p.GetPromptForLogin(), 0);
  EXPECT_EQ(p.GetVisible(), 1);
  EXPECT_EQ(p.GetInChannelGuide(), 1);
}

// Visible 0 and PromptForLogin 1 are values that the upgrade from "1.0" would overwrite, so
// finding them unchanged shows that no step ran for these two versions.
TEST(CProfile, UpgradeLeavesCurrentVersionsAlone) {
  for (const char* version : {"t.3.1", "v.1.1"}) {
    CProfile p(1);
    p.SetRecordVersion(version);
    p.SetVisible(0);
    p.SetPromptForLogin(1);
    p.UpgradeRecordVersion();
    EXPECT_EQ(p.GetRecordVersion(), version);
    EXPECT_EQ(p.GetVisible(), 0);
    EXPECT_EQ(p.GetPromptForLogin(), 1);
  }
}

// SetFieldText returns false for an unknown name, for text with anything after the number ("2x")
// and for a number the field does not accept (2 for FollowLinks, though LinkDepth takes it).
// ScheduleMark can be found by name although it is marked as not stored.
TEST(CProfile, FieldsByName) {
  CProfile p(3);
  EXPECT_EQ(p.GetFieldText("KeepVersions"), "5");
  EXPECT_TRUE(p.SetFieldText("Name", "Bulls"));
  EXPECT_TRUE(p.SetFieldText("LinkDepth", "2"));
  EXPECT_FALSE(p.SetFieldText("LinkDepth", "2x"));
  EXPECT_FALSE(p.SetFieldText("FollowLinks", "2"));
  EXPECT_FALSE(p.SetFieldText("NoSuchField", "1"));
  EXPECT_EQ(p.GetName(), "Bulls");
  EXPECT_EQ(p.GetLinkDepth(), 2);
  ASSERT_NE(FindField("ScheduleMark"), nullptr);
  EXPECT_FALSE(FindField("ScheduleMark")->stored);
}

// The source gets values that differ from the defaults, so a field copied by mistake would show in
// the target. Settings such as KeepVersions and also ScheduleMark are taken over; the description,
// guide and page flags, unseen count and byte count stay the target's own.
TEST(CProfile, CopyPropertiesKeepsTheTargetsOwnFields) {
  CProfile subject(1);
  subject.SetName("News");
  subject.SetDescription("about news");
  subject.SetInChannelGuide(0);
  subject.SetPageFound(0);
  subject.SetKeepVersions(9);
  subject.SetScheduleMark(77);
  subject.SetBytesTransferred(5);
  subject.IncUnseen();
  CProfile channel(2);
  CopyProfileProperties(subject, channel);
  EXPECT_EQ(channel.GetId(), 2);  // a record never takes another's Id
  EXPECT_EQ(channel.GetName(), "News");
  EXPECT_EQ(channel.GetKeepVersions(), 9);
  EXPECT_EQ(channel.GetScheduleMark(), 77);
  EXPECT_EQ(channel.GetDescription(), "");
  EXPECT_EQ(channel.GetInChannelGuide(), 1);
  EXPECT_EQ(channel.GetPageFound(), 1);
  EXPECT_EQ(channel.GetUnseenChildren(), 0);
  EXPECT_EQ(channel.GetBytesTransferred(), 0);
}

// The poll reads a copy kept beside the locked value: every way of writing
// the field, with and without a change log (whose setters take another
// path), must leave the two alike.
TEST(CProfile, PollUpdateStateFollowsEveryWriteOfTheField) {
  struct WritePath {
    const char* name;
    std::function<void(CProfile&, int)> write;
  };
  const WritePath kPaths[] = {
      {"setter", [](CProfile& r, int s) { r.SetUpdateState(s); }},
      {"WithLock",
       [](CProfile& r, int s) { r.WithLock([&](ProfileValues& v) { v.UpdateState = s; }); }},
      {"WithLock returning a value",
       [](CProfile& r, int s) {
         // Read before the write, because WithLock hands back what the callable returns, and
         // std::exchange returns the old state.
         const int before = r.GetUpdateState();
         EXPECT_EQ(r.WithLock([&](ProfileValues& v) { return std::exchange(v.UpdateState, s); }),
                   before);
       }},
      {"SetFieldText",
       [](CProfile& r, int s) { EXPECT_TRUE(r.SetFieldText("UpdateState", std::to_string(s))); }},
      {"CopyProfileProperties",
       [](CProfile& r, int s) {
         CProfile source(99);
         source.SetUpdateState(s);
         CopyProfileProperties(source, r);
       }},
      {"UpgradeRecordVersion after a write",
       [](CProfile& r, int s) {
         // The version is set back to "1.0" in the same locked write so that the upgrade has work
         // to do; at "v.1.1" it would leave the record alone.
         r.WithLock([&](ProfileValues& v) {
           v.UpdateState = s;
           v.RecordVersion = "1.0";
         });
         r.UpgradeRecordVersion();
       }},
  };
  for (const bool logged : {false, true}) {
    for (const WritePath& path : kPaths) {
      SCOPED_TRACE(std::string(path.name) + (logged ? ", with a change log" : ""));
      CProfile record(7);
      if (logged) record.ReportChangesTo(std::make_shared<RecordChanges>());
      EXPECT_EQ(record.PollUpdateState(), state::kIdle);
      for (const int s : {state::kUpdating, state::kStopRequested, state::kIdle, state::kHeld}) {
        path.write(record, s);
        EXPECT_EQ(record.GetUpdateState(), s);
        EXPECT_EQ(record.PollUpdateState(), s);
      }
    }
  }
}

TEST(CProfile, PollUpdateStateSeesAStopRequestedFromAnotherThread) {
  CProfile record(1);
  record.SetUpdateState(state::kUpdating);
  std::thread user_interface([&] { record.SetUpdateState(state::kStopRequested); });
  // The deadline ends the loop if the poll never sees the new state, so the test fails at the
  // checks below instead of hanging.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (record.PollUpdateState() != state::kStopRequested &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::yield();
  // Joining first means the write has finished before the checks, however late the thread was
  // started.
  user_interface.join();
  EXPECT_EQ(record.PollUpdateState(), state::kStopRequested);
  EXPECT_EQ(record.GetUpdateState(), state::kStopRequested);
}

}  // namespace
}  // namespace tl
