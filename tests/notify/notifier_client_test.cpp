/*
 * Drives a notifier client against a recording listener and pins down the command strings it
 * sends, their order and the answers its callers get. The fixture puts both ends on one socket
 * path in a sandbox, so a call on the client shows up in the fake's command list. Refusals and
 * delays, set on the fake by the start of a command, bring out the failure and overlap paths. The
 * tests outside the fixture cover status classification, command limits, socket naming and the
 * case where nothing listens.
 */
#include "notify/notifier_client.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "notify/notifier_protocol.h"
#include "support/fake_notifier.h"
#include "support/http_test_server.h"
#include "support/sandbox.h"

namespace tl {
namespace {

using namespace std::chrono_literals;
using test::FakeNotifier;

// Parts the arguments inside a command's parentheses, so an empty argument shows as two of these
// in a row.
const std::string kSep(1, '\x7F');
// Goes out in place of an empty pager id or password in ADDUSERTOBOOK.
const std::string kPlaceholder(1, '\x86');

TEST(NotifierStatus, ClassifiesRepliesAsIdleOrBusy) {
  struct Case {
    std::string reply;
    std::string answer;
  };
  // The reply is kept whole behind the prefix. One that holds no idle phrase counts as busy, and
  // so does the empty reply.
  const Case cases[] = {
      {"MAIL SENT to bob", "Inactive - MAIL SENT to bob"},  // own letter case kept
      {"Page Sent", "Inactive - Page Sent"},
      {"script finished", "Inactive - script finished"},
      {"Scheduler looking for pages to sent", "Inactive - Scheduler looking for pages to sent"},
      {"Could not dial", "Inactive - Could not dial"},
      {"xCould not dial", "Busy - xCould not dial"},  // only at the start
      {"Mail sending FAILED: 535", "Inactive - Mail sending FAILED: 535"},
      {"Sending mail to bob", "Busy - Sending mail to bob"},
      {"", "Busy - "},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyStatus(c.reply), c.answer) << c.reply;
}

TEST(NotifierStatus, TextLimitsByCommand) {
  EXPECT_EQ(CommandTextLimit("SENDMAILMESSAGE"), 4999u);
  for (const char* name : {"SENDMESSAGE", "ADDUSERTOBOOK", "TESTSCRIPT"})
    EXPECT_EQ(CommandTextLimit(name), 319u) << name;
  for (const char* name : {"OPEN", "EDITSCRIPT", "TERMINATE"})
    EXPECT_EQ(CommandTextLimit(name), 127u) << name;
}

// Declaration order matters here: the directory must exist before the fake listens in it, and the
// fake before the client is built. Destruction runs the other way round, so the directory goes
// last.
class NotifierClientTest : public ::testing::Test {
 protected:
  NotifierProgram Program() const {
    NotifierProgram program;
    program.socket_path = (sandbox_ / "n.sock").string();
    return program;
  }

  test::Sandbox sandbox_;
  FakeNotifier fake_{sandbox_ / "n.sock"};
  NotifierClient client_{Program()};
};

// The command does not follow the argument order of the call: the sender name moves up to second
// place, the empty last argument becomes the empty third field, and a length is put before the
// body. That length counts characters: the accented body is 5 characters but 6 bytes.
TEST_F(NotifierClientTest, SendMailSendsOneCommandWithTheBodyLength) {
  EXPECT_EQ(
      client_.SendMail("S", "Subj", "h\xC3\xA9llo", "mail.example", 1, "to@example", "Me", ""), 1);
  EXPECT_EQ(fake_.Commands(),
            std::vector<std::string>{"[SENDMAILMESSAGE(S" + kSep + "Me" + kSep + kSep + "Subj" +
                                     kSep + "5" + kSep + "h\xC3\xA9llo" + kSep + "mail.example" +
                                     kSep + "1" + kSep + "to@example)]"});
  fake_.Refuse("[SENDMAILMESSAGE(");
  // Mail is a single command, so its refusal reaches the caller as 0.
  EXPECT_EQ(client_.SendMail("S", "s", "b", "m", 1, "t", "n", ""), 0);
}

TEST_F(NotifierClientTest, SendPageStopsAfterARefusedOpenButStillAnswersOne) {
  EXPECT_EQ(client_.SendPage("NOTIFY", "Marrowv", "hi"), 1);
  EXPECT_EQ(fake_.Commands(),
            (std::vector<std::string>{"[OPEN(NOTIFY)]",
                                      "[SENDMESSAGE(hi" + kSep + "Marrowv" + kSep + "N)]",
                                      "[SAVEADDRBOOK()]"}));
  // The fake adds to one list for the whole test, so it is emptied before the second half.
  fake_.ClearCommands();
  fake_.Refuse("[OPEN(");
  // The refused OPEN ends the sequence before SENDMESSAGE and SAVEADDRBOOK, yet the answer is
  // still 1. A caller cannot take 1 as proof that the page was accepted.
  EXPECT_EQ(client_.SendPage("NOTIFY", "Marrowv", "hi"), 1);
  EXPECT_EQ(fake_.Commands(), std::vector<std::string>{"[OPEN(NOTIFY)]"});
}

TEST_F(NotifierClientTest, AddUserToBookSendsPlaceholdersForEmptyFields) {
  const std::string pager_id, password;
  EXPECT_EQ(client_.AddUserToBook("NOTIFY", "Marrowv", "555", pager_id, password, "ntfy.pag"), 1);
  EXPECT_TRUE(pager_id.empty());
  EXPECT_TRUE(password.empty());
  EXPECT_EQ(fake_.Commands(),
            (std::vector<std::string>{"[OPEN(NOTIFY)]", "[SELECTUSER(Marrowv)]",
                                      "[ADDUSERTOBOOK(555" + kSep + kPlaceholder + kSep +
                                          kPlaceholder + kSep + "ntfy.pag)]",
                                      "[SAVEADDRBOOK()]"}));
  // A refused OPEN still saves the book.
  fake_.ClearCommands();
  fake_.Refuse("[OPEN(");
  // The refusal skips SELECTUSER and ADDUSERTOBOOK but not the closing save, unlike SendPage,
  // which stops at once.
  client_.AddUserToBook("NOTIFY", "Marrowv", "555", "id", "pw", "ntfy.pag");
  EXPECT_EQ(fake_.Commands(), (std::vector<std::string>{"[OPEN(NOTIFY)]", "[SAVEADDRBOOK()]"}));
}

TEST_F(NotifierClientTest, OtherSequences) {
  client_.TestScript("NOTIFY", "Marrowv", "Tidelantern: Test Message");
  // Without a group name the sequence leaves out OPEN and SELECTUSER and sends TESTSCRIPT alone.
  client_.TestScript("", "Marrowv", "m");
  client_.EditScript("");
  // The arguments choose the commands: group and user give OPEN, SELECTUSER and SETUSERSERIAL, two
  // empty names give SETSERIAL alone, and a group without a user gives OPEN and SETSERIAL.
  client_.ConfigureSerialPort("NOTIFY", "Marrowv");
  client_.ConfigureSerialPort("", "");
  client_.ConfigureSerialPort("NOTIFY", "");
  EXPECT_EQ(client_.Terminate(), 1);
  EXPECT_EQ(fake_.Commands(),
            (std::vector<std::string>{"[OPEN(NOTIFY)]", "[SELECTUSER(Marrowv)]",
                                      "[TESTSCRIPT(Marrowv" + kSep + "Tidelantern: Test Message)]",
                                      "[TESTSCRIPT(Marrowv" + kSep + "m)]", "[EDITSCRIPT()]",
                                      "[OPEN(NOTIFY)]", "[SELECTUSER(Marrowv)]",
                                      "[SETUSERSERIAL()]", "[SETSERIAL()]", "[OPEN(NOTIFY)]",
                                      "[SETSERIAL()]", "[TERMINATE()]"}));
}

TEST_F(NotifierClientTest, CommandOverItsLimitIsRefusedAndNothingIsSent) {
  // The text alone exceeds the 319 of SENDMESSAGE. OPEN is held back as well, so the length is
  // checked before the sequence starts.
  EXPECT_EQ(client_.SendPage("NOTIFY", "Marrowv", std::string(320, 'x')), 0);
  // The limit covers the whole command: 12 characters of "[EDITSCRIPT(", 120 of text and 2 of ")]"
  // make 134, which is over 127 although the text by itself is not.
  EXPECT_EQ(client_.EditScript(std::string(120, 'x')), 0);
  EXPECT_EQ(client_.SendMail("S", "s", std::string(5000, 'x'), "m", 1, "t", "n", ""), 0);
  EXPECT_TRUE(fake_.Commands().empty());
  // Characters count, not bytes: 150 two-byte characters fit in 319.
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(client_.TestScript("", "u", accents), 1);
}

TEST_F(NotifierClientTest, SecondSequenceWhileOneRunsGetsZeroAndStatusSaysBusy) {
  // The delay must outlast the two calls made below while the first sequence is still waiting for
  // its reply.
  fake_.Delay("[EDITSCRIPT(", 600ms);
  auto first = std::async(std::launch::async, [&] { return client_.EditScript("a"); });
  // A recorded command proves that the first sequence has begun. Without this wait SendPage could
  // get in first and succeed.
  ASSERT_TRUE(test::HttpTestServer::WaitUntil([&] { return !fake_.Commands().empty(); }));
  EXPECT_EQ(client_.SendPage("NOTIFY", "Marrowv", "x"), 0);
  EXPECT_EQ(client_.QueryStatus(), "Busy - Tidelantern communicating with DoNotify");
  // Waiting for the first sequence before reading the list shows that the refused SendPage sent
  // nothing, not even later.
  EXPECT_EQ(first.get(), 1);
  EXPECT_EQ(fake_.Commands(), std::vector<std::string>{"[EDITSCRIPT(a)]"});
  EXPECT_EQ(client_.QueryStatus(), "Inactive - Scheduler looking for pages to sent");
}

TEST_F(NotifierClientTest, StatusQueryWhileAnotherRunsIsStatusBusy) {
  fake_.Delay("STATUS", 400ms);
  auto first = std::async(std::launch::async, [&] { return client_.QueryStatus(); });
  // Status requests have a counter of their own on the fake, which shows here that the first query
  // is under way.
  ASSERT_TRUE(test::HttpTestServer::WaitUntil([&] { return fake_.status_requests() > 0; }));
  EXPECT_EQ(client_.QueryStatus(), "Status Busy");
  EXPECT_EQ(first.get(), "Inactive - Scheduler looking for pages to sent");
  // A command sequence may run meanwhile: the status has its own flag.
  EXPECT_EQ(client_.EditScript("a"), 1);
}

TEST(NotifierSocket, OnePerWorkingDirectoryInTheRuntimeDirectory) {
  // The variable belongs to the whole process, so it is set here explicitly and removed again
  // before the fallback is checked.
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  const std::string a = DefaultNotifierSocket("/home/ann/.local/share/tidelantern/Cache/");
  const std::string b = DefaultNotifierSocket("/srv/monitor/Cache/");
  EXPECT_TRUE(a.starts_with("/run/user/1000/tidelantern-notifier-")) << a;
  EXPECT_NE(a, b);
  // The same directory must give the same path again, or a later client would not find the program
  // that is already listening.
  EXPECT_EQ(a, DefaultNotifierSocket("/home/ann/.local/share/tidelantern/Cache/"));
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(DefaultNotifierSocket("/srv/monitor/Cache/"), "/srv/monitor/Cache/notifier.sock");
}

TEST(NotifierClient, NothingListeningAndNoProgram) {
  test::Sandbox sandbox;
  NotifierProgram program;
  program.socket_path = (sandbox / "none.sock").string();
  NotifierClient client(program);
  EXPECT_EQ(client.QueryStatus(), "Not Running");
  EXPECT_EQ(client.SendPage("NOTIFY", "Marrowv", "x"), 0);
  EXPECT_EQ(client.Terminate(), 0);
  // A program that cannot be started also ends in 0, the same answer as having no program to
  // start.
  program.program = (sandbox / "missing-donotify").string();
  EXPECT_EQ(NotifierClient(program).EditScript("x"), 0);
}

}  // namespace
}  // namespace tl
