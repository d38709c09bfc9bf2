// UpdateScheduler: decides when items are updated and starts their workers.
// Items become due by their schedule, on start-up or by the update commands;
// due items wait in the table until one of the connection slots is free and
// are started in table order.
//
// Threads: everything here runs on the front end's thread (the one that
// drains the tree messages). Workers only change records and post messages;
// their end reaches WorkerFinished through MsgWorkerDone.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/doc.h"
#include "model/ports.h"
#include "schedule/schedule_rules.h"
#include "schedule/schedule_table.h"

namespace tl {

struct SchedulerSettings {
  bool auto_update = false;  // setting EnableMonitorOnStartup
  int max_connections = 4;   // setting Connections, 1..16
};

// Starts an update worker for the item in the slot; false when no thread
// could be started. The item is already in state 2.
using WorkerStarter = std::function<bool(std::shared_ptr<CProfile> item, int slot)>;

// Steps that belong to other subsystems. Each may be left empty; the
// scheduler then skips it.
struct SchedulerSeams {
  // The Channel Guide publisher's check for an automatic publication.
  std::function<void()> check_auto_publish;
  // The notification workers; true when a run was started (it then reports
  // its end with MsgOnScreenNotifyDone / MsgNotifyDone).
  std::function<bool()> start_onscreen_notify;
  std::function<bool()> start_notify;
  // The single-page fetch thread for an Administrative item; the slot is
  // max_connections + 1. It reports its end with MsgAdminFetchDone.
  std::function<bool(std::shared_ptr<CProfile> item, int slot)> start_admin_fetch;
  // The rest of the publisher's end (pending guide notifications, closing
  // its box), run when MsgPublishDone arrives.
  std::function<void()> publish_done;
};

class UpdateScheduler final : public SchedulerHooks {
 public:
  static constexpr int kMaxSlots = 16;
  static constexpr std::size_t kPromptStepLimit = 500;  // commands defer to the tick at this size

  UpdateScheduler(CWathDoc& doc, const Clock& clock, SchedulerSettings settings,
                  WorkerStarter start_worker);

  void SetSeams(SchedulerSeams seams) { seams_ = std::move(seams); }
  const SchedulerSeams& seams() const { return seams_; }
  // Called with the item's Id when a worker's end message is handled.
  void SetFinishedListener(std::function<void(int id, bool failed)> listener) {
    finished_listener_ = std::move(listener);
  }

  // SchedulerHooks, called by the document's load pass and commands.
  void CatchUpDaily(CProfile& item) override;
  void PeriodicStep() override;
  void NoteUpdatesActive() override { updates_active_ = true; }
  void NoteStartupHidden() override { startup_hidden_ = true; }

  void SchedulingPass();
  void Dispatch();
  // The handler of MsgWorkerDone; the failed flag is not used here.
  void WorkerFinished(bool failed, int slot);
  // The front end's initial update has ended: run a step for hidden items.
  void AfterInitialUpdate();

  // Handles the messages that end a background run (worker, administrative
  // fetch, notification workers, publisher). False for other messages.
  bool HandleMessage(const TreeMessage& message);

  // Commands. `selected` is the selected item's Id.
  void UpdateCurrent(int selected);
  void UpdateAll();
  void StopAll();  // does nothing unless CanStopAll()
  void StopCurrent(int selected);
  // Shutdown: the schedule is switched off, nothing starts any more, every
  // waiting item goes idle and every updating item is asked to stop.
  void StopForShutdown();
  void ToggleAutoUpdate() { auto_update_ = !auto_update_; }
  bool CanStopAll() const { return updates_active_; }
  std::string AutoUpdateMenuText() const;

  bool auto_update() const { return auto_update_; }
  int max_connections() const { return max_connections_; }
  int running_workers() const { return running_workers_; }
  bool updates_active() const { return updates_active_; }
  bool stop_requested() const { return stop_requested_; }
  bool startup_hidden() const { return startup_hidden_; }
  bool admin_fetch_running() const { return admin_fetch_running_; }
  bool publishing() const { return publishing_; }
  void SetPublishing(bool publishing) { publishing_ = publishing; }
  bool SlotBusy(int slot) const;
  // The Id of the item whose worker holds the slot, or -1.
  int SlotItem(int slot) const;

 private:
  void PostImage(int id, int image);
  void ShowWaiting(int id, int item_kind);
  void ShowIdle(int id, int item_kind, int unseen);
  // A waiting item becomes idle (its idle image back), an updating one is
  // asked to stop.
  void StopItem(CProfile& item);
  void PromptStep();  // PeriodicStep unless the table is large
  // Some visible item waits that a free slot could start (its PageFound is 1).
  bool MoreWaitToStart();
  int LowestFreeSlot() const;

  CWathDoc& doc_;
  const Clock& clock_;
  ScheduleTable table_;
  WorkerStarter start_worker_;
  SchedulerSeams seams_;
  std::function<void(int, bool)> finished_listener_;

  bool auto_update_;
  int max_connections_;
  std::vector<bool> slot_busy_;
  std::vector<int> slot_item_;
  int running_workers_ = 0;
  bool updates_active_ = false;
  bool publishing_ = false;
  bool stop_requested_ = false;
  bool startup_hidden_ = false;
  bool admin_fetch_running_ = false;
  bool onscreen_notify_running_ = false;
  bool notify_running_ = false;
  bool shutting_down_ = false;

  // Items whose waiting image has been posted, so a long queue does not
  // repost it on every tick.
  std::unordered_set<int> waiting_shown_;

  // When the step last saved the profile; the step a worker's end brings
  // in the middle of a run skips the save while it is this recent.
  static constexpr std::time_t kSaveInterval = 60;
  std::optional<std::time_t> last_save_;
  bool save_deferred_ = false;

  // The clock value CatchUpDaily last saw and its calendar day.
  std::optional<std::pair<std::time_t, ScheduleDay>> catch_up_day_;

  // Re-entry guards, one per step of PeriodicStep.
  bool in_save_ = false;
  bool in_schedule_ = false;
  bool in_dispatch_ = false;
  bool in_publish_check_ = false;
  bool in_notify_ = false;
};

}  // namespace tl
