// The whole road of a notification: the workers hand mail and pages to the
// real notification program, which delivers them to a loopback SMTP server
// and a loopback push service.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "notify/notify_dispatcher.h"
#include "notify/recording_screen.h"
#include "support/notify_sinks.h"
#include "support/schedule_fixture.h"

namespace tl {
namespace {

using test::SinkProcess;

// Runs the real program between the dispatcher and two sink processes. A test may change the
// settings and the files in the sandbox first, then calls Dispatcher() once, which builds the
// client and the dispatcher, and reads the results from the sinks, the item and the recorded
// screen.
class NotifyDeliveryTest : public test::DocFixture {
 protected:
  NotifyDeliveryTest() {
    // The program keeps its password key under the configuration directory.
    setenv("XDG_CONFIG_HOME", (sandbox / "config").c_str(), 1);
    std::filesystem::create_directories(sandbox / "settings");
    std::filesystem::create_directories(sandbox / "install");
    // The page script posts to the push sink, with %PAGERID% filled in from the pager settings:
    // the id "alerts" gives the path "/alerts".
    test::WriteFile(sandbox / "settings" / "push.pag",
                    "# test pages\npost " + pages_.Url("/%PAGERID%") + "\nbody text\n");
    // The sinks are members and thus already running when this body starts, so their ports can be
    // used here.
    settings_.email = {"Tidelantern User",
                       "127.0.0.1:" + std::to_string(smtp_.port()),
                       "you@example.test",
                       "",
                       {}};
    settings_.pager = {"555", "alerts", {"tok", ""}, "push.pag"};
    settings_.warning_count = 3;
  }
  // This body runs before the members and the sandbox are destroyed, so the program is told to end
  // while its socket directory and both servers still exist. The client is null if the test did
  // not call Dispatcher().
  ~NotifyDeliveryTest() override {
    if (client_) client_->Terminate();
  }

  NotificationDispatcher& Dispatcher() {
    NotifierProgram program;
    program.socket_path = (sandbox / "n.sock").string();
    program.program = TL_DONOTIFY_PATH;
    program.arguments = {"--socket",      program.socket_path,
                         "--settings",    (sandbox / "settings" / "tideLant.ini").string(),
                         "--install-dir", (sandbox / "install").string(),
                         "--cache-dir",   doc.cache_dir()};
    client_ = std::make_unique<NotifierClient>(program);
    // The settings are read through the callback, so a test can still change them after the
    // constructor has filled them in.
    dispatcher_ = std::make_unique<NotificationDispatcher>(doc, *client_, screen_,
                                                           [this] { return settings_; });
    return *dispatcher_;
  }

  std::shared_ptr<CProfile> ChangedChannel(const std::string& name, const std::string& text) {
    auto item = Item(Channel(Subject("News"), name, kind::kUnseen));
    // Both values are set under one lock. Bit 0x2 asks for mail and 0x4 for a page.
    item->WithLock([&](ProfileValues& v) {
      v.Description = text;
      v.NotifyPending = 0x2 | 0x4;
    });
    return item;
  }

  struct PageSink {
    explicit PageSink(const std::filesystem::path& dir) : process("http", dir) {}
    std::string Url(const std::string& path) const {
      return "http://127.0.0.1:" + std::to_string(process.port()) + path;
    }
    SinkProcess process;
  };

  // The dispatcher is declared last and so destroyed first, before the client and the screen it
  // was given.
  SinkProcess smtp_{"smtp", sandbox / "mail"};
  PageSink pages_{sandbox / "pages"};
  test::RecordingScreen screen_;
  NotifySettings settings_;
  std::unique_ptr<NotifierClient> client_;
  std::unique_ptr<NotificationDispatcher> dispatcher_;
};

TEST_F(NotifyDeliveryTest, MailAndPageReachTheirServers) {
  auto item = ChangedChannel("Bulls", "Scores changed");
  // This one step has to carry both messages through to their outcome, since the pending bits are
  // expected to be 0 afterwards.
  Dispatcher().RunStep(std::chrono::seconds(20), std::chrono::milliseconds(50));

  // The sink is a separate process and may write its record a little later, hence the wait instead
  // of a plain read.
  auto mails = smtp_.WaitForRecords(1);
  ASSERT_EQ(mails.size(), 1u);
  const std::string data = mails[0]["data"];
  EXPECT_NE(data.find("Subject: Tidelantern - Bulls\r\n"), std::string::npos);
  // The sender setting is a bare name, so the header pairs it with the address from the settings.
  EXPECT_NE(data.find("From: \"Tidelantern User\" <you@example.test>\r\n"), std::string::npos);
  EXPECT_NE(data.find("\r\n\r\nScores changed\r\n\r\nhttp://example.test/Bulls\r\n"),
            std::string::npos);
  auto pages = pages_.process.WaitForRecords(1);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]["path"], "/alerts");
  EXPECT_EQ(pages[0]["body"], "Tidelantern Scores changed");
  EXPECT_EQ(item->GetNotifyPending(), 0);
  EXPECT_TRUE(item->GetLastError().empty());
  EXPECT_TRUE(screen_.dialogs.empty());
  // The page goes out after the mail, so its outcome is the last one the program reports.
  EXPECT_EQ(client_->SettledStatus(), "Inactive - Page Sent");

  // The address book the program keeps holds no password in clear.
  const std::string book = test::ReadFile(doc.cache_dir() + "NOTIFY.book");
  // Finding the script name first shows that the book was really written, without which the
  // missing password below would prove nothing.
  EXPECT_NE(book.find("Script=push.pag"), std::string::npos);
  EXPECT_EQ(book.find("=tok"), std::string::npos);
}

TEST_F(NotifyDeliveryTest, RefusedLoginBecomesTheNotSentText) {
  // The program, started below, trusts the test authority through SSL_CERT_FILE.
  const auto cert = test::WriteServerPemFiles(sandbox.path());
  SinkProcess guarded(
      "smtp", sandbox / "guarded",
      {"--cert", cert.cert.string(), "--key", cert.key.string(), "--login", "tl:right"});
  // This is the file passed as --settings, and it must be in place before the program starts. Its
  // password differs from the "right" that the sink demands.
  test::WriteFile(sandbox / "settings" / "tideLant.ini",
                  "[E-Mail]\nSmtpLogin=tl\nSmtpPassword=wrong-secret\n");
  settings_.email.mail_server = "127.0.0.1:" + std::to_string(guarded.port());
  auto item = ChangedChannel("Bulls", "Scores changed");
  // Drops the page bit, so the error and the single dialog below can only come from the mail.
  item->SetNotifyPending(0x2);
  Dispatcher().RunStep(std::chrono::seconds(20), std::chrono::milliseconds(50));

  const std::string error = item->GetLastError();
  // The text is a fixed opening followed by the program's own status, which in turn carries the
  // server's reply code.
  EXPECT_TRUE(error.starts_with("*** E-mail notification not sent - Mail sending failed: "))
      << error;
  EXPECT_NE(error.find("535 5.7.8"), std::string::npos) << error;
  EXPECT_EQ(error.find("wrong-secret"), std::string::npos);
  ASSERT_EQ(screen_.dialogs.size(), 1u);
  EXPECT_EQ(screen_.dialogs[0].at(1), "\t" + error);
  EXPECT_TRUE(guarded.Records().empty());
}

}  // namespace
}  // namespace tl
