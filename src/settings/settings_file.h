// Reading and writing the settings file "tideLant.ini".
//
// Passwords go through a SecretBox. With no box (the key could not be had),
// clear text from an earlier version is still read, protected values read as
// unopened (kept as stored), and a new password is never written in clear:
// its key is left as it was and the save counts as failed.
//
// Threads: the user-interface thread (start-up, the Setup sheet, shutdown).
// Reading has no side effects and may run anywhere.
#pragma once

#include <string>

#include "base/ui_port.h"
#include "settings/app_values.h"
#include "settings/secrets.h"
#include "settings/settings.h"

namespace tl {

inline constexpr const char* kSettingsFileName = "tideLant.ini";
inline constexpr const char* kSettingsVersion = "t.3.1";

inline constexpr const char* kSetupNotSaved = "Setup was not saved to disk";
inline constexpr const char* kCannotCreateDirectory = "Can not create Directory";

// Every section of the file; missing keys (or a missing or unreadable file)
// give the defaults. Used when the Setup sheet opens.
Settings ReadSettings(const SettingsLocations& locations, const SecretBox* box);

// Start-up: the settings read into fresh application values, with
// `ini_path` and the toolbar and window states set as well.
AppValues LoadSettings(const SettingsLocations& locations, const SecretBox* box);

// The Setup sheet's OK: writes the version stamp, then every page's section
// in page order (General, Browser, Monitor, Presentation, E-Mail, Pager,
// Proxy, Publish) into `app.ini_path`, and the toolbar state after them,
// keeping every other line of the file.
// Before the Publish section the publish directory is made when it does not
// exist ("Can not create Directory" on failure; saving goes on). When any
// value could not be written, "Setup was not saved to disk" is shown. The
// application values are updated from `edited` (with the reading rules
// applied) in any case. True when everything was written.
bool SaveSettings(const Settings& edited, const SecretBox* box, UserInterfacePort& ui,
                  AppValues& app);

// Shutdown: writes "State" of "ToolBar" and "Window" of "General", each only
// when it differs from the value read at start-up. False when a write failed.
bool SaveShutdownState(int toolbar_position, int window_state, AppValues& app);

}  // namespace tl
