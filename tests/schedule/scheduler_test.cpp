// The scheduler with the injected clock: schedules, catch-up, slots, the
// commands and the window title. Workers are stand-ins that only record
// their start; the tests end them as a worker would.
#include "schedule/scheduler.h"

#include <gtest/gtest.h>

#include "schedule/tree_view.h"
#include "schedule/window_title.h"
#include "support/schedule_fixture.h"

namespace tl {
namespace {

using test::LocalTime;

struct Started {
  int id;
  int slot;
};

class SchedulerTest : public test::DocFixture {
 protected:
  void MakeScheduler(bool auto_update, int connections = 4) {
    scheduler =
        std::make_unique<UpdateScheduler>(doc, clock, SchedulerSettings{auto_update, connections},
                                          [this](std::shared_ptr<CProfile> item, int slot) {
                                            started.push_back({item->GetId(), slot});
                                            return start_succeeds;
                                          });
    doc.AttachScheduler(scheduler.get());
    view = std::make_unique<TreeView>(queue, model, *scheduler);
  }
  // What a worker does at its end: back to rest, then the end message.
  void Finish(int id, int slot) {
    Item(id)->SetUpdateState(state::kIdle);
    queue.Post(MsgWorkerDone{false, slot});
    view->ProcessPending();
  }
  void At(int hour, int minute, int day = 16) { clock.Set(LocalTime(1997, 6, day, hour, minute)); }
  int Every(int hours, int minutes, bool window = false) {
    const int c = Channel(s, "every");
    Item(c)->WithLock([&](ProfileValues& v) {
      v.RepeatMode = 1;
      v.EveryHours = hours;
      v.EveryMinutes = minutes;
      v.UseWindow = window;
      v.FromHour = 8;
      v.FromMinute = 0;
      v.ToHour = 17;
      v.ToMinute = 0;
    });
    return c;
  }
  // Runs the scheduling pass once a minute over [from, to) and answers the
  // minutes (hh*100+mm) at which the item became waiting; it is put back to
  // rest each time.
  std::vector<int> DueMinutes(int id, std::time_t from, std::time_t to) {
    std::vector<int> due;
    for (std::time_t t = from; t < to; t += 60) {
      clock.Set(t);
      scheduler->SchedulingPass();
      if (Item(id)->GetUpdateState() == state::kWaiting) {
        std::tm tm{};
        localtime_r(&t, &tm);
        due.push_back(tm.tm_hour * 100 + tm.tm_min);
        Item(id)->SetUpdateState(state::kIdle);
      }
    }
    return due;
  }

  int s = Subject("S");
  std::unique_ptr<UpdateScheduler> scheduler;
  std::unique_ptr<TreeView> view;
  std::vector<Started> started;
  bool start_succeeds = true;
};

TEST_F(SchedulerTest, EveryWithAWindow) {
  MakeScheduler(true);
  const int c = Every(1, 30, true);
  EXPECT_EQ(DueMinutes(c, LocalTime(1997, 6, 16, 6, 0), LocalTime(1997, 6, 16, 20, 0)),
            (std::vector<int>{800, 930, 1100, 1230, 1400, 1530, 1700}));
  // Overnight the mark falls behind and is realigned to the next morning.
  EXPECT_EQ(DueMinutes(c, LocalTime(1997, 6, 17, 7, 0), LocalTime(1997, 6, 17, 10, 0)),
            (std::vector<int>{800, 930}));
}

TEST_F(SchedulerTest, EveryWithoutAWindowContinuesAcrossMidnight) {
  MakeScheduler(true);
  const int c = Every(5, 0);
  EXPECT_EQ(DueMinutes(c, LocalTime(1997, 6, 16, 0, 0), LocalTime(1997, 6, 17, 12, 0)),
            (std::vector<int>{0, 500, 1000, 1500, 2000, 100, 600, 1100}));
}

TEST_F(SchedulerTest, SkippedMinuteAndZeroPeriod) {
  MakeScheduler(true);
  const int c = Every(0, 30);
  const int zero = Every(0, 0);
  // Ticks at 10:00 and then only at 10:31: the 10:30 slot passed untouched.
  EXPECT_EQ(DueMinutes(c, LocalTime(1997, 6, 16, 10, 0), LocalTime(1997, 6, 16, 10, 1)),
            std::vector<int>{1000});
  EXPECT_EQ(DueMinutes(c, LocalTime(1997, 6, 16, 10, 31), LocalTime(1997, 6, 16, 11, 1)),
            std::vector<int>{1100});
  EXPECT_TRUE(DueMinutes(zero, LocalTime(1997, 6, 16, 0, 0), LocalTime(1997, 6, 16, 3, 0)).empty());
}

TEST_F(SchedulerTest, OnceADayAndTwoTicksInOneMinute) {
  MakeScheduler(true);
  const int c = Daily(s, 8, 0);
  At(8, 0);
  clock.Advance(5);
  scheduler->SchedulingPass();
  EXPECT_EQ(Item(c)->GetUpdateState(), state::kWaiting);
  Item(c)->SetUpdateState(state::kIdle);
  clock.Advance(40);  // 8:00:45, the same minute
  scheduler->SchedulingPass();
  EXPECT_EQ(Item(c)->GetUpdateState(), state::kIdle);
  EXPECT_EQ(DueMinutes(c, LocalTime(1997, 6, 16, 8, 1), LocalTime(1997, 6, 17, 9, 0)),
            std::vector<int>{800});  // the next day
}

TEST_F(SchedulerTest, UntickedDayIsNotScheduledButCanBeUpdatedByHand) {
  MakeScheduler(true);
  const int c = Every(1, 0);
  Item(c)->SetOnMonday(0);
  ShowAll();
  EXPECT_TRUE(DueMinutes(c, LocalTime(1997, 6, 16, 0, 0), LocalTime(1997, 6, 17, 0, 0)).empty());
  EXPECT_EQ(DueMinutes(c, LocalTime(1997, 6, 17, 0, 0), LocalTime(1997, 6, 17, 2, 0)),
            (std::vector<int>{0, 100}));
  At(12, 0);
  scheduler->UpdateCurrent(c);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].id, c);
  EXPECT_EQ(Item(c)->GetUpdateState(), state::kUpdating);
}

TEST_F(SchedulerTest, CatchUpAtStartUp) {
  const int c = Daily(s, 8, 0);
  Item(c)->SetLastMonitoredTime(static_cast<int>(LocalTime(1997, 6, 15, 8, 0)));  // yesterday
  ShowAll();

  // Started at 10:00 with the schedule off: updated right away.
  MakeScheduler(false);
  At(10, 0);
  doc.LoadPass();
  view->ProcessPending();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].id, c);
  Finish(c, 0);

  // Started at 7:00: waits for the 8:00 tick, which comes only with the
  // schedule on.
  started.clear();
  At(7, 0);
  doc.LoadPass();
  EXPECT_TRUE(started.empty());
  At(8, 0);
  scheduler->PeriodicStep();
  EXPECT_TRUE(started.empty());
  scheduler->ToggleAutoUpdate();
  EXPECT_EQ(scheduler->AutoUpdateMenuText(), "&Disable Automatic Update Schedule");
  scheduler->PeriodicStep();
  ASSERT_EQ(started.size(), 1u);
  scheduler->ToggleAutoUpdate();
  EXPECT_EQ(scheduler->AutoUpdateMenuText(), "&Enable Automatic Update Schedule");
}

TEST_F(SchedulerTest, SlotsAreTakenInTableOrderAndHandedBack) {
  MakeScheduler(true, 2);
  std::vector<int> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(Daily(s, 9, 0));
  ShowAll();
  At(9, 0);
  scheduler->PeriodicStep();
  view->ProcessPending();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0].id, ids[0]);
  EXPECT_EQ(started[0].slot, 0);
  EXPECT_EQ(started[1].id, ids[1]);
  EXPECT_EQ(started[1].slot, 1);
  EXPECT_EQ(ImageOf(ids[0]), 24);  // updating: 9 + 15
  EXPECT_EQ(ImageOf(ids[2]), 23);  // waiting: 9 + 14
  EXPECT_EQ(scheduler->running_workers(), 2);

  // One ends while the other runs: its slot is taken at the next tick.
  At(9, 0);
  Finish(ids[0], 0);
  EXPECT_EQ(started.size(), 2u);
  EXPECT_FALSE(scheduler->SlotBusy(0));
  At(9, 1);
  scheduler->PeriodicStep();
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[2].id, ids[2]);
  EXPECT_EQ(started[2].slot, 0);

  // Slot 1 ends, slot 0 still runs; then slot 0 (the last) ends: the next
  // item starts at once in slot 1, which the first one freed.
  Finish(ids[1], 1);
  EXPECT_EQ(started.size(), 3u);
  Finish(ids[2], 0);
  ASSERT_EQ(started.size(), 4u);
  EXPECT_EQ(started[3].id, ids[3]);
  EXPECT_EQ(started[3].slot, 1);
}

// Each start counts the run from zero, with the time it started; the
// figures of the last run stay until then.
TEST_F(SchedulerTest, AStartedItemCountsItsRunFromZero) {
  MakeScheduler(false, 1);
  const int a = Channel(s, "a");
  const int b = Channel(s, "b");
  for (int id : {a, b}) {
    Item(id)->WithLock([](ProfileValues& v) {
      v.LinksFollowed = 4;
      v.PagesRetrieved = 3;
      v.RelevantPages = 2;
      v.IncorrectLinks = 1;
      v.BytesTransferred = 5000;
      v.TransferTime = 7;
      v.ActiveSince = 1000;
    });
  }
  ShowAll();
  At(9, 0);
  scheduler->UpdateAll();
  ASSERT_EQ(started.size(), 1u);
  const auto figures = [&](int id) {
    return Item(id)->WithLock([](const ProfileValues& v) {
      return std::vector<std::int64_t>{v.LinksFollowed,  v.PagesRetrieved,   v.RelevantPages,
                                       v.IncorrectLinks, v.BytesTransferred, v.TransferTime,
                                       v.ActiveSince};
    });
  };
  const std::int64_t nine = clock.Now();
  EXPECT_EQ(figures(a), (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, nine}));
  EXPECT_EQ(figures(b)[1], 3);

  Finish(a, 0);
  At(9, 5);
  scheduler->PeriodicStep();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(figures(b), (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, nine + 300}));
}

TEST_F(SchedulerTest, WithOneSlotTheLastWorkersEndWaitsForTheTick) {
  MakeScheduler(false, 1);
  const int a = Channel(s, "a");
  const int b = Channel(s, "b");
  ShowAll();
  scheduler->UpdateAll();
  ASSERT_EQ(started.size(), 1u);
  Finish(a, 0);
  EXPECT_EQ(started.size(), 1u);  // its own slot was still taken during the step
  scheduler->PeriodicStep();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1].id, b);
}

// In a long run the last worker ends between groups of updates: while more
// wait, the profile saved within the last minute is not written again; a
// minute on, or when nothing waits any more, it is.
TEST_F(SchedulerTest, TheLastWorkersEndSavesAtMostOnceAMinuteWhileMoreWait) {
  MakeScheduler(false, 2);
  std::vector<int> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(Channel(s, "c"));
  ShowAll();
  At(9, 0);
  doc.SetModified();
  scheduler->UpdateAll();  // its step saves
  EXPECT_FALSE(doc.IsModified());
  ASSERT_EQ(started.size(), 2u);

  doc.SetModified();
  Finish(ids[0], 0);
  Finish(ids[1], 1);  // the last one running, two wait: no save yet
  EXPECT_TRUE(doc.IsModified());
  ASSERT_EQ(started.size(), 3u);

  At(9, 1);
  Finish(ids[2], 0);  // a minute later
  EXPECT_FALSE(doc.IsModified());
  ASSERT_EQ(started.size(), 4u);

  doc.SetModified();
  Finish(ids[3], 1);  // nothing waits any more
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(SchedulerTest, PageNotFoundIsSkippedUntilAskedForByName) {
  MakeScheduler(true);
  const int lost = Daily(s, 9, 0);
  const int fine = Daily(s, 9, 0);
  Item(lost)->SetPageFound(0);
  ShowAll();
  At(9, 0);
  scheduler->PeriodicStep();
  view->ProcessPending();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].id, fine);
  // Not started, and not left waiting either: back at rest with its image.
  EXPECT_EQ(Item(lost)->GetUpdateState(), state::kIdle);
  EXPECT_EQ(ImageOf(lost), kind::kSeen);
  Finish(fine, 0);
  started.clear();
  scheduler->UpdateAll();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].id, fine);
  EXPECT_EQ(Item(lost)->GetUpdateState(), state::kIdle);
  Finish(fine, 0);
  started.clear();
  scheduler->UpdateCurrent(lost);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].id, lost);
  EXPECT_EQ(Item(lost)->GetPageFound(), 1);
}

TEST_F(SchedulerTest, UpdateCurrentMessages) {
  MakeScheduler(false);
  scheduler->UpdateCurrent(s);
  const int c = Channel(s, "c");
  Item(c)->SetUpdateState(state::kUpdating);
  scheduler->UpdateCurrent(c);
  Item(c)->SetUpdateState(state::kStopRequested);
  scheduler->UpdateCurrent(c);
  Item(c)->SetUpdateState(state::kWaiting);
  scheduler->UpdateCurrent(c);
  scheduler->UpdateCurrent(12345);
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{
                            "Please select a Channel to update.", "Channel is being updated.",
                            "Unable to update this Channel at this time.", "Nothing to update."}));
}

TEST_F(SchedulerTest, StopAllAndStopCurrent) {
  MakeScheduler(false, 1);
  const int a = Channel(s, "a");
  const int b = Channel(s, "b");
  const int c = Channel(s, "c", kind::kChannelWithPages);
  Item(c)->SetUnseenChildren(1);
  ShowAll();
  scheduler->StopAll();  // nothing active: not enabled
  EXPECT_FALSE(scheduler->stop_requested());

  scheduler->UpdateAll();
  view->ProcessPending();
  EXPECT_EQ(Item(a)->GetUpdateState(), state::kUpdating);
  EXPECT_EQ(ImageOf(c), 17);  // waiting: 3 + 14
  scheduler->StopCurrent(b);
  view->ProcessPending();
  EXPECT_EQ(Item(b)->GetUpdateState(), state::kIdle);
  EXPECT_EQ(ImageOf(b), 9);

  scheduler->StopAll();
  view->ProcessPending();
  EXPECT_TRUE(scheduler->stop_requested());
  EXPECT_EQ(Item(a)->GetUpdateState(), state::kStopRequested);
  EXPECT_EQ(Item(c)->GetUpdateState(), state::kIdle);
  EXPECT_EQ(ImageOf(c), 25);
  EXPECT_EQ(TitleFor("Tidelantern", {false, true, 1, true}, false),
            "Tidelantern - Stopping Update");
  Finish(a, 0);
  EXPECT_EQ(scheduler->running_workers(), 0);
  EXPECT_FALSE(scheduler->updates_active());
}

TEST_F(SchedulerTest, ThreadThatCannotStartLosesNoSlot) {
  MakeScheduler(false, 1);
  const int a = Channel(s, "a");
  ShowAll();
  start_succeeds = false;
  scheduler->UpdateCurrent(a);
  EXPECT_EQ(Item(a)->GetUpdateState(), state::kIdle);
  EXPECT_EQ(scheduler->running_workers(), 0);
  EXPECT_FALSE(scheduler->SlotBusy(0));
}

TEST_F(SchedulerTest, CommandsLeaveLargeTablesToTheTick) {
  MakeScheduler(false);
  for (int i = 0; i < 500; ++i) Channel(s, "c");
  scheduler->UpdateAll();
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(scheduler->updates_active());
  scheduler->PeriodicStep();
  EXPECT_EQ(started.size(), 4u);
}

TEST_F(SchedulerTest, StepsDoNotReenter) {
  MakeScheduler(false);
  int checks = 0;
  SchedulerSeams seams;
  seams.check_auto_publish = [&] {
    ++checks;
    scheduler->PeriodicStep();  // a nested step skips the running check
  };
  seams.start_onscreen_notify = [&] { return true; };
  scheduler->SetSeams(seams);
  scheduler->PeriodicStep();
  EXPECT_EQ(checks, 1);
  scheduler->PeriodicStep();
  EXPECT_EQ(checks, 2);
}

TEST(WindowTitleTest, Texts) {
  const std::string app = "Tidelantern";
  EXPECT_EQ(TitleFor(app, {}, false), "Tidelantern ");
  EXPECT_EQ(TitleFor(app, {true, true, 2, false}, false), "Tidelantern - [Publishing]");
  EXPECT_EQ(TitleFor(app, {false, true, 0, false}, false), "Tidelantern - [Update Active]");
  EXPECT_EQ(TitleFor(app, {false, true, 1, false}, false), "Tidelantern [1 Channel Active]");
  EXPECT_EQ(TitleFor(app, {false, true, 3, false}, false), "Tidelantern  - [3 Channels Active]");
  EXPECT_EQ(TitleFor(app, {false, true, 2, true}, true), "Tidelantern - Stopping Update...");
  EXPECT_EQ(TitleFor(app, {false, false, 0, true}, false), "Tidelantern ");

  WindowTitle title(app);
  EXPECT_EQ(title.Refresh({false, true, 2, false}), "Tidelantern  - [2 Channels Active]");
  EXPECT_FALSE(title.Refresh({false, true, 2, false}));
  EXPECT_EQ(title.Refresh({false, true, 2, true}), "Tidelantern - Stopping Update");
  EXPECT_EQ(title.Refresh({false, true, 2, true}), "Tidelantern - Stopping Update...");
  EXPECT_EQ(title.Refresh({false, true, 1, true}), "Tidelantern - Stopping Update");
  EXPECT_EQ(title.Refresh({false, false, 0, true}), "Tidelantern ");
  EXPECT_FALSE(title.Refresh({false, false, 0, false}));
}

}  // namespace
}  // namespace tl
