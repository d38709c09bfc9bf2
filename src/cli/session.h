// One run of the command line on a working directory: the settings, the
// password key, the working directory's lock, the profile's life cycle
// (recovery, backup, load pass, save, deletion of marked items) and the tree
// built from the engine's messages.
//
// Threads: the main thread; workers only post into the message queue.
#pragma once

#include <memory>
#include <string>

#include "base/clock.h"
#include "cli/cli_ui.h"
#include "notify/notify_dispatcher.h"
#include "present/viewing.h"
#include "schedule/engine_session.h"
#include "schedule/ui_redirect.h"

namespace tl::cli {

struct GlobalOptions {
  std::string settings_file;
  bool json = false;
  bool yes = false;
  bool wait = false;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitNothingDone = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUpdateFailed = 3;  // `update`, `run`: some update failed

class Session {
 public:
  explicit Session(const GlobalOptions& options);

  // Reads the settings and opens the working directory. A read-only command
  // may go on without the lock when another process holds it (nothing is then
  // written); any other command fails then. Answers kExitOk or the status to
  // end with (the message was printed).
  // A monitoring command gets the scheduler and the workers; `auto_update`
  // is the automatic schedule's start value then.
  // A command that a running monitor can carry out (`forwardable`) does not
  // fail when that monitor holds the directory: the session is then remote
  // and the command sends its request with Forward.
  int Open(bool read_only_command, bool monitoring = false, bool auto_update = false,
           bool forwardable = false);
  // Only the settings and the key: for a command that talks to the process
  // holding the working directory.
  int OpenSettingsOnly();
  // The end of the life cycle: running updates stopped (waiting about three
  // minutes at most), marked items deleted, the profile saved when
  // modified, the backup removed, the lock released. Answers kExitOk, or
  // kExitNothingDone when the profile could not be saved.
  int Close();

  bool read_only() const { return engine_.read_only(); }
  bool remote() const { return remote_; }
  const GlobalOptions& options() const { return options_; }
  CWathDoc& doc() { return engine_.doc(); }
  AppValues& app() { return engine_.app(); }
  CliUi& ui() { return ui_; }
  RedirectingUi& doc_ui() { return doc_ui_; }
  const SecretBox* secrets() const { return engine_.secrets(); }
  TreeModel& tree() { return engine_.tree(); }
  Monitor& monitor() { return *engine_.monitor(); }  // monitoring commands only
  // The notification workers and the client of the notification program,
  // made on first use; shutdown then ends an idle program.
  NotificationDispatcher& notifications();

  // Applies the messages posted so far to the tree; a page that a command
  // file displays is printed as `view` prints it.
  void Drain();
  TreeMessageSink& queue() { return queue_; }
  // The Presentation settings and directories for the viewing commands.
  // The view defaults from the Presentation settings (remote sessions too).
  ViewOptions DefaultViewOptions() const;
  // Those over this session's document.
  ViewEnvironment ViewEnv();
  // The depth of an item's tree entry (0 for a Subject), or -1 when the tree
  // does not show it.
  int DepthOf(int id) const;

 private:
  void Present(const TreeMessage& message);

  GlobalOptions options_;
  CliUi ui_;
  RedirectingUi doc_ui_{ui_};
  SystemClock clock_;
  TreeMessageQueue queue_;
  // The document and the monitor speak through doc_ui_.
  EngineSession engine_;
  bool remote_ = false;
  // After the engine: the workers end before the document goes.
  std::unique_ptr<NotifierClient> notifier_;
  std::unique_ptr<NotificationDispatcher> notifications_;
};

}  // namespace tl::cli
