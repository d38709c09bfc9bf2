#include "browser/external_browser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/sandbox.h"
#include "support/scripted_ui.h"

namespace tl {
namespace {

// A stand-in browser: a script that writes the argument it was given.
std::string FakeBrowser(const test::Sandbox& sandbox, const std::string& seen) {
  const std::string path = sandbox.dir() + "browser";
  test::WriteFile(path, "#!/bin/sh\nprintf '%s' \"$1\" > '" + seen + ".part'\nmv '" + seen +
                            ".part' '" + seen + "'\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return std::filesystem::exists(path);
}

TEST(ExternalBrowser, StartsTheProgramWithTheLocationAsItsArgument) {
  test::Sandbox sandbox;
  test::ScriptedUi ui;
  const std::string seen = sandbox.dir() + "seen";
  ExternalBrowser browser(FakeBrowser(sandbox, seen), ui);
  // Shell syntax in a location stays text: nothing runs it.
  const std::string url = "file:///tmp/a b/Highlite.htm?x=$(touch " + sandbox.dir() + "owned)";
  ASSERT_TRUE(browser.Send(url));
  ASSERT_TRUE(WaitForFile(seen));
  EXPECT_EQ(test::ReadFile(seen), url);
  EXPECT_FALSE(std::filesystem::exists(sandbox / "owned"));
  EXPECT_TRUE(ui.texts().empty());
}

TEST(ExternalBrowser, Messages) {
  test::Sandbox sandbox;
  test::ScriptedUi ui;
  ExternalBrowser missing(sandbox.dir() + "no-such-browser", ui);
  EXPECT_FALSE(missing.Send(""));
  EXPECT_FALSE(missing.Send("http://www.example.test/"));
  EXPECT_FALSE(missing.IsRunning());
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Nothing to send to external browser.",
                                                  "Can't find external browser:\r\n\r\n" +
                                                      sandbox.dir() + "no-such-browser"}));
}

}  // namespace
}  // namespace tl
