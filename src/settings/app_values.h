// Application-wide values, read at start-up from the settings file and held by
// the front end's application object. Every directory value ends in '/'.
#pragma once

#include <string>

namespace tl {

inline constexpr const char* kAppTitle = "Tidelantern";
inline constexpr const char* kWindowClassName = "Marrowvane";

struct AppValues {
  std::string app_title = kAppTitle;
  std::string ini_path;          // the settings file
  std::string installation_dir;  // data files: Help/, Publish/
  std::string working_dir;
  std::string help_dir;          // installation_dir + "Help/"
  std::string publish_dir;       // installation_dir + "Publish/"
  std::string cache_dir;         // working_dir + "Cache/"
  std::string help_page;         // help_dir + "Tidelantern.htm"
  bool use_external_browser = false;

  // Monitor values.
  int retries = 4;
  int warning_count = 10;
  bool enable_monitor_on_startup = false;
  int connections = 4;
  int chunk_pause_ms = 1000;

  int toolbar_position = 0;  // as read at start-up, written back only when changed
  int window_state = 0;
};

}  // namespace tl
