// The scheduler's table of schedule fields against the records it copies:
// whatever changes a record (the property sheet, the command line's `set`,
// an import, a worker on its own thread, a removal, a reload), the tick
// acts as if it had looked at every record.
#include "schedule/schedule_table.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

#include "model/tree_images.h"
#include "schedule/schedule_rules.h"
#include "schedule/scheduler.h"
#include "support/schedule_fixture.h"

namespace tl {
namespace {

using test::LocalTime;

bool IsBusy(int update_state) {
  return update_state == state::kWaiting || update_state == state::kUpdating ||
         update_state == state::kStopRequested;
}

class ScheduleTableTest : public test::DocFixture {
 protected:
  // Workers never start, so every startable item is tried in table order
  // and goes back to rest; the tests see each try.
  ScheduleTableTest()
      : scheduler(doc, clock, SchedulerSettings{true, 4},
                  [this](std::shared_ptr<CProfile> item, int slot) {
                    tried.push_back(item->GetId());
                    if (starts) running.push_back({item->GetId(), slot});
                    return starts;
                  }) {}

  // One tick's scheduling pass and dispatch; answers the items tried.
  std::vector<int> Tick(std::time_t at) {
    clock.Set(at);
    tried.clear();
    scheduler.SchedulingPass();
    scheduler.Dispatch();
    queue.Take();
    return tried;
  }

  // What the tick did before it had a table: the rule applied to every
  // record, then the dispatch of the waiting ones. Checks the tick against
  // it and answers whether they agreed.
  bool TickAgreesWithEveryRecord(std::time_t at, const std::string& context) {
    clock.Set(at);
    const ScheduleDay day = ScheduleDayOf(at);
    std::vector<ProfileValues> expected;
    std::vector<int> expected_tries;
    bool expected_active = false;
    for (const auto& item : doc.Items()) {
      ProfileValues v = item->Snapshot();
      if (ApplySchedule(v, day)) v.UpdateState = state::kWaiting;
      if (v.PageFound == 1 && v.Visible == 1 && IsBusy(v.UpdateState)) expected_active = true;
      if (v.UpdateState == state::kWaiting && v.PageFound != 1) v.UpdateState = state::kIdle;
      if (v.UpdateState == state::kWaiting && v.Visible == 1) {
        expected_tries.push_back(v.Id);
        v.UpdateState = state::kIdle;
      }
      expected.push_back(v);
    }
    const auto tries = Tick(at);
    bool agree = true;
    auto check = [&](bool ok, const std::string& what) {
      EXPECT_TRUE(ok) << context << ": " << what;
      agree = agree && ok;
    };
    check(tries == expected_tries, "items tried");
    check(scheduler.updates_active() == expected_active, "updates active");
    const auto items = doc.Items();
    check(items.size() == expected.size(), "item count");
    for (std::size_t i = 0; i < items.size() && i < expected.size(); ++i) {
      const ProfileValues v = items[i]->Snapshot();
      check(v.UpdateState == expected[i].UpdateState,
            "state of " + std::to_string(v.Id) + " is " + std::to_string(v.UpdateState));
      check(v.ScheduleMark == expected[i].ScheduleMark, "mark of " + std::to_string(v.Id));
    }
    return agree;
  }

  int s = Subject("S");
  std::vector<int> tried;
  // With `starts`, workers start and hold their slot until the test ends
  // them; `running` holds their Ids and slots.
  bool starts = false;
  struct Running {
    int id;
    int slot;
  };
  std::vector<Running> running;
  UpdateScheduler scheduler;
};

TEST_F(ScheduleTableTest, ScheduleEditedInThePropertySheetOrBySet) {
  const int sheet = Daily(s, 9, 0);
  const int set = Daily(s, 9, 0);
  EXPECT_TRUE(Tick(LocalTime(1997, 6, 16, 8, 0)).empty());  // the table holds 9:00
  ASSERT_TRUE(doc.EditProperties(sheet, [](CProfile& record, SheetMode) {
    record.WithLock([](ProfileValues& v) { v.DailyHour = 10; });
    return true;
  }));
  ASSERT_TRUE(Item(set)->SetFieldText("DailyMinute", "30"));
  EXPECT_TRUE(Tick(LocalTime(1997, 6, 16, 9, 0)).empty());
  EXPECT_EQ(Tick(LocalTime(1997, 6, 16, 9, 30)), std::vector<int>{set});
  EXPECT_EQ(Tick(LocalTime(1997, 6, 16, 10, 0)), std::vector<int>{sheet});
}

TEST_F(ScheduleTableTest, AddedRemovedAndReusedIds) {
  const int kept = Daily(s, 9, 0);
  const int middle = Daily(s, 9, 0);
  const int last = Daily(s, 9, 0);
  EXPECT_TRUE(Tick(LocalTime(1997, 6, 16, 8, 0)).empty());  // the table holds them all
  const int added = Daily(s, 9, 0);  // as an import or link following adds one
  auto gone = Item(middle);          // as a worker may still hold it
  doc.RemoveItem(middle);
  Item(last)->SetUpdateState(state::kWaiting);
  doc.RemoveItem(last);  // waiting as it goes: never tried
  EXPECT_TRUE(Tick(LocalTime(1997, 6, 16, 8, 30)).empty());
  EXPECT_EQ(Tick(LocalTime(1997, 6, 16, 9, 0)), (std::vector<int>{kept, added}));
  EXPECT_EQ(gone->GetUpdateState(), state::kIdle);  // no longer scheduled

  doc.RemoveItem(added);
  const int reused = Daily(s, 9, 2);
  EXPECT_EQ(reused, middle);  // the Id after the last one left, for a new record
  gone->SetDailyMinute(1);
  EXPECT_TRUE(Tick(LocalTime(1997, 6, 16, 9, 1)).empty());
  EXPECT_EQ(Tick(LocalTime(1997, 6, 16, 9, 2)), std::vector<int>{reused});
  EXPECT_EQ(gone->GetUpdateState(), state::kIdle);
}

// A long run removes a record at almost every update (an older version
// past the number kept); the table stays in step through many removals,
// wherever they fall, among waiting items and Ids used again.
TEST_F(ScheduleTableTest, ManyRemovalsAmongWaitingItems) {
  for (int i = 0; i < 300; ++i) Daily(s, 9, 0);
  std::time_t now = LocalTime(1997, 6, 16, 8, 0);
  ASSERT_TRUE(TickAgreesWithEveryRecord(now, "start"));
  for (int round = 0; round < 30; ++round) {
    const auto items = doc.Items();
    for (std::size_t i = 1 + static_cast<std::size_t>(round) % 3; i < items.size(); i += 7) {
      if (i % 2 == 0)
        doc.RemoveItem(items[i]->GetId());
      else
        items[i]->SetUpdateState(state::kWaiting);
    }
    if (round % 4 == 0) Daily(s, 9, 0);  // takes the lowest free Id
    now += 60;
    ASSERT_TRUE(TickAgreesWithEveryRecord(now, "round " + std::to_string(round)));
  }
  EXPECT_LT(doc.ItemCount(), 100u);
}

TEST_F(ScheduleTableTest, ARepeatedIdFromADamagedProfileIsStillDispatched) {
  std::vector<std::shared_ptr<CProfile>> loaded;
  for (int id : {1, 2, 2, 3}) {
    auto record = std::make_shared<CProfile>(id);
    record->SetKind(kind::kSeen);
    loaded.push_back(record);
  }
  doc.AdoptLoaded(loaded);
  EXPECT_TRUE(Tick(LocalTime(1997, 6, 16, 7, 30)).empty());
  loaded[2]->SetUpdateState(state::kWaiting);  // the second of the two
  EXPECT_EQ(Tick(LocalTime(1997, 6, 16, 7, 31)), std::vector<int>{2});
  EXPECT_EQ(loaded[2]->GetUpdateState(), state::kIdle);
}

// Random schedules and every path that changes a record, between ticks
// that move on a minute, stay in one minute, jump hours and days, or go
// back.
class TableInStepTest : public ScheduleTableTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  std::shared_ptr<CProfile> AnyItem() {
    const auto items = doc.Items();
    return items[static_cast<std::size_t>(Pick(static_cast<int>(items.size())))];
  }
  // A schedule that is often due around `next`, the coming tick.
  void Randomise(ProfileValues& v, std::time_t next) {
    std::tm tm{};
    localtime_r(&next, &tm);
    static constexpr int kKinds[] = {1, 3, 4, 5, 7, 9, 11};
    static constexpr int kStates[] = {0, 0, 0, 0, 1, 2, 3, 9};
    v.Kind = kKinds[Pick(7)];
    v.UpdateState = kStates[Pick(8)];
    v.Scheduled = Pick(6) > 0;
    for (auto* day : {&v.OnSunday, &v.OnMonday, &v.OnTuesday, &v.OnWednesday, &v.OnThursday,
                      &v.OnFriday, &v.OnSaturday})
      *day = Pick(5) > 0;
    v.RepeatMode = Pick(8) == 0 ? 2 : Pick(2);
    v.DailyHour = Pick(3) > 0 ? tm.tm_hour : Pick(24);
    v.DailyMinute = Pick(3) > 0 ? tm.tm_min : Pick(60);
    v.EveryHours = Pick(3);
    v.EveryMinutes = std::array{0, 1, 15, 30}[static_cast<std::size_t>(Pick(4))];
    v.UseWindow = Pick(2);
    v.FromHour = Pick(3) > 0 ? tm.tm_hour : Pick(24);
    v.FromMinute = Pick(2) > 0 ? tm.tm_min : 0;
    v.ToHour = v.FromHour + Pick(8);
    v.ToMinute = Pick(60);
    v.PageFound = Pick(6) > 0;
    v.Visible = Pick(6) > 0;
  }
  // One of the ways records change between two ticks.
  void Change(std::time_t next) {
    switch (Pick(9)) {
      case 0: {  // the command line's `set`, field by field
        static const char* kFields[] = {"DailyHour",    "DailyMinute", "RepeatMode", "EveryHours",
                                        "EveryMinutes", "UseWindow",   "FromHour",   "ToHour",
                                        "Scheduled",    "OnMonday",    "OnTuesday",  "Kind",
                                        "UpdateState",  "Visible",     "PageFound"};
        const char* field = kFields[Pick(15)];
        CProfile values;
        values.WithLock([&](ProfileValues& v) { Randomise(v, next); });
        AnyItem()->SetFieldText(field, *values.GetFieldText(field));
        break;
      }
      case 1:
        AnyItem()->SetUpdateState(std::array{0, 0, 1, 2, 9}[static_cast<std::size_t>(Pick(5))]);
        break;
      case 2:  // a property sheet: many fields at once
        AnyItem()->WithLock([&](ProfileValues& v) { Randomise(v, next); });
        break;
      case 3: {  // an import or a page found by following links
        auto record = doc.FindItem(doc.NewItem());
        record->WithLock([&](ProfileValues& v) { Randomise(v, next); });
        break;
      }
      case 4:
        if (doc.ItemCount() > 2) doc.RemoveItem(AnyItem()->GetId());
        break;
      case 5: {  // a worker's end, on its own thread
        auto record = AnyItem();
        std::thread([record] {
          record->WithLock([](ProfileValues& v) {
            if (v.UpdateState == state::kUpdating) v.UpdateState = state::kIdle;
            v.Kind = kind::kUnseen;
          });
        }).join();
        break;
      }
      case 6:  // whether a waiting item may start
        AnyItem()->SetPageFound(Pick(3) > 0);
        AnyItem()->SetVisible(Pick(4) > 0);
        break;
      case 7: {  // the profile read again
        if (Pick(4) > 0) break;
        std::vector<std::shared_ptr<CProfile>> loaded;
        for (const auto& item : doc.Items()) {
          auto record = std::make_shared<CProfile>();
          record->WithLock([&](ProfileValues& v) { v = item->Snapshot(); });
          loaded.push_back(record);
        }
        doc.AdoptLoaded(loaded);
        break;
      }
      default:  // the waiting ones put back to rest, so they come again
        for (const auto& item : doc.Items())
          if (item->GetUpdateState() == state::kWaiting) item->SetUpdateState(state::kIdle);
        break;
    }
  }

  std::mt19937 rng{GetParam()};
};

TEST_P(TableInStepTest, TicksActAsOnEveryRecord) {
  std::time_t now = LocalTime(1997, 6, 16, 7, 0);
  for (int i = 0; i < 30; ++i) {
    const int c = Channel(s, "c");
    Item(c)->WithLock([&](ProfileValues& v) { Randomise(v, now); });
  }
  static constexpr std::time_t kSteps[] = {60,   60,       60,    60,  0,     20,
                                           3600, 7 * 3600, 86400, -60, -10800};
  for (int round = 0; round < 400; ++round) {
    const std::time_t step = kSteps[Pick(11)];
    const std::time_t next = now + step;
    for (int changes = Pick(4); changes > 0; --changes) Change(next);
    now = next;
    if (!TickAgreesWithEveryRecord(now, "round " + std::to_string(round))) break;
  }
}

// Workers that start and keep their slot for a while, so that items wait
// with no slot free and the dispatch passes over those it has seen. Each
// dispatch is checked against the rule applied to every record: which items
// start in which slot, which go back to rest, what the tree is shown, and
// whether updates are active.
TEST_P(TableInStepTest, DispatchWithSlotsTakenActsAsOnEveryRecord) {
  starts = true;
  std::time_t now = LocalTime(1997, 6, 16, 7, 0);
  for (int i = 0; i < 40; ++i) {
    const int c = Channel(s, "c");
    Item(c)->WithLock([&](ProfileValues& v) { Randomise(v, now); });
  }
  std::set<int> shown;  // the Ids the tree shows as waiting
  for (int round = 0; round < 400; ++round) {
    for (int changes = Pick(4); changes > 0; --changes) Change(now + 60);
    if (Pick(3) == 0) {  // a few items asked for
      for (const auto& item : doc.Items())
        if (Pick(4) == 0 && item->GetUpdateState() == state::kIdle)
          item->SetUpdateState(state::kWaiting);
    }
    // Now and then the items of running workers go, the workers still
    // holding their slots (they end later).
    if (Pick(8) == 0)
      for (const Running& r : running)
        if (doc.ItemCount() > 2 && Pick(3) > 0) doc.RemoveItem(r.id);
    // Some workers end; never the last, whose end would run a step itself.
    while (running.size() > 1 && Pick(2) == 0) {
      const auto ended = running.begin() + Pick(static_cast<int>(running.size()));
      if (auto record = doc.FindItem(ended->id)) {
        record->WithLock([](ProfileValues& v) {
          if (v.UpdateState == state::kUpdating) v.UpdateState = state::kIdle;
        });
      }
      scheduler.WorkerFinished(false, ended->slot);
      running.erase(ended);
    }
    queue.Take();

    std::vector<int> free_slots;
    for (int slot = 0; slot < 4; ++slot)
      if (!scheduler.SlotBusy(slot)) free_slots.push_back(slot);
    std::vector<std::pair<int, int>> expected_starts;  // Id, slot
    std::vector<std::pair<int, int>> expected_images;  // Id, image
    std::vector<std::pair<int, int>> expected_states;  // Id, state afterwards
    bool expected_active = false;
    for (const auto& item : doc.Items()) {
      const ProfileValues v = item->Snapshot();
      int after = v.UpdateState;
      if (v.PageFound == 1 && v.Visible == 1 && IsBusy(v.UpdateState)) expected_active = true;
      if (v.UpdateState == state::kWaiting && v.PageFound != 1) {
        after = state::kIdle;
        if (v.Visible == 1) {
          shown.erase(v.Id);
          expected_images.push_back({v.Id, IdleImage(v.Kind, v.UnseenChildren)});
        }
      } else if (v.UpdateState == state::kWaiting && v.Visible == 1) {
        if (free_slots.empty()) {
          if (shown.insert(v.Id).second) expected_images.push_back({v.Id, WaitingImage(v.Kind)});
        } else {
          after = state::kUpdating;
          shown.erase(v.Id);
          expected_images.push_back({v.Id, UpdatingImage(v.Kind)});
          expected_starts.push_back({v.Id, free_slots.front()});
          free_slots.erase(free_slots.begin());
        }
      }
      expected_states.push_back({v.Id, after});
    }

    const std::size_t known = running.size();
    clock.Set(now);
    scheduler.Dispatch();
    std::vector<std::pair<int, int>> starts_seen;
    for (std::size_t i = known; i < running.size(); ++i)
      starts_seen.push_back({running[i].id, running[i].slot});
    std::vector<std::pair<int, int>> images_seen;
    for (const TreeMessage& message : queue.Take())
      if (const auto* image = std::get_if<MsgSetImage>(&message))
        images_seen.push_back({image->id, image->image});
    std::vector<std::pair<int, int>> states_seen;
    for (const auto& item : doc.Items())
      states_seen.push_back({item->GetId(), item->GetUpdateState()});
    const std::string at = "round " + std::to_string(round);
    ASSERT_EQ(starts_seen, expected_starts) << at;
    ASSERT_EQ(images_seen, expected_images) << at;
    ASSERT_EQ(states_seen, expected_states) << at;
    ASSERT_EQ(scheduler.updates_active(), expected_active) << at;
    now += 60;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, TableInStepTest, ::testing::Values(1u, 2u, 3u, 4u));

// Workers change records and add pages while the ticks run (the sanitizer
// run watches the locks); once they are done, nothing they changed is missed.
TEST_F(ScheduleTableTest, ChangesFromOtherThreadsDuringTicksAreNotLost) {
  std::vector<int> ids;
  for (int i = 0; i < 20; ++i) ids.push_back(Daily(s, 6, 0));
  const std::time_t final_tick = LocalTime(1997, 6, 16, 12, 0);
  std::thread worker([&] {
    for (int round = 0; round < 2000; ++round) {
      auto record = doc.FindItem(ids[static_cast<std::size_t>(round) % ids.size()]);
      record->SetDailyHour(round % 24);
      record->WithLock([&](ProfileValues& v) {
        v.UpdateState = round % 3 == 0 ? state::kHeld : state::kIdle;
        v.BytesTransferred += 1;
      });
      if (round % 100 == 0) {
        auto page = doc.FindItem(doc.NewItem());
        page->WithLock([](ProfileValues& v) {
          v.Kind = kind::kNeverRetrieved;
          v.DailyHour = 12;
        });
      }
    }
    for (int id : ids) {
      doc.FindItem(id)->WithLock([](ProfileValues& v) {
        v.UpdateState = state::kIdle;
        v.DailyHour = 12;
        v.ScheduleMark = 0;  // as an edit leaves it
      });
    }
  });
  for (int minute = 0; minute < 300; ++minute) Tick(LocalTime(1997, 6, 16, 7, 0) + minute * 60);
  worker.join();
  EXPECT_TRUE(TickAgreesWithEveryRecord(final_tick, "after the workers"));
  EXPECT_EQ(tried.size(), ids.size() + 20);
}

}  // namespace
}  // namespace tl
