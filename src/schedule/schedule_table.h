// ScheduleTable: the scheduler's copy of the schedule fields of every record,
// in table order, kept in step through the document's change log. A tick
// reads this flat copy instead of every record under its lock, and goes to a
// record only where the copy says there is something to do.
//
// Threads: the front end's thread only. Records change on any thread; a
// change made before Sync is in the table after it.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "model/doc.h"
#include "schedule/position_bits.h"

namespace tl {

class ScheduleTable {
 public:
  explicit ScheduleTable(CWathDoc& doc);

  static constexpr std::size_t kNone = PositionBits::kNone;

  // Takes in what changed since the last call (everything, the first time).
  // While a Walk lives it does nothing: the changes wait for the next call.
  void Sync();

  // Entries by index, 0 to size() - 1. The entry of a removed record may
  // stay for a while as a gap: its record() is null and its fields are to
  // be passed over.
  std::size_t size() const { return fields_.size(); }
  const ScheduleFields& fields(std::size_t index) const { return fields_[index]; }
  const std::shared_ptr<CProfile>& record(std::size_t index) const { return records_[index]; }

  // The busy entries (waiting, updating or asked to stop) in table order:
  // the first one from `from` on, kNone when there is none. With
  // `skip_quiet`, the entries marked quiet are passed over.
  std::size_t NextBusy(std::size_t from, bool skip_quiet) const {
    return busy_.Next(from, skip_quiet ? &quiet_ : nullptr);
  }
  // Marks a busy entry as one with nothing to do until its record changes:
  // the mark goes with the next change of the entry's fields.
  void MarkQuiet(std::size_t index) { quiet_.Set(index); }
  bool AnyQuiet() const { return quiet_.Any(); }

  // Keeps the entries where they are while it lives, for a walk by index.
  class Walk {
   public:
    explicit Walk(ScheduleTable& table) : table_(table) { ++table_.walks_; }
    ~Walk() { --table_.walks_; }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

   private:
    ScheduleTable& table_;
  };

 private:
  void Rebuild();
  void Refresh(int id);
  // Removes the gaps and marks the busy entries again.
  void Compact();
  std::size_t PositionOf(int id) const;  // where an entry with the Id is or belongs

  CWathDoc& doc_;
  std::shared_ptr<RecordChanges::Log> log_;
  std::vector<ScheduleFields> fields_;
  std::vector<std::shared_ptr<CProfile>> records_;
  PositionBits busy_;
  PositionBits quiet_;  // a part of busy_
  int walks_ = 0;
  // Entries of removed records still in place. A removal in the middle
  // would move every entry after it (a long run of updates removes an older
  // version each time), so entries are taken out in one pass once gaps
  // make up a quarter of the table.
  std::size_t gaps_ = 0;
  // A damaged profile may hold one Id twice; the changes name Ids, so such a
  // table is read whole on every Sync.
  bool repeated_ids_ = false;
};

}  // namespace tl
