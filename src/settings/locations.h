// Where the settings file and the default directories live on Linux, by the
// XDG base-directory conventions. Every directory value ends in '/'.
//
// Threads: any (they read the environment and /proc/self/exe only).
#pragma once

#include <string>

namespace tl {

// $XDG_CONFIG_HOME/ (else ~/.config/).
std::string UserConfigDir();
// $XDG_DATA_HOME/ (else ~/.local/share/).
std::string UserDataDir();

// The installed data directory (Help/, Publish/): <prefix>/share/tidelantern/
// when the executable lies in <prefix>/bin/; else the source tree's data/ (a
// program run from the build tree); else the configured install prefix's.
std::string FindInstallationDir();
// The same for a given executable path and the two compiled-in directories.
std::string InstallationDirFor(const std::string& executable, const std::string& source_data_dir,
                               const std::string& install_data_dir);

// The file and the defaults that settings are read with.
struct SettingsLocations {
  std::string ini_path;                  // the settings file
  std::string default_installation_dir;  // "InstallationDir" when the file has none
  std::string default_working_dir;       // "WorkingDir" when the file has none
};

// $XDG_CONFIG_HOME/tidelantern/tideLant.ini, or `settings_file` when not
// empty (the front ends' --settings option); the installation directory as
// found above; $XDG_DATA_HOME/tidelantern/.
SettingsLocations DefaultSettingsLocations(const std::string& settings_file = std::string());

}  // namespace tl
