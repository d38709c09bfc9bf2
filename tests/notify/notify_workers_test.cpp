/*
 * Checks the two notification workers one run at a time, with a scripted program status and a
 * recorded screen. An item's pending bits carry the state between runs: a request bit becomes a
 * handed-over bit when a message goes out, and a later run reads the program's status and clears
 * it or turns it into an on-screen notice. The mail and pager worker hands over one message per
 * run, and the on-screen worker lists what is waiting and clears those bits. The channel guide
 * keeps its own pending bits and goes through the same two workers. Tests set the fake's status
 * before a run to choose the outcome that the run finds.
 */
#include "notify/notify_workers.h"

#include <gtest/gtest.h>

#include "notify/notify_dispatcher.h"
#include "notify/recording_screen.h"
#include "support/fake_notifier.h"
#include "support/http_test_server.h"
#include "support/schedule_fixture.h"

namespace tl {
namespace {

const std::string kSep(1, '\x7F');
using test::RecordingScreen;

// The context holds plain pointers to the members, so the client must not be replaced once the
// constructor has filled it in. The fake is declared before the client and thus listens from the
// start.
class NotifyWorkersTest : public test::DocFixture {
 protected:
  NotifyWorkersTest() {
    NotifierProgram program;
    program.socket_path = (sandbox / "n.sock").string();
    client_ = std::make_unique<NotifierClient>(program);
    context_ = {&doc, client_.get(), &publish_, &screen_};
    settings_.email = {"Me <me@example.test>", "127.0.0.1:25", "you@example.test", "", {}};
    settings_.pager.phone = "555";
    settings_.pager.pager_id = "topic";
    settings_.pager.password = {"secret", ""};
    settings_.pager.script = "ntfy.pag";
    // An item whose count of consecutive failures reaches 3 is reported as an error.
    settings_.warning_count = 3;
    settings_.publish_message = "Guide notes";
    subject_ = Subject("News");
  }

  // The stored change time, 14:05 on 1997/06/15, is what the on-screen lists below show as
  // "1997/06/15 - 02:05 PM".
  std::shared_ptr<CProfile> PendingChannel(const std::string& name, int bits,
                                           const std::string& description = "") {
    auto item = Item(Channel(subject_, name, kind::kUnseen));
    item->WithLock([&](ProfileValues& v) {
      v.NotifyPending = bits;
      v.Description = description;
      v.LastChangeTime = static_cast<field_type::Time>(test::LocalTime(1997, 6, 15, 14, 5));
    });
    return item;
  }
  MailRunResult RunMail() { return RunMailAndPagerWorker(context_, settings_); }

  test::FakeNotifier fake_{sandbox / "n.sock"};
  std::unique_ptr<NotifierClient> client_;
  PublishNotifications publish_;
  RecordingScreen screen_;
  NotifyContext context_;
  NotifySettings settings_;
  int subject_ = 0;
};

TEST_F(NotifyWorkersTest, MailInOneRunPageInALaterOneAfterTheMailIsExamined) {
  auto item = PendingChannel("Bulls", notify_bit::kEmail | notify_bit::kPager, "Scores changed");
  ShowAll();
  // One run hands over one message, and mail comes before the page. The page bit stays set for a
  // later run.
  ASSERT_EQ(RunMail(), MailRunResult::kHandedOver);
  // The length field covers the whole body: 14 characters of description, 4 for the blank line, 25
  // of address and 2 for the last line end make 45.
  EXPECT_EQ(fake_.Commands(),
            std::vector<std::string>{"[SENDMAILMESSAGE(S" + kSep + "Me <me@example.test>" + kSep +
                                     kSep + "Tidelantern - Bulls" + kSep + "45" + kSep +
                                     "Scores changed\r\n\r\nhttp://example.test/Bulls\r\n" + kSep +
                                     "127.0.0.1:25" + kSep + "1" + kSep + "you@example.test)]"});
  EXPECT_EQ(item->GetNotifyPending(), notify_bit::kPager | notify_bit::kEmailHandedOver);

  fake_.ClearCommands();
  // The run first settles the mail from this status and then, in the same call, goes on to the
  // page.
  fake_.SetStatus("Mail Sent");
  ASSERT_EQ(RunMail(), MailRunResult::kHandedOver);
  // A page takes two client sequences: the first four commands store the user in the address book,
  // the last three send the text. SENDMESSAGE is therefore at index 5, which other tests here rely
  // on.
  EXPECT_EQ(fake_.Commands(),
            (std::vector<std::string>{
                "[OPEN(NOTIFY)]", "[SELECTUSER(Marrowv)]",
                "[ADDUSERTOBOOK(555" + kSep + "topic" + kSep + "secret" + kSep + "ntfy.pag)]",
                "[SAVEADDRBOOK()]", "[OPEN(NOTIFY)]",
                "[SENDMESSAGE(Tidelantern Scores changed" + kSep + "Marrowv" + kSep + "N)]",
                "[SAVEADDRBOOK()]"}));
  EXPECT_EQ(item->GetNotifyPending(), notify_bit::kPagerHandedOver);
  EXPECT_TRUE(item->GetLastError().empty());

  // With nothing left to send, the run still has work to do: it reads the status and clears the
  // last handed-over bit.
  fake_.SetStatus("Page Sent");
  EXPECT_EQ(RunMail(), MailRunResult::kNothingSent);
  EXPECT_EQ(item->GetNotifyPending(), 0);
  EXPECT_FALSE(MailOrPagerPending(context_));
}

TEST_F(NotifyWorkersTest, MissingMailSettingsGiveTheMessageAndThePageIsStillTried) {
  settings_.email.mail_server.clear();
  auto item = PendingChannel("Bulls", notify_bit::kEmail | notify_bit::kPager);
  ASSERT_EQ(RunMail(), MailRunResult::kHandedOver);
  EXPECT_EQ(item->GetLastError(),
            "*** E-mail notification parameters not defined properly.  Please use File Setup.");
  // The mail bit is gone, replaced by an on-screen notice, so the mail is not tried again. Mail
  // that fails on its settings does not use up the run, and the page goes out in the same call.
  EXPECT_EQ(item->GetNotifyPending(), notify_bit::kOnScreen | notify_bit::kPagerHandedOver);
  const auto commands = fake_.Commands();
  ASSERT_FALSE(commands.empty());
  // Without a description the page text falls back to the item's name.
  EXPECT_EQ(commands[5], "[SENDMESSAGE(Tidelantern Bulls" + kSep + "Marrowv" + kSep + "N)]");

  RunOnScreenWorker(context_, settings_);
  ASSERT_EQ(screen_.dialogs.size(), 1u);
  ASSERT_EQ(screen_.dialogs[0].size(), 2u);
  // The heading shows the time that the guide's notices show as well, not the change time stored
  // by PendingChannel.
  EXPECT_EQ(screen_.dialogs[0][0], "1997/06/16 - 07:00 AM -- Bulls");
  EXPECT_EQ(screen_.dialogs[0][1],
            "\t*** E-mail notification parameters not defined properly.  Please use File Setup.");
}

TEST_F(NotifyWorkersTest, RepeatedFailuresMarkTheMailAndThePage) {
  auto item = PendingChannel("Bulls", notify_bit::kEmail, std::string(300, 'd'));
  item->WithLock([](ProfileValues& v) {
    // Equals the warning count in the settings, which is enough to mark the messages as errors.
    v.ConsecutiveFailures = 3;
    v.LastError = "*** Server not found";
  });
  ASSERT_EQ(RunMail(), MailRunResult::kHandedOver);
  const std::string mail = fake_.Commands().at(0);
  // The separators on both sides pin the whole subject field, not just a part of it.
  EXPECT_NE(mail.find(kSep + "Tidelantern - Bulls (ERROR)" + kSep), std::string::npos);
  EXPECT_NE(mail.find("\r\n\r\n*** Server not found\r\n" + kSep), std::string::npos);

  fake_.ClearCommands();
  // Overwrites the bits, the handed-over mail included, so this run has no mail outcome to
  // examine.
  item->SetNotifyPending(notify_bit::kPager);
  RunMail();
  const std::string page = fake_.Commands().at(5);
  // The prefix is 13 characters long, and the text runs from there to the first separator.
  const std::string text = page.substr(13, page.find(kSep) - 13);  // after "[SENDMESSAGE("
  // The 19 characters of "Tidelantern Error: " and the 300 of description are cut to 255, leaving
  // 236 of the description. With the rest of the command that makes 280, within the 319 allowed
  // for SENDMESSAGE.
  EXPECT_EQ(text.size(), 255u);
  EXPECT_TRUE(text.starts_with("Tidelantern Error: ddd"));
}

TEST_F(NotifyWorkersTest, OneStartHandsOverOneMessageOrGoesOnUntilSettled) {
  auto item = PendingChannel("Bulls", notify_bit::kEmail | notify_bit::kPager);
  // Counts over the whole test, because the command list is not cleared between the two
  // dispatchers.
  auto count = [&](const std::string& prefix) {
    int n = 0;
    for (const auto& command : fake_.Commands()) n += command.starts_with(prefix);
    return n;
  };
  {
    NotificationDispatcher desktop(doc, *client_, screen_, [this] { return settings_; });
    desktop.StartMailAndPager();
  }  // waits for the run
  EXPECT_EQ(count("[SENDMAILMESSAGE("), 1);
  EXPECT_EQ(count("[SENDMESSAGE("), 0);
  EXPECT_EQ(item->GetNotifyPending(), notify_bit::kPager | notify_bit::kEmailHandedOver);

  // Takes up the item where the first dispatcher left it, with the mail handed over and the page
  // still waiting, and runs on without another start until no bit is left.
  NotificationDispatcher command_line(
      doc, *client_, screen_, [this] { return settings_; }, MailRuns::kUntilSettled);
  command_line.StartMailAndPager();
  ASSERT_TRUE(test::HttpTestServer::WaitUntil([&] { return !command_line.running(); }));
  EXPECT_EQ(count("[SENDMESSAGE("), 1);
  EXPECT_EQ(item->GetNotifyPending(), 0);
}

TEST_F(NotifyWorkersTest, FailedOutcomeBecomesLastErrorAndOnScreenNotice) {
  // Only an outcome is open here, so the run sends nothing and just reads the status.
  auto item = PendingChannel("Bulls", notify_bit::kEmailHandedOver);
  fake_.SetStatus("Mail sending failed: Login denied (server: 535 5.7.8 nope)");
  EXPECT_EQ(RunMail(), MailRunResult::kNothingSent);
  EXPECT_EQ(item->GetLastError(),
            "*** E-mail notification not sent - Mail sending failed: Login denied (server: 535 "
            "5.7.8 nope)");
  // The failed mail is not requested again; the user is told of it instead.
  EXPECT_EQ(item->GetNotifyPending(), notify_bit::kOnScreen);
}

TEST_F(NotifyWorkersTest, BusyProgramGetsNothing) {
  auto item = PendingChannel("Bulls", notify_bit::kEmail);
  // This reply classifies as busy, so the run leaves before it touches the item and the mail stays
  // requested for a later one.
  fake_.SetStatus("Sending mail to you@example.test");
  EXPECT_EQ(RunMail(), MailRunResult::kProgramBusy);
  EXPECT_TRUE(fake_.Commands().empty());
  EXPECT_EQ(item->GetNotifyPending(), notify_bit::kEmail);
}

TEST_F(NotifyWorkersTest, OnScreenListsTwoItemsWithTrayTipAndKeepsOpenHandOvers) {
  auto first = PendingChannel("Bulls", notify_bit::kOnScreen);
  auto second = PendingChannel("Jazz", notify_bit::kOnScreen | notify_bit::kEmailHandedOver);
  ShowAll();
  EXPECT_TRUE(RunOnScreenWorker(context_, settings_));
  // The order is fixed: the notification is marked open before the tray changes, and the tray is
  // restored before it is marked closed.
  EXPECT_EQ(screen_.events, (std::vector<std::string>{
                                "open", "tray Tidelantern - 2 New Channels Found",
                                "dialog Tidelantern Notification", "tray restored", "closed"}));
  EXPECT_EQ(screen_.dialogs.at(0), (std::vector<std::string>{"1997/06/15 - 02:05 PM -- Bulls",
                                                             "1997/06/15 - 02:05 PM -- Jazz"}));
  EXPECT_EQ(first->GetNotifyPending(), 0);
  // Showing the notice clears the on-screen bit alone. The mail's outcome is still open and must
  // survive.
  EXPECT_EQ(second->GetNotifyPending(), notify_bit::kEmailHandedOver);
  EXPECT_TRUE(doc.IsModified());
  // The bits were cleared by the first run, so a second one finds nothing to show.
  EXPECT_FALSE(RunOnScreenWorker(context_, settings_));

  // With the main window visible the tray is left alone.
  screen_.hidden = false;
  screen_.events.clear();
  first->SetNotifyPending(notify_bit::kOnScreen);
  RunOnScreenWorker(context_, settings_);
  EXPECT_EQ(screen_.events,
            (std::vector<std::string>{"open", "dialog Tidelantern Notification", "closed"}));
}

TEST_F(NotifyWorkersTest, OnScreenListsInTreeOrderThenWhatTheTreeDoesNotShow) {
  const int first_subject = Subject("A");
  const int second_subject = Subject("B");
  // "Under B" is created and inserted before "Under A", so neither of those orders could pass for
  // tree order in the result.
  const int under_b = Channel(second_subject, "Under B", kind::kUnseen);
  const int under_a = Channel(first_subject, "Under A", kind::kUnseen);
  const int hidden = Channel(first_subject, "Hidden", kind::kUnseen);
  // "Hidden" is left out of the tree. It belongs to the first subject but must still come last in
  // the list.
  for (int id : {first_subject, second_subject, under_b, under_a})
    model.InsertEntry({id, false, false});
  for (int id : {under_b, under_a, hidden}) {
    Item(id)->WithLock([](ProfileValues& v) {
      v.NotifyPending = notify_bit::kOnScreen;
      v.LastChangeTime = static_cast<field_type::Time>(test::LocalTime(1997, 6, 15, 14, 5));
    });
  }
  EXPECT_TRUE(RunOnScreenWorker(context_, settings_));
  EXPECT_EQ(screen_.dialogs.at(0), (std::vector<std::string>{"1997/06/15 - 02:05 PM -- Under A",
                                                             "1997/06/15 - 02:05 PM -- Under B",
                                                             "1997/06/15 - 02:05 PM -- Hidden"}));
}

TEST_F(NotifyWorkersTest, ChannelGuideNotifications) {
  PublishSettings publish;
  publish.notify_on_screen = publish.notify_email = true;
  publish_.Raise(publish, true);
  ASSERT_EQ(RunMail(), MailRunResult::kHandedOver);
  // The guide's mail has an empty subject, hence three separators in a row after the sender. The
  // body opens with a blank line because nothing precedes the message: 4 + 11 + 2 characters give
  // 17.
  EXPECT_EQ(fake_.Commands().at(0), "[SENDMAILMESSAGE(S" + kSep + "Me <me@example.test>" + kSep +
                                        kSep + kSep + "17" + kSep + "\r\n\r\nGuide notes\r\n" +
                                        kSep + "127.0.0.1:25" + kSep + "1" + kSep +
                                        "you@example.test)]");
  RunOnScreenWorker(context_, settings_);
  EXPECT_EQ(screen_.dialogs.at(0),
            std::vector<std::string>{"1997/06/16 - 07:00 AM -- *** Out of disk space, the Channel "
                                     "Guide cannot be published. *** Description: Guide notes"});
  EXPECT_TRUE(MailOrPagerPending(context_));  // its outcome is not known yet

  // The program then reports that the mail failed: the user hears of it.
  fake_.SetStatus("Mail sending failed: 550 no such user");
  EXPECT_EQ(RunMail(), MailRunResult::kNothingSent);
  // The failed mail leaves just this bit, which belongs to the on-screen worker, so no mail or
  // page counts as pending any more.
  EXPECT_EQ(publish_.pending.load(), notify_bit::kPublishFailed);
  EXPECT_FALSE(MailOrPagerPending(context_));
  RunOnScreenWorker(context_, settings_);
  EXPECT_EQ(screen_.dialogs.at(1),
            std::vector<std::string>{
                "1997/06/16 - 07:00 AM -- *** Publish E-Mail/Pager notification failed ***"});

  // A publish page that cannot be handed over is told of on screen too.
  fake_.SetStatus("Mail Sent");
  // Without a script the page cannot be handed over, and the run turns it into the failure notice
  // at once instead of waiting for an outcome.
  settings_.pager.script.clear();
  publish.notify_on_screen = publish.notify_email = false;
  publish.notify_pager = true;
  publish_.Raise(publish, false);
  EXPECT_EQ(RunMail(), MailRunResult::kNothingSent);
  EXPECT_EQ(publish_.pending.load(), notify_bit::kPublishFailed);
  RunOnScreenWorker(context_, settings_);
  EXPECT_EQ(screen_.dialogs.at(2), screen_.dialogs.at(1));
  // Showing the failure clears its bit, so it is reported once.
  EXPECT_EQ(publish_.pending.load(), 0);
}

}  // namespace
}  // namespace tl
