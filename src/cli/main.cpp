// tidelantern-cli: the command-line front end and headless monitor.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"

namespace tl::cli {

const std::vector<Command>& AllCommands() {
  static const std::vector<Command> commands = {
      {"list", "list [--all]", true, RunList},
      {"show", "show ID", true, RunShow},
      {"add-subject", "add-subject NAME [--set FIELD=VALUE ...]", false, RunAddSubject},
      {"add-channel", "add-channel PARENT_ID LOCATION [--name NAME] [--set FIELD=VALUE ...]", false,
       RunAddChannel},
      {"set", "set ID FIELD=VALUE ...", false, RunSet},
      {"delete", "delete ID [--yes]", false, RunDelete},
      {"make-current", "make-current ID [--yes]", false, RunMakeCurrent},
      {"view", "view ID [--mode none|only|highlight|all] [--deleted|--no-deleted] "
               "[--relevant|--no-relevant]", false, RunView},
      {"next-updated", "next-updated", false, RunNextUpdated},
      {"settings", "settings get SECTION KEY | settings set SECTION KEY VALUE", false, RunSettings},
  };
  return commands;
}

void PrintUsage() {
  std::fputs(
      "usage: tidelantern-cli [--settings FILE] [--json] [--yes] [--wait] COMMAND [ARGUMENTS]\n"
      "commands:\n",
      stderr);
  for (const Command& command : AllCommands()) std::fprintf(stderr, "  %s\n", command.synopsis);
  std::fputs(
      "FIELD is a property of the item record (Name, Location, FollowLinks, LinkDepth, "
      "Keywords, ...);\nbooleans take 0 or 1; Password=- reads the password from standard "
      "input.\n",
      stderr);
}

namespace {

int Main(int argc, char** argv) {
  GlobalOptions options;
  Args words;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--settings") {
      if (i + 1 >= argc) {
        PrintUsage();
        return kExitUsage;
      }
      options.settings_file = argv[++i];
    } else if (word == "--json") {
      options.json = true;
    } else if (word == "--yes") {
      options.yes = true;
    } else if (word == "--wait") {
      options.wait = true;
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
  if (!command) {
    std::fprintf(stderr, "Unknown command \"%s\".\n", words[0].c_str());
    PrintUsage();
    return kExitUsage;
  }
  Args args(words.begin() + 1, words.end());
  bool read_only = command->read_only;
  if (command->run == RunSettings) read_only = !args.empty() && args[0] == "get";

  Session session(options);
  if (int status = session.Open(read_only); status != kExitOk) return status;
  int status = command->run(session, args);
  int closed = session.Close();
  return status != kExitOk ? status : closed;
}

}  // namespace
}  // namespace tl::cli

int main(int argc, char** argv) { return tl::cli::Main(argc, argv); }
