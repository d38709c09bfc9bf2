// run-command-file: a local command file through the same interpreter as the
// Administrative items', for people who write command files; allow: the
// user's consent for an imported Administrative item.
#include <cstdio>

#include "cli/commands.h"
#include "model/export_import.h"
#include "model/profile.h"
#include "script/command_interpreter.h"

namespace tl::cli {

int RunCommandFileCommand(Session& session, const Args& args) {
  std::string file;
  std::string item_text;
  bool usage = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--item" && i + 1 < args.size())
      item_text = args[++i];
    else if (file.empty())
      file = args[i];
    else
      usage = true;
  }
  if (file.empty() || usage) {
    std::fputs("run-command-file needs one command file.\n", stderr);
    PrintUsage();
    return kExitUsage;
  }
  std::shared_ptr<CProfile> item;
  if (!item_text.empty() && !(item = ItemOrComplain(session, item_text))) return kExitNothingDone;

  const AppValues& app = session.app();
  CommandEnvironment env;
  env.directories = CommandDirectoriesOf(app);
  env.slot = app.connections + 1;  // the fetch thread's slot, so its TEMP directory
  env.ui = &session.ui();
  env.tree = &session.queue();
  env.doc = &session.doc();
  env.item = item;
  env.download = DownloadOptionsOf(HttpOptionsFrom(app));
  const bool first_time = !item || item->GetCheckStamp().empty();
  const int success = RunCommandFile(file, first_time, env);
  session.Drain();
  return success == 1 ? kExitOk : kExitNothingDone;
}

int RunAllow(Session& session, const Args& args) {
  if (args.size() != 1) {
    std::fputs("allow needs one Id.\n", stderr);
    PrintUsage();
    return kExitUsage;
  }
  auto item = ItemOrComplain(session, args[0]);
  if (!item) return kExitNothingDone;
  if (!AllowCommandFiles(session.doc(), item->GetId())) {
    std::fprintf(stderr, "The item %s is not waiting to run command files.\n", args[0].c_str());
    return kExitNothingDone;
  }
  return kExitOk;
}

}  // namespace tl::cli
