// The commands of tidelantern-cli. Each takes its arguments (after the
// command word) and the session, prints its results on stdout and answers the
// exit status.
#pragma once

#include <string>
#include <vector>

#include "cli/session.h"

namespace tl::cli {

using Args = std::vector<std::string>;

struct Command {
  const char* name;
  const char* synopsis;
  bool read_only;  // may read the profile while another process holds the directory
  int (*run)(Session& session, const Args& args);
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

// The item an Id argument names; prints why when there is none.
std::shared_ptr<CProfile> ItemOrComplain(Session& session, const std::string& text);

void PrintUsage();

}  // namespace tl::cli
