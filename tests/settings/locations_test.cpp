/*
 * Works out where settings, key, data and program files belong, from environment variables and
 * from which directories exist. The first test swaps the XDG variables in nested blocks under one
 * fixed HOME; the second builds a small directory tree and passes the candidates in order of
 * preference.
 */
#include "settings/locations.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "settings/secrets.h"
#include "support/sandbox.h"

namespace tl {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string before the change below, because setenv may invalidate the pointer
    // getenv returned. A null value asks for the variable to be absent.
    if (const char* old = getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Kept as a pointer, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Locations, FollowTheXdgDirectories) {
  ScopedEnv home("HOME", "/home/ann");
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    ScopedEnv data("XDG_DATA_HOME", "/data/");
    SettingsLocations locations = DefaultSettingsLocations();
    EXPECT_EQ(locations.ini_path, "/cfg/tidelantern/tideLant.ini");
    EXPECT_EQ(locations.default_working_dir, "/data/tidelantern/");
    EXPECT_EQ(DefaultKeyFile(), "/cfg/tidelantern/secret.key");
  }
  {
    // The XDG rules ignore a relative path, so the key file falls back to .config under HOME. The
    // path argument replaces only the INI path and leaves the key file alone.
    ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    SettingsLocations locations = DefaultSettingsLocations("/tmp/other.ini");
    EXPECT_EQ(locations.ini_path, "/tmp/other.ini");
    EXPECT_EQ(locations.default_working_dir, "/home/ann/.local/share/tidelantern/");
    EXPECT_EQ(DefaultKeyFile(), "/home/ann/.config/tidelantern/secret.key");
  }
}

TEST(Locations, InstallationDirectoryIsFoundFromTheExecutable) {
  test::Sandbox sandbox;
  std::filesystem::create_directories(sandbox / "prefix" / "bin");
  std::filesystem::create_directories(sandbox / "prefix" / "share" / "tidelantern");
  std::filesystem::create_directories(sandbox / "src" / "data");
  std::string source = sandbox.dir() + "src/data/";
  // Not created, so the search has to go on to the configured location, which gains its missing
  // final slash.
  std::string missing = sandbox.dir() + "nowhere/";
  // Installed: the data beside the program's bin/ wins.
  EXPECT_EQ(InstallationDirFor(sandbox.dir() + "prefix/bin/tidelantern", source, "/usr/share/x/"),
            sandbox.dir() + "prefix/share/tidelantern/");
  // Run from a build tree: the source tree's data.
  EXPECT_EQ(InstallationDirFor(sandbox.dir() + "build/bin/tidelantern", source, "/usr/share/x/"),
            source);
  // Neither: the configured install location.
  EXPECT_EQ(InstallationDirFor(sandbox.dir() + "build/bin/tidelantern", missing, "/usr/share/x"),
            "/usr/share/x/");
}

}  // namespace
}  // namespace tl
