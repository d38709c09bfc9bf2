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
#include "present/viewing.h"
#include "schedule/engine_session.h"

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

class Session {
 public:
  explicit Session(const GlobalOptions& options);

  // Reads the settings and opens the working directory. A read-only command
  // may go on without the lock when another process holds it (nothing is then
  // written); any other command fails then. Answers kExitOk or the status to
  // end with (the message was printed).
  // A monitoring command gets the scheduler and the workers; `auto_update`
  // is the automatic schedule's start value then.
  int Open(bool read_only_command, bool monitoring = false, bool auto_update = false);
  // Only the settings and the key: for a command that talks to the process
  // holding the working directory.
  int OpenSettingsOnly();
  // The end of the life cycle: running updates stopped (waiting about three
  // minutes at most), marked items deleted, the profile saved when
  // modified, the backup removed, the lock released. Answers kExitOk, or
  // kExitNothingDone when the profile could not be saved.
  int Close();

  bool read_only() const { return engine_.read_only(); }
  const GlobalOptions& options() const { return options_; }
  CWathDoc& doc() { return engine_.doc(); }
  AppValues& app() { return engine_.app(); }
  CliUi& ui() { return ui_; }
  const SecretBox* secrets() const { return engine_.secrets(); }
  TreeModel& tree() { return engine_.tree(); }
  Monitor& monitor() { return *engine_.monitor(); }  // monitoring commands only

  // Applies the messages posted so far to the tree; a page that a command
  // file displays is printed as `view` prints it.
  void Drain();
  TreeMessageSink& queue() { return queue_; }
  // The Presentation settings and directories for the viewing commands.
  ViewEnvironment ViewEnv();
  // The depth of an item's tree entry (0 for a Subject), or -1 when the tree
  // does not show it.
  int DepthOf(int id) const;

 private:
  void Present(const TreeMessage& message);

  GlobalOptions options_;
  CliUi ui_;
  SystemClock clock_;
  TreeMessageQueue queue_;
  EngineSession engine_;
};

// What `view` prints for a pane display: the file, or the URL of a web page.
std::string ShownPath(const PaneDisplay& display);

}  // namespace tl::cli
