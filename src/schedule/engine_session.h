// One run of the engine on a working directory, started and ended the same
// way by both front ends.
//
// Start-up, in this order: the password key, the settings, the working
// directory's lock, the document, recovery from the backup a run that did
// not end properly left behind, the new backup, the monitor, the front end's
// own steps (its listeners, splash and windows), the profile, the initial
// profiles, the load pass.
//
// Shutdown, in this order: save, the stop requests and the wait for the
// workers, save, the front end's own steps (window state, the notification
// program), the deletions marked for the exit, save, the backup's removal
// (only after a good save: a backup left marks a run that did not end
// properly), the lock's release.
//
// Threads: the front end's thread; workers only post into the queue.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/doc.h"
#include "model/workdir_lock.h"
#include "schedule/monitor.h"
#include "schedule/tree_message_queue.h"
#include "schedule/tree_model.h"
#include "settings/app_values.h"
#include "settings/secrets.h"

namespace tl {

inline constexpr const char* kWorkdirInUse =
    "The working directory is in use by another Tidelantern process.";

struct EngineStart {
  std::string settings_file;   // empty: the default locations
  bool wait_for_lock = false;  // wait for another holder to let go instead of failing
  // With another holder of the lock: the profile as last saved, read only,
  // without monitor; nothing is written.
  bool read_only_when_busy = false;
  bool monitoring = true;  // the scheduler and the workers
  // The automatic schedule's start value; unset: EnableMonitorOnStartup.
  std::optional<bool> auto_update;
  // The monitor exists (when monitoring), the profile is not open yet.
  std::function<void()> before_profile;
  // The initial profiles came in; `held_before` are the Administrative items
  // held for their command files before them.
  std::function<void(const std::vector<int>& held_before)> after_initial_profiles;
};

struct EngineShutdownSteps {
  std::function<void()> process_messages;  // applies what was posted to the tree
  // The stop requests and the wait; unset: Monitor::Shutdown.
  std::function<void()> wait_for_workers;
  std::function<void()> before_deletions;  // the front end's own end steps
};

class EngineSession {
 public:
  // `sink` is where the document posts; `queue` the queue behind it, which
  // the monitor drains.
  EngineSession(UserInterfacePort& ui, TreeMessageSink& sink, TreeMessageQueue& queue,
                const Clock& clock);
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  // The password key; false with the reason in *error when it cannot be
  // used (the session cannot start then).
  bool OpenKey(std::string* error);
  // The settings, with the key when there is one.
  void ReadSettings(const std::string& settings_file);

  // The whole start-up. False when the run cannot go on: *error is the text
  // to show, or empty when the document showed its message already.
  bool Start(const EngineStart& start, std::string* error);

  // The whole shutdown; once, and only after a start that opened the
  // profile. False when the profile could not be saved.
  bool Shutdown(const EngineShutdownSteps& steps);

  bool started() const { return opened_; }
  bool read_only() const { return read_only_; }
  // The start failed because another process holds the working directory.
  bool busy() const { return busy_; }
  AppValues& app() { return app_; }
  const AppValues& app() const { return app_; }
  const SecretBox* secrets() const { return secrets_.get(); }
  bool has_doc() const { return doc_ != nullptr; }
  CWathDoc& doc() const { return *doc_; }
  TreeModel& tree() { return *tree_; }
  Monitor* monitor() { return monitor_.get(); }
  const Monitor* monitor() const { return monitor_.get(); }

 private:
  bool LockWorkingDir(const EngineStart& start, std::string* error);

  UserInterfacePort& ui_;
  TreeMessageSink& sink_;
  TreeMessageQueue& queue_;
  const Clock& clock_;
  std::unique_ptr<SecretBox> secrets_;
  AppValues app_;
  WorkdirLock lock_;  // released at the end, after the workers and the document
  std::unique_ptr<CWathDoc> doc_;
  std::unique_ptr<TreeModel> tree_;
  std::unique_ptr<Monitor> monitor_;
  bool read_only_ = false;
  bool busy_ = false;
  bool opened_ = false;
};

}  // namespace tl
