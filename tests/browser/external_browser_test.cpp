#include "browser/external_browser.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "browser/devtools_endpoint.h"
#include "support/http_test_server.h"
#include "support/sandbox.h"
#include "support/scripted_ui.h"

namespace tl {
namespace {

using nlohmann::json;

// A stand-in browser named `name` (the name decides its family): the fake
// program of tests/data/browser, which logs its arguments and, when asked
// for an endpoint, serves one.
struct FakeBrowser {
  FakeBrowser(const test::Sandbox& sandbox, const std::string& name, const json& titles = {})
      : program(sandbox.dir() + name), log(sandbox.dir() + name + ".log") {
    test::WriteFile(program, "#!/bin/sh\nTL_FAKE_LOG='" + log + "' TL_FAKE_TITLES='" +
                                 titles.dump() +
                                 "' exec /usr/bin/python3 '" TL_TEST_DATA_DIR
                                 "browser/fake_browser.py' \"$@\"\n");
    ::chmod(program.c_str(), 0755);
  }

  // The log's entries once `count` of them are there (or what there is
  // after five seconds).
  std::vector<json> Entries(std::size_t count = 0) const {
    std::vector<json> entries;
    for (int i = 0; i < 500; ++i) {
      entries.clear();
      std::istringstream lines(std::filesystem::exists(log) ? test::ReadFile(log) : "");
      for (std::string line; std::getline(lines, line);)
        if (auto entry = json::parse(line, nullptr, false); !entry.is_discarded())
          entries.push_back(entry);
      if (entries.size() >= count && count > 0) break;
      if (count == 0 && i > 20) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return entries;
  }

  std::string program;
  std::string log;
};

bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::seconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// Ends the browser a test started.
void Stop(const ExternalBrowser& browser) {
  if (browser.process() > 0) ::kill(browser.process(), SIGTERM);
  WaitUntil([&] { return !browser.IsRunning(); });
}

TEST(CapturedName, FollowsTheCaptionOfEachKind) {
  struct Case {
    std::string caption;
    BrowserKind kind;
    std::string name;
  };
  for (const Case& c : std::vector<Case>{
           {"Netscape - [Harbour Tides]", BrowserKind::kNetscape, "Harbour Tides"},
           {"Netscape - [A [b] c]", BrowserKind::kNetscape, "A [b] c"},
           {"Harbour Tides - Netscape", BrowserKind::kNetscape, "Harbour Tides"},
           {"Harbour Tides\"", BrowserKind::kInternetExplorer, "Harbour Tides"},
           {"", BrowserKind::kNetscape, ""},
           {"", BrowserKind::kInternetExplorer, ""},
       }) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(CapturedName(c.caption, c.kind), c.name);
  }
}

// A Chromium-family browser runs with an endpoint of its own: pages open in
// it over the endpoint, and its page on show is captured with its title.
TEST(ExternalBrowser, ChromiumFamilyIsDrivenOverItsEndpoint) {
  test::Sandbox sandbox;
  test::ScriptedUi ui;
  const std::string first = "file:///tmp/a b/Highlite.htm?x=$(touch " + sandbox.dir() + "owned)";
  const std::string second = "http://127.0.0.1:9/tides.htm?day=1&tz=UTC#now";
  FakeBrowser fake(sandbox, "chromium", {{second, "Tide \"table\" [west]"}});
  const std::string profile = sandbox.dir() + "Cache/browser/";
  ExternalBrowser browser(fake.program, BrowserKind::kInternetExplorer, profile, ui);
  EXPECT_FALSE(browser.IsRunning());

  ASSERT_TRUE(browser.Launch(first));
  const std::vector<json> start = fake.Entries(1);
  ASSERT_EQ(start.size(), 1u);
  const auto args = start[0]["args"].get<std::vector<std::string>>();
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[0], "--remote-debugging-port=" + std::to_string(browser.port()));
  EXPECT_GT(browser.port(), 0);
  EXPECT_EQ(args[1], "--user-data-dir=" + profile + "chromium/");
  EXPECT_EQ(args.back(), first);  // shell syntax stays text
  EXPECT_FALSE(std::filesystem::exists(sandbox / "owned"));
  ASSERT_TRUE(WaitUntil([&] { return DevToolsEndpoint(browser.port()).Answers(); }));
  EXPECT_TRUE(browser.IsRunning());
  EXPECT_FALSE(browser.Launch(first));  // running: not started again

  // The page on show goes to the new location; no other page opens.
  ASSERT_TRUE(browser.Send(second, true));
  const auto page = browser.Capture();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->title, "Tide \"table\" [west]");
  EXPECT_EQ(page->location, second);
  EXPECT_TRUE(ui.texts().empty());
  std::vector<json> navigations;
  for (const json& entry : fake.Entries()) {
    if (entry.contains("cdp")) navigations.push_back(entry);
    if (entry.contains("path")) {
      EXPECT_FALSE(entry["path"].get<std::string>().starts_with("/json/new"));
    }
  }
  ASSERT_EQ(navigations.size(), 1u);
  EXPECT_EQ(navigations[0]["cdp"], "Page.navigate");
  EXPECT_EQ(navigations[0]["params"]["url"], second);

  // A second bridge (the next run of the program) finds it again, process
  // and all, by what the first noted in the profile.
  ExternalBrowser later(fake.program, BrowserKind::kInternetExplorer, profile, ui);
  EXPECT_TRUE(later.IsRunning());
  EXPECT_EQ(later.process(), browser.process());
  EXPECT_EQ(later.GetWindowInfo()->url, second);
  // A help page is sent as its path; the endpoint gets its location.
  ASSERT_TRUE(browser.Send(sandbox.dir() + "Help/Thank_you.htm", true));
  EXPECT_EQ(browser.GetWindowInfo()->url, "file://" + sandbox.dir() + "Help/Thank_you.htm");

  // Stopped: the next page starts it again, with a new endpoint.
  Stop(browser);
  const std::size_t before = fake.Entries().size();
  ASSERT_TRUE(browser.Send(second, true));
  const std::vector<json> after = fake.Entries(before + 1);
  ASSERT_GT(after.size(), before);
  EXPECT_EQ(after[before]["args"].back(), second);
  ASSERT_TRUE(WaitUntil([&] { return DevToolsEndpoint(browser.port()).Answers(); }));
  Stop(browser);
  EXPECT_TRUE(ui.texts().empty());
}

// A browser whose pages are all closed gets a new one for the location.
TEST(ExternalBrowser, WithoutAPageANewOneOpens) {
  test::Sandbox sandbox;
  test::ScriptedUi ui;
  const std::string url = "http://127.0.0.1:9/tides.htm";
  FakeBrowser fake(sandbox, "google-chrome", {{url, "Tide table"}});
  ExternalBrowser browser(fake.program, BrowserKind::kInternetExplorer, sandbox.dir() + "p/", ui);
  ASSERT_TRUE(browser.Launch(""));
  ASSERT_TRUE(browser.Send(url, true));
  bool opened = false;
  for (const json& entry : fake.Entries())
    if (entry.contains("path") && entry["method"] == "PUT")
      opened = entry["path"] == "/json/new?" + EncodeForQuery(url);
  EXPECT_TRUE(opened);
  const auto page = browser.Capture();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->title, "Tide table");
  EXPECT_TRUE(ui.texts().empty());
  Stop(browser);
}

// A Firefox-family browser runs with a WebDriver BiDi endpoint of its own.
TEST(ExternalBrowser, MozillaFamilyIsDrivenOverBidi) {
  test::Sandbox sandbox;
  test::ScriptedUi ui;
  const std::string first = "http://127.0.0.1:9/first.htm";
  const std::string second = "http://127.0.0.1:9/tides.htm?day=1";
  FakeBrowser fake(sandbox, "firefox", {{second, "Tide table"}});
  const std::string profile = sandbox.dir() + "Cache/browser/";
  ExternalBrowser browser(fake.program, BrowserKind::kNetscape, profile, ui);
  ASSERT_TRUE(browser.Launch(first));
  const std::vector<json> start = fake.Entries(1);
  ASSERT_EQ(start.size(), 1u);
  EXPECT_TRUE(start[0]["args"] ==
              json::array({"--remote-debugging-port=" + std::to_string(browser.port()), "--profile",
                           profile + "firefox/", "--no-remote", "--new-instance", first}));
  EXPECT_TRUE(std::filesystem::is_directory(profile + "firefox/"));

  // The Netscape kind asks that the browser is active before the page goes.
  ASSERT_TRUE(browser.Send(second, true));
  const auto page = browser.Capture();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->title, "Tide table");
  EXPECT_EQ(page->location, second);
  std::vector<std::string> methods;
  for (const json& entry : fake.Entries())
    if (entry.contains("bidi")) methods.push_back(entry["bidi"]);
  EXPECT_NE(std::find(methods.begin(), methods.end(), "browsingContext.navigate"), methods.end());
  EXPECT_EQ(std::find(methods.begin(), methods.end(), "browsingContext.create"), methods.end());
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "session.new"),
            std::count(methods.begin(), methods.end(), "session.end"));
  EXPECT_TRUE(ui.texts().empty());
  Stop(browser);
}

// Other browsers get the page as their argument and cannot be read back.
TEST(ExternalBrowser, OtherBrowsersTakeThePageAsTheirArgument) {
  test::Sandbox sandbox;
  test::ScriptedUi ui;
  FakeBrowser fake(sandbox, "epiphany");
  ExternalBrowser browser(fake.program, BrowserKind::kNetscape, sandbox.dir() + "profile/", ui);
  ASSERT_TRUE(browser.Launch("http://127.0.0.1:9/a.htm"));
  const std::vector<json> entries = fake.Entries(1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["args"], json::array({"http://127.0.0.1:9/a.htm"}));
  EXPECT_FALSE(std::filesystem::exists(sandbox / "profile"));
  EXPECT_FALSE(browser.Capture());
  EXPECT_EQ(ui.texts(), std::vector<std::string>{kCannotReadBrowser});
}

TEST(ExternalBrowser, Messages) {
  test::Sandbox sandbox;
  test::ScriptedUi ui;
  ExternalBrowser missing(sandbox.dir() + "no-such-browser", BrowserKind::kInternetExplorer, "",
                          ui);
  EXPECT_FALSE(missing.Send("", false));
  EXPECT_FALSE(missing.Send("http://www.example.test/", false));
  EXPECT_TRUE(missing.Launch("http://www.example.test/"));  // tried now, if in vain
  EXPECT_FALSE(missing.IsRunning());
  const std::string cannot =
      "Can't find external browser:\r\n\r\n" + sandbox.dir() + "no-such-browser";
  EXPECT_EQ(ui.texts(),
            (std::vector<std::string>{"Nothing to send to external browser.", cannot, cannot}));

  // A Netscape-kind browser that does not run is not sent the page.
  ui.Clear();
  FakeBrowser fake(sandbox, "firefox");
  ExternalBrowser stopped(fake.program, BrowserKind::kNetscape, "", ui);
  EXPECT_FALSE(stopped.Send("http://www.example.test/", true));
  EXPECT_EQ(ui.texts(), std::vector<std::string>{"External browser is not active."});
  EXPECT_TRUE(fake.Entries().empty());
}

// The real thing, where Debian's Chromium can start here: headless, without
// its sandbox (which needs privileges a test run may lack). It opens one
// loopback page, is sent to a second, and the second is captured.
TEST(ExternalBrowser, RealChromiumCapturesALoopbackPage) {
  const char* chromium = "/usr/bin/chromium";
  if (::access(chromium, X_OK) != 0) GTEST_SKIP() << chromium << " is not installed";
  test::Sandbox sandbox;
  test::ScriptedUi ui;
  test::HttpTestServer server;
  server.Route("GET", "/first.htm",
               test::ServerReply::Page("<html><head><title>First</title></head></html>"));
  server.Route("GET", "/tides.htm",
               test::ServerReply::Page("<html><head><title>Tides at the Mole</title></head>"
                                       "<body><p>High water 06:12</p></body></html>"));
  const std::string program = sandbox.dir() + "chromium";
  test::WriteFile(program, std::string("#!/bin/sh\nexec ") + chromium +
                               " --headless=new --no-sandbox --disable-gpu \"$@\" 2>/dev/null\n");
  ::chmod(program.c_str(), 0755);
  ExternalBrowser browser(program, BrowserKind::kInternetExplorer, sandbox.dir() + "profile/", ui);
  ASSERT_TRUE(browser.Launch(server.Url("/first.htm")));
  ASSERT_GT(browser.process(), 0);
  // A browser that cannot run here ends at once; one that runs must answer.
  const bool answers =
      WaitUntil([&] { return DevToolsEndpoint(browser.port()).Answers() || !browser.IsRunning(); },
                std::chrono::seconds(30)) &&
      browser.IsRunning();
  if (!answers) GTEST_SKIP() << "Chromium ended at once: it cannot run here";

  const std::string url = server.Url("/tides.htm");
  EXPECT_TRUE(browser.Send(url, true));
  std::optional<BrowserWindowInfo> info;
  // The title arrives once the page has loaded.
  WaitUntil(
      [&] {
        info = browser.GetWindowInfo();
        return info && info->url == url &&
               CapturedName(info->caption, BrowserKind::kInternetExplorer) == "Tides at the Mole";
      },
      std::chrono::seconds(20));
  const auto page = browser.Capture();
  Stop(browser);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->title, "Tides at the Mole");
  EXPECT_EQ(page->location, url);
  EXPECT_TRUE(ui.texts().empty());
}

}  // namespace
}  // namespace tl
