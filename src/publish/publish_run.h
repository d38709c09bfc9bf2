// One run of the Channel Guide publisher: builds the whole new site in the
// work directories of the Publish directory and swaps it in at the end, so
// a reader of the guide never sees half a site.
//
// Threads: RunPublish runs on the publish thread. It reads the tree order
// and the records through their locks, posts image messages for the items
// it marks seen, and talks to the user through the port.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "publish/site_files.h"
#include "settings/settings.h"

namespace tl {

class CWathDoc;
class Clock;
class ImageLocaliser;
class UserInterfacePort;

// What a run needs to know, copied when it starts.
struct PublishJob {
  std::string publish_dir;   // P, ends in '/'
  std::string supplied_dir;  // the installation's "Publish/" directory
  std::string cache_dir;     // the system's cache directory
  std::string app_title;
  PublishSettings publish;
  PresentationSettings presentation;
};

struct PublishProgress {
  int step = 0;   // steps done, 1 after the preparation
  int steps = 0;  // 1 + the number of top-level items
  std::string stage;
};

struct PublishEnv {
  CWathDoc* doc = nullptr;
  UserInterfacePort* ui = nullptr;
  const Clock* clock = nullptr;
  ImageLocaliser* localiser = nullptr;  // used when DownloadImage is on
  WriteCall write;                      // the site's writes; ::write when empty
  std::function<void(const PublishProgress&)> progress;
};

struct PublishResult {
  bool preparation_failed = false;  // automatic publishing goes off
  bool site_replaced = false;
  bool out_of_disk = false;
};

// The work directories and the live directories they replace.
inline constexpr const char* kNewPub = "New_Pub/";
inline constexpr const char* kNewCache = "New_Cache/";
inline constexpr const char* kNewNoFrame = "New_NoFrame/";
inline constexpr const char* kLivePub = "Mv_Pub/";
inline constexpr const char* kLiveCache = "Cache/";
inline constexpr const char* kLiveNoFrame = "NoFrame/";

// The tree-target attribute put on links that open in the frame "Tree".
inline constexpr std::string_view kTreeTarget = "TARGET=\"Tree\"";

PublishResult RunPublish(const PublishJob& job, PublishEnv& env);

// The frameless form of a main-page line for "Ch_Guide.htm": the tree
// target becomes one blank, ".." becomes "." until none is left, and
// "NoFrame/" goes in after the "A HREF=\"./" of a link. Nullopt for the
// lines that are left out (the document type and the "<HTML>" line).
std::optional<std::string> FramelessMainLine(std::string line);

}  // namespace tl
