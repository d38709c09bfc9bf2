// The single-page fetch thread: brings the command file of one
// Administrative item up to date and runs it. It checks with HEAD whether the
// file changed since its last successful run, retrieves it into its scratch
// file when it did (or when it never ran, or AlwaysRetrieve is set), hands it
// to the command-file interpreter and records the outcome in the item's
// statistics. No versions, no page preparation, no links.
//
// Threads: PageFetchMain runs on its own thread, at most one at a time (the
// scheduler's slot MaxConnections + 1). It touches only its item, through the
// locked accessors, and its own scratch file; it reports by posting
// MsgAdminFetchDone as its last act.
#pragma once

#include <memory>
#include <string>

#include "script/command_interpreter.h"

namespace tl {

class CProfile;
class CWathDoc;
class Clock;
class PageFetcher;
class TreeMessageSink;
class UserInterfacePort;

struct PageFetchEnv {
  CWathDoc* doc = nullptr;
  TreeMessageSink* tree = nullptr;
  UserInterfacePort* ui = nullptr;
  const Clock* clock = nullptr;
  PageFetcher* fetcher = nullptr;                     // the page-fetch form of the client
  CommandDirectories directories;                     // working directory holds the scratch file
  const HttpSettingsSource* http_settings = nullptr;  // the Download command's proxy and limits
  int retries = 4;
};

struct PageFetchStart {
  const PageFetchEnv* env = nullptr;
  std::shared_ptr<CProfile> item;
  int slot = 0;
};

// The thread entry; answers the slot (the thread's exit code).
int PageFetchMain(PageFetchStart start);

}  // namespace tl
