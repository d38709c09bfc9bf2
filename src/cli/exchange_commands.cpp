// export, import: Subjects and Channels to and from export files.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "model/export_file.h"
#include "model/export_import.h"

namespace tl::cli {

// Nothing is written for an unknown Id: the item is resolved first, and a failed lookup and a
// failed export both end with kExitNothingDone.
int RunExport(Session& session, const Args& args) {
  if (args.size() != 2) return UsageError("export takes an Id and a FILE.");
  auto item = ItemOrComplain(session, args[0]);
  if (!item) return kExitNothingDone;
  const auto written = ExportItem(session.doc(), item->GetId(), args[1]);
  return written ? kExitOk : kExitNothingDone;
}

int RunImport(Session& session, const Args& args) {
  std::string file;
  std::string select;
  bool below = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A --select without a following word falls through to the usage error, because the FILE
    // branch refuses words that start with "--". A second FILE ends there too, as `file` is then
    // no longer empty.
    if (args[i] == "--select" && i + 1 < args.size()) {
      select = args[++i];
    } else if (args[i] == "--below") {
      below = true;
    } else if (file.empty() && !args[i].starts_with("--")) {
      file = args[i];
    } else {
      return UsageError("Unknown option " + args[i] + " for import.");
    }
  }
  if (file.empty()) return UsageError("import needs a FILE.");
  if (below && select.empty()) return UsageError("--below needs the selection: give --select ID.");
  int selected = CWathDoc::kNoItem;
  if (!select.empty()) {
    auto item = ItemOrComplain(session, select);
    if (!item) return kExitNothingDone;
    selected = item->GetId();
  }

  // Taken before the import so the comparison below tells whether this import itself has spoken; a
  // count other than this one means the user already has a reason and needs no second message.
  const int shown_before = session.ui().shown();
  // The choice between the two placements is answered from the flag, so no question is asked:
  // BelowSelection with --below, otherwise CreateSubject.
  const auto added = ImportFile(session.doc(), *session.secrets(), file, selected, [below] {
    return std::optional(below ? ImportChoice::BelowSelection : ImportChoice::CreateSubject);
  });
  session.Drain();
  if (added.empty()) {
    // The desktop ends quietly on a file it cannot read; a script needs a word.
    if (session.ui().shown() == shown_before)
      std::fputs("The file holds no records that could be read; nothing was imported.\n", stderr);
    return kExitNothingDone;
  }
  if (session.options().json) {
    std::cout << nlohmann::json(added).dump() << "\n";
  } else {
    for (int id : added) std::printf("%d\n", id);
  }
  return kExitOk;
}

}  // namespace tl::cli
