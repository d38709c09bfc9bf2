// tidelantern-cli delivering the notifications of an update: mail to a
// loopback SMTP server and a page to a loopback push service, through the
// notification program, and the on-screen lines on stderr.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "support/cli_runner.h"
#include "support/http_test_server.h"
#include "support/notify_sinks.h"

namespace tl {
namespace {

using test::CliRunner;
using test::HttpTestServer;
using test::ServerReply;
using test::SinkProcess;

// Follows the notifications of one changed page out by three ways: lines on stderr, a mail and a
// posted page. Two sink processes play the mail server and the push service and record what
// reaches them; their ports go into the push script and the settings, so they are started first.
// The first update only stores a version to compare with, and the second finds the change and
// notifies. Delivery runs through a separate program, so the test waits for the records instead of
// reading them at once.
TEST(CliNotify, UpdateEndsWithTheNotificationStep) {
  CliRunner cli;
  HttpTestServer server;
  SinkProcess smtp("smtp", cli.sandbox() / "mail");
  SinkProcess pages("http", cli.sandbox() / "pages");
  // %PAGERID% is filled from PagerID=alerts in the settings, which gives the path /alerts checked
  // below.
  test::WriteFile(
      cli.sandbox() / "push.pag",
      "post http://127.0.0.1:" + std::to_string(pages.port()) + "/%PAGERID%\nbody text\n");
  test::WriteFile(cli.settings_path(),
                  "[General]\nWorkingDir=" + cli.working_dir() +
                      "\n[Monitor]\nChunkPause=0\n[E-Mail]\nUserName=Watcher "
                      "<watch@example.test>\nMailServer=127.0.0.1:" +
                      std::to_string(smtp.port()) +
                      "\nMailTo=you@example.test\n[Pager]\nPhone=1\nPagerID=alerts\n"
                      "Script=push.pag\n");
  ASSERT_EQ(cli.Run({"add-subject", "News", "--set", "Scheduled=0"}).status, 0);
  auto added = cli.Run({"add-channel", "0", server.Url("/page.htm"), "--name", "Daily", "--set",
                        "NotifyOnScreen=1", "--set", "NotifyEmail=1", "--set", "NotifyPager=1",
                        "--set", "Description=Daily news changed"});
  ASSERT_EQ(added.status, 0) << added.err;

  server.Route("", "/page.htm", ServerReply::Page("<p>First story.</p><p>Second.</p>"));
  ASSERT_EQ(cli.Run({"update", "1"}).status, 0);
  EXPECT_TRUE(smtp.Records().empty());  // a first retrieval notifies nobody

  server.Route("", "/page.htm",
               ServerReply::Page("<p>Another story.</p><p>And more.</p><p>Third.</p>"));
  auto second = cli.Run({"update", "1"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "1\tDaily\tok\n");
  EXPECT_NE(second.err.find("Tidelantern Notification\n"), std::string::npos) << second.err;
  EXPECT_NE(second.err.find(" -- Daily\n"), std::string::npos) << second.err;

  auto mails = smtp.WaitForRecords(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0]["mail_from"], "watch@example.test");
  EXPECT_NE(mails[0]["data"].get<std::string>().find("Subject: Tidelantern - Daily\r\n"),
            std::string::npos);
  auto posted = pages.WaitForRecords(1);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0]["path"], "/alerts");
  // The text comes from the Channel's Description, not from its name as in the mail's subject.
  EXPECT_EQ(posted[0]["body"], "Tidelantern Daily news changed");

  // Nothing is left pending, and the idle program was ended at the close.
  auto again = cli.Run({"notify"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
  // Polled, because the program may remove its socket a moment after the command has returned.
  EXPECT_TRUE(HttpTestServer::WaitUntil(
      [&] { return !std::filesystem::exists(cli.cache_dir() + "notifier.sock"); }));
  // Still one mail: the extra `notify` sent nothing twice.
  EXPECT_EQ(smtp.Records().size(), 1u);
}

}  // namespace
}  // namespace tl
