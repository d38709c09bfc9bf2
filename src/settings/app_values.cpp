/*
 * Copies a set of settings into the application's values and derives the rest: directories below
 * the two base directories, and the browser kind from the program path. ApplySettings drives this,
 * and the browser functions narrow a path first to a family, then to a kind. Nothing here fails;
 * an unknown browser keeps the kind already held.
 */
#include "settings/app_values.h"

namespace tl {

namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

BrowserFamily BrowserFamilyOf(const std::string& browser_path) {
  // The file name only: a folder called "knowledge" is no Edge.
  const std::string name = Lower(browser_path.substr(browser_path.rfind('/') + 1));
  auto has = [&name](const char* word) { return name.find(word) != std::string::npos; };
  if (has("firefox") || has("librewolf")) return BrowserFamily::kMozilla;
  if (has("chromium") || has("chrome") || has("brave") || has("edge"))
    return BrowserFamily::kChromium;
  return BrowserFamily::kOther;
}

BrowserKind BrowserKindFromPath(const std::string& browser_path, BrowserKind current) {
  const std::string lower = Lower(browser_path);
  // These two words are looked for in the whole path, folders included, and before the family, so
  // they win over it.
  if (lower.find("netscape") != std::string::npos) return BrowserKind::kNetscape;
  if (lower.find("iexplore") != std::string::npos) return BrowserKind::kInternetExplorer;
  switch (BrowserFamilyOf(browser_path)) {
    case BrowserFamily::kMozilla:
      return BrowserKind::kNetscape;
    case BrowserFamily::kChromium:
      return BrowserKind::kInternetExplorer;
    case BrowserFamily::kOther:
      break;
  }
  return current;
}

void ApplySettings(const Settings& settings, AppValues& app) {
  app.installation_dir = settings.general.installation_dir;
  app.working_dir = settings.general.working_dir;
  // Plain concatenation: installation_dir and working_dir must already end in '/', or "/opt/tl"
  // would give "/opt/tlHelp/".
  app.help_dir = app.installation_dir + "Help/";
  app.publish_dir = app.installation_dir + "Publish/";
  app.cache_dir = app.working_dir + "Cache/";
  app.help_page = app.help_dir + "Tidelantern.htm";
  app.use_external_browser = settings.browser.use_external_browser;
  // The present kind goes in as the fallback, so applying an unrecognised path changes nothing.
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
