// The Channel update worker: one thread that brings one item up to date.
// It checks every location of its work list with HEAD, retrieves what may
// have changed, hands it to page preparation, rotates the stored versions,
// follows links into page items, writes the statistics and posts what
// changed to the tree.
//
// Threads: UpdateWorkerMain runs on its own thread (one per connection
// slot). It reads and writes records only through their locked accessors,
// talks to the user only through the port (the login dialog) and reports
// only by posting tree messages, the last being MsgWorkerDone with its slot.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "net/http_client.h"

namespace tl {

class CacheFileOps;
class CProfile;
class CWathDoc;
class Clock;
class PageRenderer;
class TreeMessageSink;
class UserInterfacePort;

// The two requests of the worker form of the HTTP client, on the calling
// thread, with the client's results.
class PageFetcher {
 public:
  virtual ~PageFetcher() = default;
  virtual FetchResult Head(const std::string& location, const FetchControl& control) = 0;
  virtual FetchResult GetToFile(const std::string& location, const std::string& path,
                                const FetchControl& control) = 0;
};

// A request's view of an item: its credentials, its stop request, and its
// BytesTransferred counting every received byte as it arrives.
FetchControl ItemFetchControl(const std::shared_ptr<CProfile>& item);

// Runs `request` for `item` with its fetch control: notes the transfer's
// start, adds the time it took to TransferTime and a missing page to
// PageFound.
FetchResult TimedFetch(const std::shared_ptr<CProfile>& item, const Clock& clock,
                       const std::function<FetchResult(const FetchControl&)>& request);

// What every worker shares; owned by the front end and outliving the
// workers. A null doc or tree means the worker cannot run.
struct UpdateWorkerEnv {
  CWathDoc* doc = nullptr;
  TreeMessageSink* tree = nullptr;
  UserInterfacePort* ui = nullptr;
  const Clock* clock = nullptr;
  PageFetcher* fetcher = nullptr;
  // Retrieves the pages of items with RenderPage; null when there is no
  // browser engine, which such an update then reports.
  PageRenderer* renderer = nullptr;
  std::string cache_dir;        // ends in '/'
  std::string working_dir;      // ends in '/'; holds the scratch files
  int retries = 4;              // attempts per request
  int warning_count = 10;       // consecutive failed updates that force a warning
  int max_linked_pages = 1000;  // pages a Channel with Links visits beyond its own
  // Serialises the workers' compound tree operations (new record, copy,
  // unique name, rotation of records).
  std::mutex* tree_lock = nullptr;
  // Storing and rotating versions; null for the real file system.
  CacheFileOps* files = nullptr;
};

struct UpdateWorkerStart {
  const UpdateWorkerEnv* env = nullptr;
  std::shared_ptr<CProfile> item;
  int slot = 0;
};

// The thread entry. Answers the slot (the thread's exit code).
int UpdateWorkerMain(UpdateWorkerStart start);

}  // namespace tl
