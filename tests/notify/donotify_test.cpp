/*
 * Tests the notifier from its command text to its deliveries: bracketed commands are parsed, mails
 * and page scripts are built and sent, and users are kept in an address book file. The delivery
 * tests start a sink process that plays the mail or web server, send to it, then wait for its
 * records and compare them with what was sent. Sending functions return an empty string on success
 * and the reason on failure, so most checks compare that string. Files go into a sandbox directory
 * belonging to the test. The last test runs the socket server in a thread and has to end it by
 * command.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "address_book.h"
#include "command_parser.h"
#include "mail_message.h"
#include "notifier_server.h"
#include "notify/notifier_protocol.h"
#include "page_script.h"
#include "support/notify_sinks.h"
#include "support/sandbox.h"

namespace donotify {
namespace {

using tl::test::Sandbox;
using tl::test::SinkProcess;

TEST(CommandParser, ReadsNamesAndArguments) {
  struct Case {
    std::string text;
    bool ok;
    std::string name;
    std::vector<std::string> args;
  };
  // The byte 0x7F separates arguments, so three of them give four empty arguments, while empty
  // parentheses give none at all. Brackets inside an argument are kept because just the closing
  // pair at the very end counts; a trailing space after it spoils the command. Names must be upper
  // case.
  const Case cases[] = {
      {"[SAVEADDRBOOK()]", true, "SAVEADDRBOOK", {}},
      {"[OPEN(NOTIFY)]", true, "OPEN", {"NOTIFY"}},
      {"[SENDMESSAGE(a (b)]\x7Fu\x7FN)]", true, "SENDMESSAGE", {"a (b)]", "u", "N"}},
      {"[ADDUSERTOBOOK(\x7F\x7F\x7F)]", true, "ADDUSERTOBOOK", {"", "", "", ""}},
      {"OPEN(NOTIFY)", false, "", {}},
      {"[open(x)]", false, "", {}},
      {"[(x)]", false, "", {}},
      {"[OPEN(x)] ", false, "", {}},
      {"[OPEN]", false, "", {}},
      {"", false, "", {}},
  };
  for (const auto& c : cases) {
    auto parsed = ParseCommand(c.text);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
    // The refused texts have nothing more to compare, and reading the empty result would be
    // undefined.
    if (!parsed) continue;
    EXPECT_EQ(parsed->name, c.name);
    EXPECT_EQ(parsed->args, c.args) << c.text;
  }
}

TEST(MailMessage, BuildsAProperMessage) {
  MailContent mail;
  // Both the semicolon and the comma separate recipients. The entry without an address is dropped,
  // which leaves two.
  mail.to = ParseRecipients("bob@example.test; Ann <ann@example.test>, nobody");
  ASSERT_EQ(mail.to.size(), 2u);
  // A sender given by name alone borrows the first recipient's address, so the From line below
  // shows bob's.
  mail.from = SenderFor("J\xC3\xBCrgen", mail.to);
  // The line break tests that a subject cannot start a header line of its own: in the expected
  // message the text stays inside the encoded words.
  mail.subject = "Tidelantern - M\xC3\xBCnchen\r\nBcc: evil@example.test";
  mail.body = "line one\nline two\r\nlast";
  mail.date = 0;
  mail.message_id = "1.abc@example.test";
  const std::string message = BuildMessage(mail);
  // Fixed date and id make the whole message comparable. The long subject is split into two
  // encoded words on a folded line, the bare newline in the body becomes CR LF, and the last line
  // gains the ending it lacked.
  EXPECT_EQ(message,
            "Date: Thu, 01 Jan 1970 00:00:00 +0000\r\n"
            "From: =?UTF-8?B?SsO8cmdlbg==?= <bob@example.test>\r\n"
            "To: <bob@example.test>,\r\n \"Ann\" <ann@example.test>\r\n"
            "Subject: =?UTF-8?B?VGlkZWxhbnRlcm4gLSBNw7xuY2hlbiAgQmNjOiBldmlsQGV4YW1wbGUudGVz?=\r\n"
            " =?UTF-8?B?dA==?=\r\n"
            "Message-ID: <1.abc@example.test>\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: 8bit\r\n"
            "\r\n"
            "line one\r\nline two\r\nlast\r\n");
  // A sender with an address keeps it.
  const MailAddress own = SenderFor("Me <me@example.test>", mail.to);
  EXPECT_EQ(own.address, "me@example.test");
  EXPECT_EQ(own.display, "Me");
  EXPECT_EQ(HeaderText("plain subject"), "plain subject");
}

TEST(MailMessage, ServerValues) {
  EXPECT_EQ(SmtpUrl("mail.example.test"), "smtp://mail.example.test:25");
  EXPECT_EQ(SmtpUrl("127.0.0.1:2525"), "smtp://127.0.0.1:2525");
  // A bare IPv6 address needs brackets in a URL, or its last group would read as a port. Port 25
  // is filled in where none is given.
  EXPECT_EQ(SmtpUrl("::1"), "smtp://[::1]:25");
  EXPECT_EQ(SmtpUrl("[::1]:587"), "smtp://[::1]:587");
}

TEST(PageScripts, ParsesStepsAndPlaceholders) {
  // The values are given in the order phone, pager id, password. Comment and blank lines are
  // skipped, and header and body lines belong to the post above them.
  auto parsed = ParsePageScript(
      "# ntfy\n\npost https://ntfy.example/%PAGERID%?auth=%PASSWORD%\n"
      "header Title: Tidelantern %PHONE%\nbody text\npost http://h/x\nbody json message\n"
      "append pages.log\n",
      {"555", "topic", "tok"});
  // The error text is fetched only when the check fails, since the streamed part is not evaluated
  // otherwise. On a good parse that get would throw.
  ASSERT_TRUE(std::holds_alternative<PageScript>(parsed)) << std::get<std::string>(parsed);
  const auto& script = std::get<PageScript>(parsed);
  ASSERT_EQ(script.posts.size(), 2u);
  EXPECT_EQ(script.posts[0].url, "https://ntfy.example/topic?auth=tok");
  EXPECT_EQ(script.posts[0].headers, std::vector<std::string>{"Title: Tidelantern 555"});
  EXPECT_EQ(script.posts[0].body, PagePost::Body::kText);
  EXPECT_EQ(script.posts[1].body, PagePost::Body::kJson);
  EXPECT_EQ(script.posts[1].json_key, "message");
  EXPECT_EQ(script.appends, std::vector<std::string>{"pages.log"});

  // Line numbers count from 1. The last fault concerns the script as a whole and so carries no
  // number.
  const std::pair<std::string, std::string> faults[] = {
      {"body text\n", "line 1: body before any post"},
      {"post http://h/\nheader NoColon\n", "line 2: header needs Name: Value"},
      {"post http://h/\nbody xml\n", "line 2: body takes text or json KEY"},
      {"post\n", "line 1: post needs a URL"},
      {"dial 555\n", "line 1: unknown word dial"},
      {"# nothing\n", "the script has no post or append"},
  };
  for (const auto& [text, error] : faults) {
    auto result = ParsePageScript(text, {});
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << text;
    EXPECT_EQ(std::get<std::string>(result), error);
  }
  // The examples that come with the program work as they are.
  for (const char* example : {"ntfy.pag", "webhook.pag"}) {
    auto shipped = ParsePageScript(
        tl::test::ReadFile(std::filesystem::path(TL_TEST_DATA_DIR) / "../../data" / example),
        {"1", "topic", ""});
    ASSERT_TRUE(std::holds_alternative<PageScript>(shipped)) << example;
    EXPECT_EQ(std::get<PageScript>(shipped).posts.size(), 1u) << example;
  }
  EXPECT_EQ(ScriptFileName("ntfy"), "ntfy.pag");
  EXPECT_EQ(ScriptFileName("ntfy.pag"), "ntfy.pag");
  // A name that would lead out of the script directory gives an empty file name.
  EXPECT_EQ(ScriptFileName("../x"), "");
}

TEST(PageScripts, PostsThePageAndHidesTheTokenOnFailure) {
  Sandbox sandbox;
  SinkProcess sink("http", sandbox / "pages");
  const std::string base = "http://127.0.0.1:" + std::to_string(sink.port());
  auto script = std::get<PageScript>(
      ParsePageScript("post " + base + "/%PAGERID%\nheader X-Token: %PASSWORD%\nbody text\npost " +
                          base + "/hook\nbody json text\nappend sent.log\n",
                      {"", "alerts", "tok123"}));
  // Both posts and the append run in script order, and the empty result means that all of them
  // succeeded.
  EXPECT_EQ(RunPageScript(script, "Tidelantern \"quoted\" \xC3\xA9", sandbox.path(), ""), "");
  auto posts = sink.WaitForRecords(2);
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0]["path"], "/alerts");
  EXPECT_EQ(posts[0]["headers"]["X-Token"], "tok123");
  EXPECT_EQ(posts[0]["body"], "Tidelantern \"quoted\" \xC3\xA9");
  // The quotes are escaped for JSON, while the two bytes of the accented letter go through as
  // UTF-8.
  EXPECT_EQ(posts[1]["body"], "{\"text\":\"Tidelantern \\\"quoted\\\" \xC3\xA9\"}");
  EXPECT_EQ(posts[1]["headers"]["Content-Type"], "application/json");
  EXPECT_NE(tl::test::ReadFile(sandbox / "sent.log").find(" Tidelantern \"quoted\""),
            std::string::npos);

  SinkProcess refusing("http", sandbox / "refused", {"--status", "403"});
  auto refused = std::get<PageScript>(ParsePageScript(
      "post http://127.0.0.1:" + std::to_string(refusing.port()) + "/x?token=%PASSWORD%\n",
      {"", "", "tok123"}));
  // The message names the host and the status but not the URL, because the query holds the token.
  EXPECT_EQ(RunPageScript(refused, "p", sandbox.path(), ""), "127.0.0.1 answered HTTP 403");
}

TEST(AddressBook, KeptInItsOwnFileWithAProtectedPassword) {
  Sandbox sandbox;
  std::string error;
  auto box = tl::OpenSecretBox((sandbox / "key").string(), &error);
  ASSERT_TRUE(box) << error;
  {
    // The first book goes out of scope before the second is opened, so what the second finds must
    // have come from the file. Both use the same box, without which the password could not be read
    // back.
    AddressBook book(sandbox.path(), box.get());
    EXPECT_FALSE(book.Open("../evil"));
    ASSERT_TRUE(book.Open("NOTIFY"));
    book.Put("Marrowv", {"555", "topic", "hunter22", "ntfy.pag"});
    ASSERT_TRUE(book.Save());
  }
  const auto path = sandbox / "NOTIFY.book";
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The file may be read and written by its owner alone, and the next check shows that the
  // password is not in it as plain text.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(tl::test::ReadFile(path).find("hunter22"), std::string::npos);
  AddressBook again(sandbox.path(), box.get());
  ASSERT_TRUE(again.Open("NOTIFY"));
  auto user = again.Find("Marrowv");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->password, "hunter22");
  EXPECT_EQ(user->script, "ntfy.pag");
}

class SmtpTest : public ::testing::Test {
 protected:
  MailContent Mail() const {
    MailContent mail;
    mail.to = ParseRecipients("you@example.test");
    mail.from = SenderFor("Tidelantern User", mail.to);
    mail.subject = "Tidelantern - News";
    mail.body = "News changed\r\n\r\nhttp://example.test/\r\n";
    mail.date = 0;
    mail.message_id = "1@example.test";
    return mail;
  }
  Sandbox sandbox_;
};

TEST_F(SmtpTest, PlainServer) {
  SinkProcess smtp("smtp", sandbox_ / "mail");
  // The settings are server, user, password and certificate authority; here just the server is
  // filled in.
  EXPECT_EQ(SendMail({"127.0.0.1:" + std::to_string(smtp.port()), "", "", ""}, Mail()), "");
  auto mails = smtp.WaitForRecords(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0]["mail_from"], "you@example.test");
  EXPECT_EQ(mails[0]["rcpt_tos"], nlohmann::json::array({"you@example.test"}));
  EXPECT_NE(mails[0]["data"].get<std::string>().find("Subject: Tidelantern - News\r\n"),
            std::string::npos);
  EXPECT_FALSE(mails[0]["tls"].get<bool>());
}

TEST_F(SmtpTest, StartTlsWhenOfferedWithALoginAndARefusedLogin) {
  // The test's own authority signs the server certificate, so the client must be given that
  // authority to accept it.
  const auto cert = tl::test::WriteServerPemFiles(sandbox_.path());
  // Offered, so taken even without a login.
  SinkProcess offering("smtp", sandbox_ / "offered",
                       {"--cert", cert.cert.string(), "--key", cert.key.string()});
  EXPECT_EQ(
      SendMail({"127.0.0.1:" + std::to_string(offering.port()), "", "", cert.authority}, Mail()),
      "");
  auto offered = offering.WaitForRecords(1);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_TRUE(offered[0]["tls"].get<bool>());

  // This second sink offers TLS as well but demands a login, so it can check both the accepted and
  // the refused one.
  SinkProcess smtp(
      "smtp", sandbox_ / "mail",
      {"--cert", cert.cert.string(), "--key", cert.key.string(), "--login", "tl:right"});
  const std::string server = "127.0.0.1:" + std::to_string(smtp.port());
  EXPECT_EQ(SendMail({server, "tl", "right", cert.authority}, Mail()), "");
  auto mails = smtp.WaitForRecords(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_TRUE(mails[0]["tls"].get<bool>());
  EXPECT_TRUE(mails[0]["authenticated"].get<bool>());

  const std::string refused = SendMail({server, "tl", "wrong", cert.authority}, Mail());
  // 535 is the SMTP reply for failed authentication. The server's answer is passed on, but the
  // password that was tried must not appear in it.
  EXPECT_NE(refused.find("535"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("wrong"), std::string::npos);
  // The server's certificate is checked.
  EXPECT_NE(SendMail({server, "tl", "right", ""}, Mail()), "");
  // Still just the first mail: neither the wrong login nor the unverified certificate let a
  // message through.
  EXPECT_EQ(smtp.Records().size(), 1u);
}

TEST(NotifierServer, RefusesPeersOfAnotherUser) {
  Sandbox sandbox;
  ProgramOptions options;
  options.socket = sandbox / "n.sock";
  options.cache_dir = sandbox.path();
  // Allowing a user id other than our own makes this very process the foreign peer, so the test
  // needs no second account.
  options.allowed_uid = ::getuid() + 1;
  Notifier notifier(options, nullptr);
  NotifierServer server(notifier);
  std::string error;
  ASSERT_TRUE(server.Listen(&error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat(options.socket.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Run blocks until the notifier is told to terminate, so it gets a thread of its own.
  std::jthread serving([&] { server.Run(); });

  const int fd = tl::ConnectNotifier(options.socket.string());
  ASSERT_GE(fd, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The result is ignored because the server may already have closed the connection. What counts
  // is that no answer frame comes back before the deadline, which both calls share.
  tl::SendFrame(fd, {tl::FrameKind::kRequest, "STATUS"}, deadline);
  EXPECT_FALSE(tl::ReceiveFrame(fd, deadline));
  ::close(fd);
  // The command goes straight to the notifier, as the socket refuses this user. It must come
  // before the end of the test, where the thread is joined: without it Run would not return and
  // the join would hang.
  notifier.Execute("[TERMINATE()]");
}

}  // namespace
}  // namespace donotify
