#include "settings/app_values.h"

namespace tl {

BrowserKind BrowserKindFromPath(const std::string& browser_path, BrowserKind current) {
  std::string lower = browser_path;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower.find("netscape") != std::string::npos) return BrowserKind::kNetscape;
  if (lower.find("iexplore") != std::string::npos) return BrowserKind::kInternetExplorer;
  return current;
}

void ApplySettings(const Settings& settings, AppValues& app) {
  app.installation_dir = settings.general.installation_dir;
  app.working_dir = settings.general.working_dir;
  app.help_dir = app.installation_dir + "Help/";
  app.publish_dir = app.installation_dir + "Publish/";
  app.cache_dir = app.working_dir + "Cache/";
  app.help_page = app.help_dir + "Tidelantern.htm";
  app.use_external_browser = settings.browser.use_external_browser;
  app.browser_kind = BrowserKindFromPath(settings.browser.browser, app.browser_kind);
  app.retries = settings.monitor.retries;
  app.warning_count = settings.monitor.warning_count;
  app.enable_monitor_on_startup = settings.monitor.enable_monitor_on_startup;
  app.connections = settings.monitor.connections;
  app.chunk_pause_ms = settings.monitor.chunk_pause_ms;
  app.max_linked_pages = settings.monitor.max_linked_pages;
  app.settings = settings;
}

}  // namespace tl
