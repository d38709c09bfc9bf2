// Command files from the command line: run-command-file, and an imported
// Administrative item, held until `allow`, run by `update`.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/admin_export.h"
#include "support/cli_runner.h"
#include "support/http_test_server.h"

namespace tl {
namespace {

using test::CliRunner;

// An export file of one Subject holding one Administrative item, imported:
// the item's Id.
std::string ImportAdministrative(const CliRunner& cli, const std::string& location) {
  const std::string path = cli.sandbox().dir() + "admin.exp";
  test::WriteFile(path, test::AdministrativeExport(location));
  auto imported = cli.Run({"import", path});
  EXPECT_EQ(imported.status, 0) << imported.err;
  // The Ids come one a line, the item's last.
  const std::string ids = imported.out.substr(0, imported.out.size() - 1);
  return ids.substr(ids.rfind('\n') + 1);
}

std::string Commands(const CliRunner& cli, const std::string& text) {
  const std::string path = cli.sandbox().dir() + "commands.txt";
  test::WriteFile(path, text);
  return path;
}

TEST(CliScript, MessagesDisplaysAndQuestions) {
  CliRunner cli;
  auto run = cli.Run(
      {"run-command-file", Commands(cli,
                                    "Message: hello\nDisplay: $(WORK)page.htm\nSuccess: TRUE\n"
                                    "Confirm: \"go on?\"\nMessage: after\n")});
  EXPECT_EQ(run.status, 0) << run.err;  // the Quit came after Success: TRUE
  EXPECT_EQ(run.out, cli.working_dir() + "page.htm\n");
  EXPECT_NE(run.err.find("Marrowvane\nhello\n"), std::string::npos);
  EXPECT_NE(run.err.find("go on?\n(answered Quit; give --yes to answer Continue)"),
            std::string::npos);
  EXPECT_EQ(run.err.find("after"), std::string::npos);

  auto yes = cli.Run({"--yes", "run-command-file", Commands(cli, "Confirm: sure\n")});
  EXPECT_EQ(yes.status, 0);
  auto error = cli.Run({"run-command-file", Commands(cli, "; first\nBogus: x\n")});
  EXPECT_EQ(error.status, 1);
  EXPECT_NE(error.err.find("Marrowvane - Error\n"), std::string::npos);
  EXPECT_NE(error.err.find("Line number 2\nYour original command: Bogus: x\n"), std::string::npos);
  EXPECT_EQ(cli.Run({"run-command-file"}).status, 2);
}

TEST(CliScript, RemoveAndKillDeleteAtTheEnd) {
  CliRunner cli;
  ASSERT_EQ(cli.Run({"add-subject", "News"}).status, 0);
  ASSERT_EQ(cli.Run({"add-subject", "Keep"}).status, 0);
  const std::string admin = ImportAdministrative(cli, "http://admin.test/commands.txt");
  auto run =
      cli.Run({"run-command-file", Commands(cli, "Remove: News\nKill: TRUE\n"), "--item", admin});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(cli.Run({"list", "--all"}).out, "1 1 Keep\n2 1 Admin\n");
}

TEST(CliScript, ImportedAdministrativeItemRunsOnlyOnceAllowed) {
  CliRunner cli;
  test::HttpTestServer server;
  server.Route("", "/admin.txt",
               test::ServerReply::Page("Display: http://shown.test/page.htm\n", "text/plain",
                                       {"Last-Modified: Mon, 16 Jun 1997 06:00:00 GMT"}));
  // The export file says nothing of a hold; the import holds it all the same.
  const std::string admin = ImportAdministrative(cli, server.Url("/admin.txt"));
  // New Administrative items update on start-up: the load pass queues them.
  EXPECT_EQ(cli.Run({"update", "--all"}).status, 0);
  EXPECT_EQ(server.connections(), 0);
  auto held = nlohmann::json::parse(cli.Run({"--json", "list", "--all"}).out);
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[1]["CommandFileHeld"], 1);
  auto asked = cli.Run({"update", admin});
  EXPECT_NE(asked.err.find("waits for your consent to run its command files: "
                           "tidelantern-cli allow " +
                           admin + "\n"),
            std::string::npos)
      << asked.err;
  EXPECT_EQ(server.connections(), 0);

  EXPECT_EQ(cli.Run({"allow", "0"}).status, 1);  // the Subject is not held
  ASSERT_EQ(cli.Run({"allow", admin}).status, 0);
  auto update = cli.Run({"update", "--all"});
  EXPECT_EQ(update.status, 0) << update.err;
  EXPECT_NE(update.out.find("http://shown.test/page.htm\n"), std::string::npos);
  auto show = cli.Run({"show", admin});
  EXPECT_NE(show.out.find("SuccessCount: 1"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("CommandFileHeld: 0"), std::string::npos);
  EXPECT_NE(show.out.find("Last-Modified: Mon, 16 Jun 1997"), std::string::npos);
}

}  // namespace
}  // namespace tl
