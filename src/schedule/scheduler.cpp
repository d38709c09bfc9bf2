#include "schedule/scheduler.h"

#include <algorithm>

#include "model/tree_images.h"
#include "schedule/schedule_rules.h"

namespace tl {

namespace {

// Marks a step as running for its scope; a nested call of the same step
// sees the flag and skips.
class StepGuard {
 public:
  explicit StepGuard(bool& flag) : flag_(flag), entered_(!flag) {
    if (entered_) flag_ = true;
  }
  ~StepGuard() {
    if (entered_) flag_ = false;
  }
  bool entered() const { return entered_; }

 private:
  bool& flag_;
  bool entered_;
};

}  // namespace

UpdateScheduler::UpdateScheduler(CWathDoc& doc, const Clock& clock, SchedulerSettings settings,
                                 WorkerStarter start_worker)
    : doc_(doc),
      clock_(clock),
      table_(doc),
      start_worker_(std::move(start_worker)),
      auto_update_(settings.auto_update),
      max_connections_(std::clamp(settings.max_connections, 1, kMaxSlots)),
      slot_busy_(max_connections_, false),
      slot_item_(max_connections_, -1) {}

bool UpdateScheduler::SlotBusy(int slot) const {
  return slot >= 0 && slot < max_connections_ && slot_busy_[slot];
}

int UpdateScheduler::SlotItem(int slot) const {
  return slot >= 0 && slot < max_connections_ ? slot_item_[slot] : -1;
}

int UpdateScheduler::LowestFreeSlot() const {
  for (int i = 0; i < max_connections_; ++i)
    if (!slot_busy_[i]) return i;
  return -1;
}

void UpdateScheduler::PostImage(int id, int image) {
  doc_.tree().Post(MsgSetImage{image, image, id});
}

void UpdateScheduler::ShowWaiting(int id, int item_kind) {
  if (waiting_shown_.insert(id).second) PostImage(id, WaitingImage(item_kind));
}

void UpdateScheduler::ShowIdle(int id, int item_kind, int unseen) {
  waiting_shown_.erase(id);
  PostImage(id, IdleImage(item_kind, unseen));
}

void UpdateScheduler::PromptStep() {
  if (doc_.ItemCount() < kPromptStepLimit) PeriodicStep();
}

void UpdateScheduler::CatchUpDaily(CProfile& item) {
  // The load pass asks for every item in turn: the local calendar (a time
  // zone look-up each) is worked out once per second of the clock.
  const std::time_t now = clock_.Now();
  if (!catch_up_day_ || catch_up_day_->first != now) catch_up_day_.emplace(now, ScheduleDayOf(now));
  const ScheduleDay& day = catch_up_day_->second;
  bool visible = false;
  const bool due = item.WithLock([&](ProfileValues& v) {
    if (!MissedDailyUpdate(v, day)) return false;
    v.UpdateState = state::kWaiting;
    visible = v.Visible == 1;
    return true;
  });
  if (due && visible) updates_active_ = true;
  if (due && !visible) startup_hidden_ = true;
}

void UpdateScheduler::PeriodicStep() {
  {
    StepGuard guard(in_save_);
    if (guard.entered() && doc_.IsModified() && !save_deferred_) {
      doc_.SaveProfile();
      last_save_ = clock_.Now();
    }
  }
  if (auto_update_) {
    StepGuard guard(in_schedule_);
    if (guard.entered()) SchedulingPass();
  }
  if (!publishing_) {
    StepGuard guard(in_dispatch_);
    if (guard.entered()) Dispatch();
  }
  if (!updates_active_ && seams_.check_auto_publish) {
    StepGuard guard(in_publish_check_);
    if (guard.entered()) seams_.check_auto_publish();
  }
  {
    StepGuard guard(in_notify_);
    if (guard.entered()) {
      if (!onscreen_notify_running_ && seams_.start_onscreen_notify)
        onscreen_notify_running_ = seams_.start_onscreen_notify();
      if (!notify_running_ && seams_.start_notify) notify_running_ = seams_.start_notify();
    }
  }
}

void UpdateScheduler::SchedulingPass() {
  // Due items only become waiting here; the dispatch of the same step starts
  // them or shows their waiting image.
  table_.Sync();
  const ScheduleDay day = ScheduleDayOf(clock_.Now());
  for (std::size_t i = 0; i < table_.size(); ++i) {
    if (!table_.record(i)) continue;  // removed
    // The rule tried on the table's copy: most items have nothing to do this
    // minute, and only those that move their mark or become due are locked.
    ScheduleFields probe = table_.fields(i);
    if (!ApplySchedule(probe, day) && probe.ScheduleMark == table_.fields(i).ScheduleMark) continue;
    table_.record(i)->WithLock([&](ProfileValues& v) {
      if (ApplySchedule(v, day)) v.UpdateState = state::kWaiting;
    });
  }
}

void UpdateScheduler::Dispatch() {
  if (shutting_down_) return;
  bool busy = false;
  const std::time_t now = clock_.Now();
  // Only the fields the dispatch looks at: a whole record per item would cost
  // more than the look itself on a large tree.
  struct Look {
    field_type::Int Id, UpdateState, Kind, UnseenChildren;
    field_type::Bool PageFound, Visible, CommandFileHeld;
  };
  // An item at rest or held has nothing to do here, so only the busy ones
  // are looked at. One that was left waiting for a slot, and has not changed
  // since, is quiet: while no slot is free, a look at it would change
  // nothing, so it is passed over (a long run holds thousands of them).
  table_.Sync();
  const ScheduleTable::Walk walk(table_);
  // Slots change only through the starts below (and whatever their callers
  // do), so the lowest free one is looked for again only after each start.
  int free_slot = LowestFreeSlot();
  for (std::size_t at = table_.NextBusy(0, free_slot < 0); at != ScheduleTable::kNone;
       at = table_.NextBusy(at + 1, free_slot < 0)) {
    const std::shared_ptr<CProfile> item = table_.record(at);
    const Look v = item->WithLock([](const ProfileValues& current) {
      return Look{
          current.Id,        current.UpdateState, current.Kind,           current.UnseenChildren,
          current.PageFound, current.Visible,     current.CommandFileHeld};
    });
    if (v.PageFound != 1) {
      // A page that was not found is never started: a waiting one goes back
      // to rest at once, so no command finds it held.
      const bool to_idle = item->WithLock([](ProfileValues& current) {
        if (current.UpdateState != state::kWaiting) return false;
        current.UpdateState = state::kIdle;
        return true;
      });
      if (to_idle && v.Visible == 1) ShowIdle(v.Id, v.Kind, v.UnseenChildren);
      continue;
    }
    if (v.UpdateState == state::kWaiting && v.Visible == 1) {
      busy = true;
      const int slot = free_slot;
      if (slot < 0) {
        ShowWaiting(v.Id, v.Kind);
        table_.MarkQuiet(at);
        continue;
      }
      // The run figures count from here. They are seen only while the item
      // updates, so one that keeps waiting is left alone: a long run
      // dispatches thousands of times over thousands of waiting items.
      item->ResetRunFigures(now);
      item->SetUpdateState(state::kUpdating);
      waiting_shown_.erase(v.Id);
      PostImage(v.Id, UpdatingImage(v.Kind));
      slot_busy_[slot] = true;
      slot_item_[slot] = v.Id;
      ++running_workers_;
      stop_requested_ = false;
      if (!start_worker_ || !start_worker_(item, slot)) {
        // No thread: the item goes back to rest and the slot stays free, so
        // neither is lost.
        item->SetUpdateState(state::kIdle);
        slot_busy_[slot] = false;
        slot_item_[slot] = -1;
        --running_workers_;
        ShowIdle(v.Id, v.Kind, v.UnseenChildren);
      }
      free_slot = LowestFreeSlot();
    } else if (v.UpdateState == state::kWaiting && v.Visible != 1) {
      // An imported one the user has not allowed yet keeps waiting.
      if (v.CommandFileHeld != 0) continue;
      item->ResetRunFigures(now);
      // Without a fetcher the item keeps waiting, as when one is running.
      if (!admin_fetch_running_ && seams_.start_admin_fetch) {
        item->SetUpdateState(state::kUpdating);
        admin_fetch_running_ = true;
        if (!seams_.start_admin_fetch(item, max_connections_ + 1)) {
          item->SetUpdateState(state::kIdle);
          admin_fetch_running_ = false;
        }
        free_slot = LowestFreeSlot();
      }
    } else if ((v.UpdateState == state::kUpdating || v.UpdateState == state::kStopRequested) &&
               v.Visible == 1) {
      busy = true;
    }
  }
  // Every quiet one is a visible item waiting.
  updates_active_ = busy || table_.AnyQuiet();
}

void UpdateScheduler::WorkerFinished(bool failed, int slot) {
  const int id = SlotItem(slot);
  if (finished_listener_ && id >= 0) finished_listener_(id, failed);
  if (running_workers_ > 0) --running_workers_;
  if (running_workers_ == 0) {
    updates_active_ = false;
    // In a long run the last worker ends between every group of updates;
    // while more wait to start, a profile saved within the last minute
    // waits for a later step instead of being written each time.
    save_deferred_ = last_save_ && clock_.Now() - *last_save_ < kSaveInterval && MoreWaitToStart();
    PeriodicStep();
    save_deferred_ = false;
  }
  // Freed only now: a step run by the last worker's end still sees the slot
  // as taken, so the next item starts in the slot another worker freed.
  if (slot >= 0 && slot < max_connections_) {
    slot_busy_[slot] = false;
    slot_item_[slot] = -1;
  }
}

bool UpdateScheduler::MoreWaitToStart() {
  table_.Sync();
  if (table_.AnyQuiet()) return true;  // each one waits for a slot
  const ScheduleTable::Walk walk(table_);
  for (std::size_t at = table_.NextBusy(0, false); at != ScheduleTable::kNone;
       at = table_.NextBusy(at + 1, false)) {
    const bool waiting = table_.record(at)->WithLock([](const ProfileValues& v) {
      return v.UpdateState == state::kWaiting && v.PageFound == 1 && v.Visible == 1;
    });
    if (waiting) return true;
  }
  return false;
}

void UpdateScheduler::AfterInitialUpdate() {
  if (startup_hidden_) PeriodicStep();
}

bool UpdateScheduler::HandleMessage(const TreeMessage& message) {
  if (const auto* m = std::get_if<MsgWorkerDone>(&message)) {
    WorkerFinished(m->failed, m->slot);
  } else if (std::holds_alternative<MsgAdminFetchDone>(message)) {
    admin_fetch_running_ = false;
    PeriodicStep();
  } else if (std::holds_alternative<MsgOnScreenNotifyDone>(message)) {
    onscreen_notify_running_ = false;
  } else if (std::holds_alternative<MsgNotifyDone>(message)) {
    notify_running_ = false;
  } else if (std::holds_alternative<MsgPublishDone>(message)) {
    publishing_ = false;
    if (seams_.publish_done) seams_.publish_done();
    doc_.SetModified();
    PeriodicStep();
  } else {
    return false;
  }
  return true;
}

void UpdateScheduler::UpdateCurrent(int selected) {
  auto item = doc_.FindItem(selected);
  if (doc_.ItemCount() == 0 || !item) {
    doc_.ui().Tell("Nothing to update.");
    return;
  }
  const ProfileValues v = item->Snapshot();
  if (!kind::IsChannelOrPage(v.Kind)) {
    doc_.ui().Tell("Please select a Channel to update.");
    return;
  }
  switch (v.UpdateState) {
    case state::kIdle:
      // Asked for by name: a page not found before is tried again.
      item->WithLock([](ProfileValues& current) {
        current.PageFound = 1;
        current.UpdateState = state::kWaiting;
      });
      if (v.Visible == 1) {
        ShowWaiting(v.Id, v.Kind);
        updates_active_ = true;
      }
      PromptStep();
      break;
    case state::kUpdating:
      doc_.ui().Tell("Channel is being updated.");
      break;
    case state::kStopRequested:
      doc_.ui().Tell("Unable to update this Channel at this time.");
      break;
    default:
      break;
  }
}

void UpdateScheduler::UpdateAll() {
  bool any = false;
  for (const auto& item : doc_.Items()) {
    int id = 0, item_kind = 0;
    const bool queued = item->WithLock([&](ProfileValues& v) {
      if (v.PageFound != 1 || !kind::IsChannelOrPage(v.Kind) || v.UpdateState != state::kIdle ||
          v.Visible != 1)
        return false;
      v.UpdateState = state::kWaiting;
      id = v.Id;
      item_kind = v.Kind;
      return true;
    });
    if (queued) {
      ShowWaiting(id, item_kind);
      any = true;
    }
  }
  if (any) {
    updates_active_ = true;
    PromptStep();
  }
}

void UpdateScheduler::StopItem(CProfile& item) {
  ProfileValues v;
  bool to_idle = false;
  item.WithLock([&](ProfileValues& current) {
    if (current.UpdateState == state::kWaiting) {
      current.UpdateState = state::kIdle;
      to_idle = true;
    } else if (current.UpdateState == state::kUpdating) {
      current.UpdateState = state::kStopRequested;
    }
    v.Id = current.Id;
    v.Kind = current.Kind;
    v.Visible = current.Visible;
    v.UnseenChildren = current.UnseenChildren;
  });
  if (to_idle && v.Visible == 1) ShowIdle(v.Id, v.Kind, v.UnseenChildren);
}

void UpdateScheduler::StopAll() {
  if (!CanStopAll()) return;
  stop_requested_ = true;
  for (const auto& item : doc_.Items()) StopItem(*item);
  PromptStep();
}

void UpdateScheduler::StopForShutdown() {
  shutting_down_ = true;
  auto_update_ = false;
  stop_requested_ = true;
  for (const auto& item : doc_.Items()) {
    item->WithLock([&](ProfileValues& v) {
      if (v.UpdateState == state::kWaiting) v.UpdateState = state::kIdle;
      if (v.UpdateState == state::kUpdating) v.UpdateState = state::kStopRequested;
    });
  }
}

void UpdateScheduler::StopCurrent(int selected) {
  auto item = doc_.FindItem(selected);
  if (!item) return;
  StopItem(*item);
  PromptStep();
}

std::string UpdateScheduler::AutoUpdateMenuText() const {
  return auto_update_ ? "&Disable Automatic Update Schedule" : "&Enable Automatic Update Schedule";
}

}  // namespace tl
