/*
 * Runs the page checks of the settings dialog on edited values and compares what they answer with
 * exact texts. Answer() flattens the optional notice to one string, so the tables below can state
 * both the text and whether the page may be left in a single expected value. The general and
 * monitor checks also take the settings as they were when opened, because their restart notice
 * depends on what has changed. The browser, e-mail and publish checks judge the edited values
 * without such a comparison.
 */
#include "settings/setup_checks.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

// The line break here is "\n\r", while the publish text further down uses "\r\n". The comparison
// is byte for byte, so neither may be normalised on one side alone.
const std::string kRestart =
    "You will have to restart Tidelantern\n\rfor these changes to take effect.";

// What a check answered, as one comparable value: "" for nothing, the text
// prefixed with "leave:" when the page may be left afterwards.
std::string Answer(const std::optional<PageNotice>& notice) {
  if (!notice) return "";
  return (notice->may_leave ? "leave:" : "") + notice->text;
}

TEST(SetupChecks, GeneralPage) {
  GeneralSettings opened;
  opened.installation_dir = "/opt/tl/";
  opened.working_dir = "/home/u/tl/";
  struct Case {
    std::string installation_dir, working_dir, expected;
  };
  // With both directories blank the Installation Directory is the one reported, which pins the
  // order of the two checks.
  const Case cases[] = {
      {"/opt/tl/", "/home/u/tl/", ""},
      {"/opt/tl", "/home/u/tl/  ", ""},  // the same directories as they will be stored
      {"", "/home/u/tl/", "Please specify the Installation Directory."},
      {"   ", "", "Please specify the Installation Directory."},
      {"/opt/tl/", "", "Please specify the Working Directory."},
      {"/opt/other/", "/home/u/tl/", "leave:" + kRestart},
      {"/opt/tl/", "/home/u/elsewhere/", "leave:" + kRestart},
  };
  for (const auto& c : cases) {
    // Starts again from the opened values, so a case differs from them in the two directories at
    // most.
    GeneralSettings edited = opened;
    edited.installation_dir = c.installation_dir;
    edited.working_dir = c.working_dir;
    EXPECT_EQ(Answer(CheckGeneralPage(edited, opened, "Tidelantern")), c.expected)
        << c.installation_dir << " | " << c.working_dir;
  }
}

TEST(SetupChecks, BrowserMonitorAndEmailPages) {
  BrowserSettings browser;
  EXPECT_EQ(Answer(CheckBrowserPage(browser)), "");
  browser.use_external_browser = true;
  EXPECT_EQ(Answer(CheckBrowserPage(browser)), "The External Browser location must be specified.");
  browser.browser = "/usr/bin/firefox";
  EXPECT_EQ(Answer(CheckBrowserPage(browser)), "");

  MonitorSettings opened;
  MonitorSettings edited = opened;
  // These two changes together must not ask for a restart; the three fields tried below must.
  edited.warning_count = 40;
  edited.enable_monitor_on_startup = true;
  EXPECT_EQ(Answer(CheckMonitorPage(edited, opened, "Tidelantern")), "");
  edited.connections = 8;
  EXPECT_EQ(Answer(CheckMonitorPage(edited, opened, "Tidelantern")), "leave:" + kRestart);
  // Undoes the previous change, so the notice can come from the retries alone.
  edited = opened;
  edited.retries = 5;
  EXPECT_EQ(Answer(CheckMonitorPage(edited, opened, "Tidelantern")), "leave:" + kRestart);
  edited = opened;
  edited.max_linked_pages = 50;
  EXPECT_EQ(Answer(CheckMonitorPage(edited, opened, "Tidelantern")), "leave:" + kRestart);

  struct EmailCase {
    EmailSettings email;
    std::string expected;
  };
  const std::string kFillAll = "Please fill in all E-mail parameters";
  // All three empty is accepted as well as all three filled; anything between is refused, and a
  // single blank counts as empty.
  const EmailCase emails[] = {
      {{"", "", ""}, ""},
      {{"Ann", "smtp.example.org", "ann@example.org"}, ""},
      {{"Ann", "", ""}, kFillAll},
      {{"", "smtp.example.org", "ann@example.org"}, kFillAll},
      {{"Ann", "smtp.example.org", " "}, kFillAll},
  };
  for (const auto& c : emails)
    EXPECT_EQ(Answer(CheckEmailPage(c.email)), c.expected)
        << c.email.user_name << "|" << c.email.mail_to;
}

TEST(SetupChecks, PublishDirectoryMustNotBeTheTemplatesDirectory) {
  const std::string kSame =
      "The Publish directory cannot be the same directory as \r\nthe Installation directory.";
  struct Case {
    std::string mapped, expected;
  };
  // Paths are compared after tidying: "/opt/tl/Help/../Publish/" comes down to "/opt/tl/Publish/"
  // and is refused. An empty directory passes.
  const Case cases[] = {
      {"/opt/tl/Publish/", kSame},  {"/opt/tl/Publish", kSame},
      {"/opt/tl/Publish/ ", kSame}, {"/opt/tl/Help/../Publish/", kSame},
      {"/opt/tl/publish/", ""},  // case matters
      {"/srv/guide/", ""},          {"", ""},
  };
  for (const auto& c : cases) {
    PublishSettings edited;
    edited.publish_directory = c.mapped;
    EXPECT_EQ(Answer(CheckPublishPage(edited, "/opt/tl/Publish/")), c.expected) << c.mapped;
  }
}

}  // namespace
}  // namespace tl
