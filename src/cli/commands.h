// The commands of tidelantern-cli. Each takes its arguments (after the
// command word) and the session, prints its results on stdout and answers the
// exit status.
#pragma once

#include <signal.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/session.h"

namespace tl::cli {

using Args = std::vector<std::string>;

enum class Access {
  kRead,     // may read the profile as saved while another process holds the directory
  kWrite,    // takes the working directory
  kMonitor,  // takes it with the scheduler and the update workers
  kMessage,  // talks to the process that holds it
};

struct Command {
  const char* name;
  const char* synopsis;
  Access access;
  int (*run)(Session& session, const Args& args);
  // While `run` or the desktop holds the working directory, the command is
  // handed to it (Forward) instead of refused.
  bool forwardable = false;
};

// Every command that is built, in the order the usage lists them.
const std::vector<Command>& AllCommands();

int RunList(Session& session, const Args& args);
int RunShow(Session& session, const Args& args);
int RunAddSubject(Session& session, const Args& args);
int RunAddChannel(Session& session, const Args& args);
int RunSet(Session& session, const Args& args);
int RunDelete(Session& session, const Args& args);
int RunMakeCurrent(Session& session, const Args& args);
int RunSettings(Session& session, const Args& args);
int RunView(Session& session, const Args& args);
int RunNextUpdated(Session& session, const Args& args);
int RunUpdate(Session& session, const Args& args);
int RunMonitorLoop(Session& session, const Args& args);
int RunNotify(Session& session, const Args& args);
int RunStop(Session& session, const Args& args);
int RunQuit(Session& session, const Args& args);
int RunStats(Session& session, const Args& args);
int RunStatus(Session& session, const Args& args);
int RunMarkSeen(Session& session, const Args& args);
int RunMarkUnseen(Session& session, const Args& args);
int RunImportBookmarks(Session& session, const Args& args);
int RunImportFavorites(Session& session, const Args& args);
int RunImportLinks(Session& session, const Args& args);
int RunExport(Session& session, const Args& args);
int RunImport(Session& session, const Args& args);
int RunCommandFileCommand(Session& session, const Args& args);
int RunAllow(Session& session, const Args& args);
int RunPublishGuide(Session& session, const Args& args);

// SIGINT and SIGTERM, which end the monitor; blocked in every thread before
// the first one starts and taken with sigwait.
sigset_t StopSignals();

// The item an Id argument names; prints why when there is none.
std::shared_ptr<CProfile> ItemOrComplain(Session& session, const std::string& text);

// The whole usage, for a run without a command.
void PrintUsage();
// A usage error: `text`, the current command's usage line and where to find
// the others. Answers kExitUsage.
int UsageError(const std::string& text);

inline constexpr const char* kNoMonitor =
    "No Tidelantern monitor is running on this working directory.\n";

// What the monitor holding the working directory answered to a forwarded
// command; its messages were printed on stderr as they came.
struct RemoteAnswer {
  std::vector<FinishedUpdate> finished;
  std::optional<std::string> shown;  // `view`: the file the pane shows
  int status = kExitNothingDone;
};
// Sends the request words (see schedule/control_requests.h); `finished` gets
// each ended update as it arrives. nullopt when no monitor listens.
std::optional<RemoteAnswer> Forward(
    Session& session, const std::vector<std::string>& words,
    const std::function<void(const FinishedUpdate&)>& finished = {});
// Forward, answering the monitor's exit status, or NoMonitor's.
int ForwardOrBusy(Session& session, const std::vector<std::string>& words);
// Says that no monitor takes requests (the directory may be held by another
// command) and answers kExitNothingDone.
int NoMonitor(Session& session);

}  // namespace tl::cli
