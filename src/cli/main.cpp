// tidelantern-cli: the command-line front end and headless monitor.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "model/profile.h"

namespace tl::cli {

// The table is built on the first call and lives until the process ends, so Main can keep pointers
// into it, current_command among them. A trailing `true` marks a command as forwardable:
// mark-seen, mark-unseen, update and view. stop and quit do without it, since with kMessage access
// they do nothing but send a request.
const std::vector<Command>& AllCommands() {
  static const std::vector<Command> commands = {
      {"list", "list [--all]", Access::kRead, RunList},
      {"show", "show ID", Access::kRead, RunShow},
      {"add-subject", "add-subject NAME [--set FIELD=VALUE ...]", Access::kWrite, RunAddSubject},
      {"add-channel", "add-channel PARENT_ID LOCATION [--name NAME] [--set FIELD=VALUE ...]",
       Access::kWrite, RunAddChannel},
      {"set", "set ID FIELD=VALUE ...", Access::kWrite, RunSet},
      {"delete", "delete ID [--yes]", Access::kWrite, RunDelete},
      {"make-current", "make-current ID [--yes]", Access::kWrite, RunMakeCurrent},
      {"mark-seen", "mark-seen ID", Access::kWrite, RunMarkSeen, true},
      {"mark-unseen", "mark-unseen ID", Access::kWrite, RunMarkUnseen, true},
      {"update", "update [--all] [ID ...]", Access::kMonitor, RunUpdate, true},
      {"run", "run [--no-schedule]", Access::kMonitor, RunMonitorLoop},
      {"notify", "notify", Access::kWrite, RunNotify},
      {"stop", "stop [ID]", Access::kMessage, RunStop},
      {"quit", "quit", Access::kMessage, RunQuit},
      {"view",
       "view ID [--mode none|only|highlight|all] [--deleted|--no-deleted] "
       "[--relevant|--no-relevant]",
       Access::kWrite, RunView, true},
      {"next-updated", "next-updated", Access::kWrite, RunNextUpdated},
      {"export", "export ID FILE", Access::kWrite, RunExport},
      {"import", "import FILE [--select ID] [--below]", Access::kWrite, RunImport},
      {"import-bookmarks", "import-bookmarks FILE", Access::kWrite, RunImportBookmarks},
      {"import-favorites", "import-favorites DIR", Access::kWrite, RunImportFavorites},
      {"import-links", "import-links FILE", Access::kWrite, RunImportLinks},
      {"publish", "publish [--ftp]", Access::kMonitor, RunPublishGuide},
      {"allow", "allow ID", Access::kWrite, RunAllow},
      {"run-command-file", "run-command-file FILE [--item ID]", Access::kWrite,
       RunCommandFileCommand},
      {"stats", "stats ID", Access::kRead, RunStats},
      {"status", "status ID", Access::kRead, RunStatus},
      {"settings", "settings get SECTION KEY | settings set SECTION KEY VALUE", Access::kWrite,
       RunSettings},
  };
  return commands;
}

namespace {

constexpr const char* kGlobalSynopsis =
    "[--settings FILE] [--json] [--yes] [--wait] COMMAND [ARGUMENTS]";

// The command being run, for the usage line of its usage errors.
const Command* current_command = nullptr;

}  // namespace

void PrintUsage() {
  std::fprintf(stderr, "usage: tidelantern-cli %s\n       tidelantern-cli --version\ncommands:\n",
               kGlobalSynopsis);
  for (const Command& command : AllCommands()) std::fprintf(stderr, "  %s\n", command.synopsis);
  std::fputs(
      "FIELD is a property of the item record (Name, Location, FollowLinks, LinkDepth, "
      "Keywords, ...);\nbooleans take 0 or 1; Password=- reads the password from standard "
      "input.\n"
      "While run or the desktop program holds the working directory, update, stop, mark-seen,\n"
      "mark-unseen and view are handed to it; quit shuts it down.\n"
      "Questions are asked (y/N) on a terminal, answered Yes with --yes, else No.\n"
      "Exit status: 0 done, 1 nothing done, 2 bad usage, 3 an update failed (update, run).\n",
      stderr);
}

// Before Main has recognised the command, current_command is null and the general synopsis is
// printed; afterwards the usage line is that of the command. An empty `text` leaves out the first
// line.
int UsageError(const std::string& text) {
  if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
  std::fprintf(stderr, "usage: tidelantern-cli %s\n",
               current_command ? current_command->synopsis : kGlobalSynopsis);
  std::fputs("Run tidelantern-cli without arguments for the list of commands.\n", stderr);
  return kExitUsage;
}

namespace {

int Main(int argc, char** argv) {
  GlobalOptions options;
  Args words;
  // Global options are taken out wherever they stand, before or after the command, so `delete 12
  // --yes` leaves the words "delete" and "12". Words not known here, such as --all, stay in place
  // for the command to judge. A NAME or FILE spelled like a global option therefore cannot reach a
  // command.
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--settings") {
      if (i + 1 >= argc) return UsageError("--settings needs a FILE.");
      options.settings_file = argv[++i];
    } else if (word == "--json") {
      options.json = true;
    } else if (word == "--yes") {
      options.yes = true;
    } else if (word == "--wait") {
      options.wait = true;
    } else if (word == "--version") {
      // --version and --help answer as soon as they are met, before any session is opened and
      // without a look at the words after them.
      std::printf("tidelantern-cli %s\nprofile format %s\n", TL_VERSION, kCurrentRecordVersion);
      return kExitOk;
    } else if (word == "--help" || word == "-h") {
      PrintUsage();
      return kExitOk;
    } else {
      words.push_back(std::move(word));
    }
  }
  if (words.empty()) {
    PrintUsage();
    return kExitUsage;
  }
  const Command* command = nullptr;
  for (const Command& candidate : AllCommands())
    if (words[0] == candidate.name) command = &candidate;
  if (!command) return UsageError("Unknown command \"" + words[0] + "\".");
  // Set before the arguments are judged, so usage errors raised inside the command show its own
  // synopsis.
  current_command = command;
  Args args(words.begin() + 1, words.end());
  Access access = command->access;
  // The table gives `settings` write access because of `set`. Reading a setting needs less, and
  // with kRead it can work while another process holds the directory.
  if (command->run == RunSettings && !args.empty() && args[0] == "get") access = Access::kRead;
  const bool monitoring = access == Access::kMonitor;
  // This has to come before the Session, which may start threads: a new thread inherits the signal
  // mask of its creator. A thread with the signals unblocked could receive SIGTERM with its
  // default action, which ends the process without the shutdown in Close.
  if (command->run == RunMonitorLoop || command->run == RunUpdate) BlockStopSignals();

  Session session(options);
  const bool auto_update = command->run == RunMonitorLoop &&
                           std::find(args.begin(), args.end(), "--no-schedule") == args.end();
  // A kMessage command opens the settings only and leaves the working directory to the process it
  // talks to. The other commands open the session with what their access asks for, and
  // `forwardable` lets Open accept a directory that is held elsewhere.
  const int opened = access == Access::kMessage ? session.OpenSettingsOnly()
                                                : session.Open(access == Access::kRead, monitoring,
                                                               auto_update, command->forwardable);
  // When opening fails, neither the command nor Close runs, and the status of Open is the exit
  // status.
  if (opened != kExitOk) return opened;
  int status = command->run(session, args);
  int closed = session.Close();
  // Close runs whatever the command answered, but its status counts only after a success: a
  // command status of 3 stays 3 even if Close answers 1, while 0 becomes 1.
  return status != kExitOk ? status : closed;
}

}  // namespace
}  // namespace tl::cli

int main(int argc, char** argv) {
  // The update workers make and drop page-sized buffers by the hundred. Left
  // alone, the allocator gives every thread a pool of its own, each keeping
  // the most its thread ever held; two pools shared by all keep a cycle's
  // memory near what is in use at once.
  mallopt(M_ARENA_MAX, 2);
  return tl::cli::Main(argc, argv);
}
