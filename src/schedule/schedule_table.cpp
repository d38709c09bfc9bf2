/*
 * Keeps a flat copy of the records' schedule fields in Id order, with bit sets marking busy and
 * quiet entries. Sync takes the changed Ids from the document's log, then rereads everything or
 * refreshes single entries found by binary search. Fields, records and both bit sets share one
 * index, so an insertion or compaction must treat all four alike.
 */
#include "schedule/schedule_table.h"

#include <algorithm>

namespace tl {

namespace {

ScheduleFields Read(const CProfile& record) {
  return record.WithLock([](const ProfileValues& v) { return ScheduleFieldsOf(v); });
}

bool IsBusy(const ScheduleFields& fields) {
  return fields.UpdateState == state::kWaiting || fields.UpdateState == state::kUpdating ||
         fields.UpdateState == state::kStopRequested;
}

}  // namespace

ScheduleTable::ScheduleTable(CWathDoc& doc) : doc_(doc), log_(doc.changes().Subscribe()) {}

void ScheduleTable::Sync() {
  // Returns before taking from the log, so the changes stay there for a Sync after the walk.
  if (walks_ > 0) return;
  auto taken = log_->Take();
  // Past a point, reading every record once costs less than finding each
  // changed one.
  if (taken.everything || repeated_ids_ || taken.ids.size() > fields_.size() / 8 + 64) {
    // With 8000 entries the limit is 8000 / 8 + 64 = 1064 changes, counted before duplicates are
    // dropped.
    Rebuild();
    return;
  }
  std::sort(taken.ids.begin(), taken.ids.end());
  taken.ids.erase(std::unique(taken.ids.begin(), taken.ids.end()), taken.ids.end());
  for (int id : taken.ids) Refresh(id);
}

void ScheduleTable::Rebuild() {
  records_ = doc_.Items();
  fields_.resize(records_.size());
  busy_.Clear();
  quiet_.Clear();
  gaps_ = 0;
  repeated_ids_ = false;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    fields_[i] = Read(*records_[i]);
    if (IsBusy(fields_[i])) busy_.Set(i);
    // Descending Ids count too, since the binary search in PositionOf needs rising ones.
    if (i > 0 && fields_[i].Id <= fields_[i - 1].Id) repeated_ids_ = true;
  }
}

std::size_t ScheduleTable::PositionOf(int id) const {
  return static_cast<std::size_t>(
      std::lower_bound(fields_.begin(), fields_.end(), id,
                       [](const ScheduleFields& f, int key) { return f.Id < key; }) -
      fields_.begin());
}

void ScheduleTable::Refresh(int id) {
  const std::size_t at = PositionOf(id);
  const bool present = at < fields_.size() && fields_[at].Id == id;
  auto record = doc_.FindItem(id);
  if (!record) {
    if (present && records_[at]) {
      // Left in place with its Id, so the search by Id stays in order.
      busy_.Reset(at);
      quiet_.Reset(at);
      records_[at] = nullptr;
      // With 1000 entries the limit is 314, so the 315th gap compacts and positions found earlier
      // no longer hold.
      if (++gaps_ > fields_.size() / 4 + 64) Compact();
    }
    return;
  }
  ScheduleFields fields = Read(*record);
  fields.Id = id;  // the position it is kept at
  if (present) {
    if (!records_[at]) --gaps_;
    fields_[at] = fields;
    records_[at] = std::move(record);
  } else {
    fields_.insert(fields_.begin() + static_cast<std::ptrdiff_t>(at), fields);
    records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(at), std::move(record));
    busy_.InsertAt(at);
    quiet_.InsertAt(at);
  }
  // Dropped even when the entry stays busy, so a walk that skips quiet entries looks at it again.
  quiet_.Reset(at);
  if (IsBusy(fields))
    busy_.Set(at);
  else
    busy_.Reset(at);
}

void ScheduleTable::Compact() {
  std::size_t kept = 0;
  busy_.Clear();
  quiet_.Clear();
  // kept never passes i, so no entry is overwritten before it is read.
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (!records_[i]) continue;
    if (kept != i) {
      fields_[kept] = fields_[i];
      records_[kept] = std::move(records_[i]);
    }
    if (IsBusy(fields_[kept])) busy_.Set(kept);
    ++kept;
  }
  fields_.resize(kept);
  records_.resize(kept);
  gaps_ = 0;
}

}  // namespace tl
