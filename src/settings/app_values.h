// Application-wide values, read at start-up from the settings file and held by
// the front end's application object. Every directory value ends in '/'.
//
// Threads: a plain value. The front end owns the one instance and changes it
// on its user-interface thread only (start-up, the Setup sheet's OK,
// shutdown); workers get copies.
#pragma once

#include <string>

#include "settings/settings.h"

namespace tl {

inline constexpr const char* kAppTitle = "Tidelantern";
inline constexpr const char* kWindowClassName = "Marrowvane";

// The external browser's kind, which follows its program path.
enum class BrowserKind { kNetscape, kInternetExplorer };

struct AppValues {
  std::string app_title = kAppTitle;
  std::string ini_path;          // the settings file
  std::string installation_dir;  // data files: Help/, Publish/
  std::string working_dir;
  std::string help_dir;     // installation_dir + "Help/"
  std::string publish_dir;  // installation_dir + "Publish/"
  std::string cache_dir;    // working_dir + "Cache/"
  std::string help_page;    // help_dir + "Tidelantern.htm"
  bool use_external_browser = false;
  BrowserKind browser_kind = BrowserKind::kNetscape;

  // Monitor values.
  int retries = 4;
  int warning_count = 10;
  bool enable_monitor_on_startup = false;
  int connections = 4;
  int chunk_pause_ms = 0;
  int max_linked_pages = 1000;

  int toolbar_position = 0;  // as read at start-up, written back only when changed
  int window_state = 0;

  // Every setting as last read or saved (proxy, e-mail, pager, publish, ...).
  Settings settings;
};

// The browser families of this system, by the program's file name: the
// Mozilla family (firefox, librewolf) and the Chromium family (chromium,
// chrome, brave, edge).
enum class BrowserFamily { kOther, kMozilla, kChromium };
BrowserFamily BrowserFamilyOf(const std::string& browser_path);

// The kind for a browser program path: Netscape when the lower-cased path
// contains "netscape", Internet Explorer when it contains "iexplore"; else
// the Mozilla family behaves as Netscape and the Chromium family as
// Internet Explorer; any other path leaves `current` unchanged.
BrowserKind BrowserKindFromPath(const std::string& browser_path, BrowserKind current);

// Updates the application values from settings (directories, derived
// directories, browser, Monitor values, the whole set). The toolbar and
// window states are start-up values and are left alone.
void ApplySettings(const Settings& settings, AppValues& app);

}  // namespace tl
