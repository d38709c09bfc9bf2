// settings get SECTION KEY, settings set SECTION KEY VALUE.
#include <cstdio>
#include <iostream>

#include "cli/commands.h"
#include "settings/locations.h"
#include "settings/setting_keys.h"
#include "settings/settings_file.h"
#include "settings/setup_checks.h"

namespace tl::cli {

namespace {

// The check of the Setup page the key sits on, as leaving that page runs it.
std::optional<PageNotice> CheckPage(const SettingKey& key, const Settings& edited,
                                    const Settings& opened, const AppValues& app) {
  // Held as a string so that the comparisons below go by text. A section without a page check
  // yields no notice, and its value is saved unchecked by this function.
  const std::string section = key.section;
  if (section == "General") return CheckGeneralPage(edited.general, opened.general, app.app_title);
  if (section == "Browser") return CheckBrowserPage(edited.browser);
  if (section == "Monitor") return CheckMonitorPage(edited.monitor, opened.monitor, app.app_title);
  if (section == "E-Mail") return CheckEmailPage(edited.email);
  if (section == "Publish") return CheckPublishPage(edited.publish, app.publish_dir);
  return std::nullopt;
}

}  // namespace

// Both forms look the key up first; set then changes a copy of the stored settings, runs the page
// check on it and saves the whole copy.
int RunSettings(Session& session, const Args& args) {
  const bool get = args.size() == 3 && args[0] == "get";
  const bool set = args.size() == 4 && args[0] == "set";
  if (!get && !set) return UsageError("settings takes get SECTION KEY or set SECTION KEY VALUE.");
  const SettingKey* key = FindSettingKey(args[1], args[2]);
  if (!key) {
    std::fprintf(stderr, "There is no setting %s in section %s.\n", args[2].c_str(),
                 args[1].c_str());
    return kExitUsage;
  }
  AppValues& app = session.app();
  // Read from the settings file again and kept unchanged: get prints from it, and set needs it as
  // the state before the edit.
  const Settings opened =
      ReadSettings(DefaultSettingsLocations(session.options().settings_file), session.secrets());
  if (get) {
    std::printf("%s\n", SettingText(opened, *key).c_str());
    return kExitOk;
  }

  std::string value = args[3];
  if (key->kind == SettingKind::kPassword) {
    // A password written as an argument is refused before anything is read or changed.
    if (value != "-") {
      std::fputs("A password is read from standard input: give - as the VALUE.\n", stderr);
      return kExitUsage;
    }
    std::getline(std::cin, value);
    // Input with CRLF line ends leaves the carriage return behind: "abc\r" becomes "abc".
    if (!value.empty() && value.back() == '\r') value.pop_back();
  }
  Settings edited = opened;
  // A value that does not suit the key ends the command here as a usage error, before the page
  // check and the save.
  if (!SetSettingText(edited, *key, value)) {
    std::fprintf(stderr, "The value \"%s\" does not suit %s.\n", value.c_str(), key->key);
    return kExitUsage;
  }
  if (auto notice = CheckPage(*key, edited, opened, app)) {
    session.ui().Tell(notice->text);
    // A notice that lets the user leave the page is only a warning: it is shown and the value is
    // still saved.
    if (!notice->may_leave) return kExitNothingDone;
  }
  return SaveSettings(edited, session.secrets(), session.ui(), app) ? kExitOk : kExitNothingDone;
}

}  // namespace tl::cli
