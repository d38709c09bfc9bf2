// view, next-updated: what the browser pane would show, marking it seen.
#include <cstdio>

#include "cli/commands.h"
#include "present/viewing.h"
#include "schedule/control_requests.h"

namespace tl::cli {

int RunView(Session& session, const Args& args) {
  if (args.empty()) return UsageError("view needs an Id.");
  // The stored defaults come first and the options overwrite them, so of --deleted and
  // --no-deleted the later one counts.
  ViewOptions options = session.DefaultViewOptions();
  std::optional<ViewMode> mode;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A --mode at the very end has no value to take and falls through to the unknown option error.
    if (a == "--mode" && i + 1 < args.size()) {
      const std::string& m = args[++i];
      if (m == "none")
        mode = ViewMode::NoHighlights;
      else if (m == "only")
        mode = ViewMode::OnlyUpdates;
      else if (m == "highlight")
        mode = ViewMode::Highlighted;
      else if (m == "all")
        mode = ViewMode::AllUpdates;
      else
        return UsageError("--mode takes none, only, highlight or all.");
    } else if (a == "--deleted" || a == "--no-deleted") {
      options.show_deleted = a == "--deleted";
    } else if (a == "--relevant" || a == "--no-relevant") {
      options.show_relevant = a == "--relevant";
    } else {
      return UsageError("Unknown option " + a + " for view.");
    }
  }
  // The arguments are already checked here, so a usage error shows up without asking the other
  // process.
  if (session.remote()) {
    auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    // An empty word stands for no --mode given, which keeps it apart from a mode whose value is 0.
    const std::string mode_word = mode ? std::to_string(static_cast<int>(*mode)) : "";
    auto answer =
        Forward(session, {"VIEW", args[0], std::to_string(static_cast<int>(options.preference)),
                          mode_word, flag(options.show_deleted), flag(options.show_relevant)});
    // No answer at all is reported by NoMonitor; otherwise the other process's status becomes this
    // command's own.
    if (!answer) return NoMonitor(session);
    if (answer->shown) std::printf("%s\n", answer->shown->c_str());
    return answer->status;
  }
  auto item = ItemOrComplain(session, args[0]);
  if (!item) return kExitNothingDone;
  // Built by hand because ViewEnv() would carry the stored defaults and lose the options given on
  // the command line.
  ViewEnvironment env{session.doc(), session.app().working_dir, options};
  std::optional<PaneDisplay> display = ViewAsAsked(env, item->GetId(), mode);
  // Messages posted while viewing are handled before the result is tested, so they are applied
  // even when there is nothing to show.
  session.Drain();
  if (!display) return kExitNothingDone;
  std::printf("%s\n", display->shown().c_str());
  return kExitOk;
}

int RunNextUpdated(Session& session, const Args& args) {
  if (!args.empty()) return UsageError("next-updated takes no arguments.");
  ViewEnvironment env = session.ViewEnv();
  NextUpdatedOutcome outcome = ViewNextUpdated(env, CWathDoc::kNoItem);
  session.Drain();
  // Both an item and its page are needed; with either one missing nothing is printed.
  if (outcome.id == CWathDoc::kNoItem || !outcome.display) return kExitNothingDone;
  // The Id and the shown page are parted by a tab, so a script can split the line.
  std::printf("%d\t%s\n", outcome.id, outcome.display->shown().c_str());
  return kExitOk;
}

}  // namespace tl::cli
