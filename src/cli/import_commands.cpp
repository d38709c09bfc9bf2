// import-bookmarks, import-favorites, import-links.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "import/bookmark_import.h"

namespace tl::cli {

namespace {

struct ImportCommand {
  const char* name;
  const char* argument;  // what the one argument names, for the usage message
  ImportResult (*import)(CWathDoc& doc, const std::string& source);
  const char* unreadable;  // said when the source cannot be read; the desktop says nothing
};

// Runs the import of `args[0]` and prints the new Ids. Nothing imported
// because of a message, or a source that cannot be read, ends with 1.
int RunSourceImport(Session& session, const Args& args, const ImportCommand& command) {
  if (args.size() != 1)
    return UsageError(std::string(command.name) + " takes one " + command.argument + ".");
  ImportResult result = command.import(session.doc(), args[0]);
  session.Drain();
  if (result.outcome == ImportOutcome::kUnreadable)
    std::fprintf(stderr, "%s %s.\n", command.unreadable, args[0].c_str());
  if (session.options().json) {
    std::cout << nlohmann::json(result.created).dump() << "\n";
  } else {
    for (int id : result.created) std::printf("%d\n", id);
  }
  if (result.outcome != ImportOutcome::kRead) return kExitNothingDone;
  return result.told && result.created.empty() ? kExitNothingDone : kExitOk;
}

}  // namespace

int RunImportBookmarks(Session& session, const Args& args) {
  return RunSourceImport(
      session, args, {"import-bookmarks", "FILE", ImportNetscapeBookmarks, "Cannot open the file"});
}

int RunImportFavorites(Session& session, const Args& args) {
  return RunSourceImport(session, args,
                         {"import-favorites", "DIR", ImportFavorites, "Cannot read the folder"});
}

int RunImportLinks(Session& session, const Args& args) {
  return RunSourceImport(session, args,
                         {"import-links", "FILE", ImportHtmlLinks, "Cannot open the file"});
}

}  // namespace tl::cli
