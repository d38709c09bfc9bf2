// The change log that lets a reader keep a copy of the schedule fields: what
// the records and the document note, and when a reader must read everything.
#include "model/record_changes.h"

#include <gtest/gtest.h>

#include "model/doc.h"
#include "support/fake_clock.h"
#include "support/plain_secret_box.h"
#include "support/recording_sink.h"
#include "support/scripted_ui.h"

namespace tl {
namespace {

std::vector<int> TakeIds(RecordChanges::Log& log) {
  auto taken = log.Take();
  EXPECT_FALSE(taken.everything);
  return taken.ids;
}

TEST(RecordChanges, RecordsNoteChangesOfTheirScheduleFieldsOnly) {
  auto changes = std::make_shared<RecordChanges>();
  auto log = changes->Subscribe();
  EXPECT_TRUE(log->Take().everything);  // a new reader has seen nothing yet
  CProfile record(7);
  record.ReportChangesTo(changes);

  record.SetName("other fields are not the table's");
  record.SetBytesTransferred(100);
  record.SetDailyHour(8);  // the value it had
  record.WithLock([](ProfileValues& v) { v.LastMonitoredTime = 5; });
  EXPECT_TRUE(TakeIds(*log).empty());

  record.SetDailyHour(9);
  record.SetUpdateState(state::kWaiting);
  record.WithLock([](ProfileValues& v) { v.ScheduleMark = 60; });
  EXPECT_TRUE(record.SetFieldText("OnMonday", "0"));
  EXPECT_FALSE(record.SetFieldText("OnMonday", "2"));  // refused: nothing changed
  CProfile source(8);
  source.SetEveryMinutes(15);
  CopyProfileProperties(source, record);
  EXPECT_EQ(TakeIds(*log), (std::vector<int>{7, 7, 7, 7, 7}));

  record.ReportChangesTo(nullptr);
  record.SetDailyHour(10);
  EXPECT_TRUE(TakeIds(*log).empty());
}

TEST(RecordChanges, AReaderNobodyTakesFromStopsCountingIds) {
  RecordChanges changes;
  auto slow = changes.Subscribe();
  auto quick = changes.Subscribe();
  slow->Take();
  quick->Take();
  for (std::size_t i = 0; i <= RecordChanges::kMaxNoted; ++i) {
    changes.Note(static_cast<int>(i));
    if (i == 3) {
      EXPECT_EQ(TakeIds(*quick), (std::vector<int>{0, 1, 2, 3}));
    }
  }
  auto taken = slow->Take();
  EXPECT_TRUE(taken.everything);
  EXPECT_TRUE(taken.ids.empty());
  EXPECT_TRUE(TakeIds(*slow).empty());  // and from then on counts again
  quick.reset();
  changes.Note(1);  // a reader that is gone is skipped
  EXPECT_EQ(TakeIds(*slow), std::vector<int>{1});
}

TEST(RecordChanges, TheDocumentNotesAddedRemovedAndLoadedRecords) {
  test::ScriptedUi ui;
  test::RecordingSink sink;
  test::FakeClock clock(0);
  test::PlainSecretBox secrets;
  CWathDoc doc(ui, sink, clock, secrets, "/nonexistent/Cache/");
  auto log = doc.changes().Subscribe();
  log->Take();

  const int a = doc.NewItem();
  const int b = doc.NewItem();
  auto held = doc.FindItem(b);  // as a worker holds it
  doc.FindItem(a)->SetRepeatMode(1);
  doc.RemoveItem(b);
  held->SetRepeatMode(1);  // no longer the table's
  EXPECT_EQ(TakeIds(*log), (std::vector<int>{a, b, a, b}));

  std::vector<std::shared_ptr<CProfile>> loaded{std::make_shared<CProfile>(4)};
  doc.AdoptLoaded(loaded);
  EXPECT_TRUE(log->Take().everything);
  loaded[0]->SetDailyMinute(30);
  EXPECT_EQ(TakeIds(*log), std::vector<int>{4});
}

}  // namespace
}  // namespace tl
