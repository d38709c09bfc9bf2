/*
 * Works out the settings path and default directories from the environment, the password database
 * and the running executable's location. DefaultSettingsLocations gathers the results; the other
 * functions supply single directories through WithSlash, so callers can append names directly.
 * Apart from the final installation fallback, candidates for that directory must exist to be
 * chosen.
 */
#include "settings/locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tl {

namespace {

// An empty text becomes "/", and a present slash is not doubled.
std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  // A relative HOME is passed over like an unset one; the password entry of the effective user
  // comes next.
  if (home && *home == '/') return WithSlash(home);
  if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir)
    return WithSlash(entry->pw_dir);
  return "/tmp/";
}

// The base directory named by an XDG variable; relative values are to be
// ignored, as the conventions say.
std::string XdgDir(const char* variable, const char* fallback_in_home) {
  const char* value = std::getenv(variable);
  // A variable set to an empty text also fails this test and takes the fallback.
  if (value && *value == '/') return WithSlash(value);
  return HomeDir() + fallback_in_home;
}

bool IsDirectory(const std::filesystem::path& path) {
  // The error_code overload reports failure instead of throwing, so a path that cannot be examined
  // counts as no directory.
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

}  // namespace

std::string UserConfigDir() { return XdgDir("XDG_CONFIG_HOME", ".config/"); }

std::string UserDataDir() { return XdgDir("XDG_DATA_HOME", ".local/share/"); }

std::string InstallationDirFor(const std::string& executable, const std::string& source_data_dir,
                               const std::string& install_data_dir) {
  // For "/usr/local/bin/program" the two parent steps give "/usr/local", and the candidate is
  // "/usr/local/share/tidelantern".
  if (!executable.empty()) {
    // An installed program: <prefix>/bin/program with <prefix>/share/tidelantern/.
    std::filesystem::path beside =
        std::filesystem::path(executable).parent_path().parent_path() / "share" / "tidelantern";
    if (IsDirectory(beside)) return WithSlash(beside.string());
  }
  if (IsDirectory(source_data_dir)) return WithSlash(source_data_dir);
  // The last resort is returned without a check, so the result may name a directory that does not
  // exist.
  return WithSlash(install_data_dir);
}

std::string FindInstallationDir() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // If the link cannot be read, the empty path skips the search beside the executable.
  return InstallationDirFor(error ? std::string() : exe.string(), TL_SOURCE_DATA_DIR,
                            TL_INSTALL_DATA_DIR);
}

SettingsLocations DefaultSettingsLocations(const std::string& settings_file) {
  SettingsLocations locations;
  locations.ini_path =
      settings_file.empty() ? UserConfigDir() + "tidelantern/tideLant.ini" : settings_file;
  locations.default_installation_dir = FindInstallationDir();
  locations.default_working_dir = UserDataDir() + "tidelantern/";
  return locations;
}

}  // namespace tl
