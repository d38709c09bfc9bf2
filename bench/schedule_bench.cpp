// One scheduler tick over 100,000 items: the scheduling pass, the dispatch
// and the whole periodic step, with mixed schedules and nothing due, so the
// figure is the cost of looking at every item once a minute; and the step
// after some records changed, as when a minute's workers have ended.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "model/doc.h"
#include "schedule/scheduler.h"
#include "schedule/tree_message_queue.h"
#include "settings/secrets.h"
#include "support/fake_clock.h"
#include "support/stand_ins.h"

namespace tl {
namespace {

struct Table {
  test::SilentUi ui{MessageAnswer::No};
  TreeMessageQueue queue;
  test::FakeClock clock{867049260};  // 1997-06-23 07:01 UTC, a Monday
  test::ClearSecretBox box;
  CWathDoc doc{ui, queue, clock, box, "/nonexistent/Cache/"};
  std::unique_ptr<UpdateScheduler> scheduler;

  explicit Table(int items) {
    int subject = 0;
    for (int n = 0; n < items; ++n) {
      auto item = doc.FindItem(doc.NewItem());
      item->WithLock([&](ProfileValues& v) {
        if (n % 100 == 0) {
          subject = v.Id;
          v.ParentId = v.Id;
          v.Kind = kind::kSubject;
          return;
        }
        v.ParentId = subject;
        v.Kind = n % 3 == 0 ? kind::kUnseen : kind::kSeen;
        v.Name = "Channel " + std::to_string(n);
        v.Location = "http://www.example.com/page" + std::to_string(n) + ".htm";
        v.RepeatMode = n % 2;
        v.DailyHour = 9;
        v.EveryHours = 2;
        v.UseWindow = n % 4 == 1;
      });
    }
    scheduler =
        std::make_unique<UpdateScheduler>(doc, clock, SchedulerSettings{true, 16},
                                          [](std::shared_ptr<CProfile>, int) { return false; });
    doc.SetModified(false);
  }
};

Table& Shared() {
  static Table table(100000);
  return table;
}

void BM_SchedulingPass(benchmark::State& state) {
  Table& table = Shared();
  for (auto _ : state) table.scheduler->SchedulingPass();
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_SchedulingPass)->Unit(benchmark::kMillisecond);

void BM_Dispatch(benchmark::State& state) {
  Table& table = Shared();
  for (auto _ : state) table.scheduler->Dispatch();
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Dispatch)->Unit(benchmark::kMillisecond);

void BM_PeriodicStep(benchmark::State& state) {
  Table& table = Shared();
  for (auto _ : state) table.scheduler->PeriodicStep();
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_PeriodicStep)->Unit(benchmark::kMillisecond);

void BM_PeriodicStepAfterChanges(benchmark::State& state) {
  Table& table = Shared();
  const auto items = table.doc.Items();
  const auto changed = static_cast<std::size_t>(state.range(0));
  std::size_t next = 0;
  int minute = 0;
  for (auto _ : state) {
    // Spread over the table; a daily time moved by a minute is not due.
    for (std::size_t i = 0; i < changed; ++i)
      items[(next++ * 7919) % items.size()]->SetDailyMinute(minute);
    minute ^= 1;
    table.scheduler->PeriodicStep();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_PeriodicStepAfterChanges)->Arg(16)->Arg(1000)->Unit(benchmark::kMillisecond);

// The first step after the profile was read, when every record is read once.
void BM_PeriodicStepAfterLoad(benchmark::State& state) {
  Table& table = Shared();
  for (auto _ : state) {
    table.doc.changes().NoteEverything();
    table.scheduler->PeriodicStep();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_PeriodicStepAfterLoad)->Unit(benchmark::kMillisecond);

// A dispatch in the middle of `update --all` over 20,000 Channels: every
// slot is taken and every waiting item already shows that it waits, so
// there is nothing to do. A long run dispatches once per group of updates.
void BM_DispatchWhileAllWait(benchmark::State& state) {
  Table table(0);
  for (int n = 0; n < 20000; ++n) {
    table.doc.FindItem(table.doc.NewItem())->WithLock([&](ProfileValues& v) {
      v.Kind = kind::kSeen;
      v.UpdateState = state::kWaiting;
    });
  }
  UpdateScheduler scheduler(table.doc, table.clock, SchedulerSettings{true, 16},
                            [](std::shared_ptr<CProfile>, int) { return true; });
  scheduler.Dispatch();  // takes every slot
  for (auto _ : state) scheduler.Dispatch();
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_DispatchWhileAllWait)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tl

BENCHMARK_MAIN();
