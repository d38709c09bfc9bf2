// view, next-updated: what the browser pane would show, marking it seen.
#include <cstdio>

#include "cli/commands.h"
#include "present/viewing.h"

namespace tl::cli {

namespace {

int Usage(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  PrintUsage();
  return kExitUsage;
}

}  // namespace

int RunView(Session& session, const Args& args) {
  if (args.empty()) return Usage("view needs an Id.");
  ViewEnvironment env = session.ViewEnv();
  std::optional<ViewMode> mode;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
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
        return Usage("--mode takes none, only, highlight or all.");
    } else if (a == "--deleted" || a == "--no-deleted") {
      env.options.show_deleted = a == "--deleted";
    } else if (a == "--relevant" || a == "--no-relevant") {
      env.options.show_relevant = a == "--relevant";
    } else {
      return Usage("Unknown option " + a + " for view.");
    }
  }
  auto item = ItemOrComplain(session, args[0]);
  if (!item) return kExitNothingDone;
  // The pop-up menu's modes: a missing update is said, not passed over.
  std::optional<PaneDisplay> display = !mode ? ViewChannel(env, item->GetId())
                                       : *mode == ViewMode::NoHighlights
                                           ? ShowStored(env, item->GetId())
                                           : ShowUpdates(env, item->GetId(), *mode, false);
  session.Drain();
  if (!display) return kExitNothingDone;
  std::printf("%s\n", ShownPath(*display).c_str());
  return kExitOk;
}

int RunNextUpdated(Session& session, const Args& args) {
  if (!args.empty()) return Usage("next-updated takes no arguments.");
  ViewEnvironment env = session.ViewEnv();
  NextUpdatedOutcome outcome = ViewNextUpdated(env, CWathDoc::kNoItem);
  session.Drain();
  if (outcome.id == CWathDoc::kNoItem || !outcome.display) return kExitNothingDone;
  std::printf("%d\t%s\n", outcome.id, ShownPath(*outcome.display).c_str());
  return kExitOk;
}

}  // namespace tl::cli
