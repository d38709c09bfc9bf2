// tidelantern-cli on a real working directory: the item commands, the life
// cycle of the profile and the working directory's lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/cli_runner.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::CliRunner;

// Each Run starts and ends the program, so whatever a later command sees has gone through the
// saved profile.
TEST(CliItems, AddListShowSetDelete) {
  CliRunner cli;
  auto subject = cli.Run({"add-subject", "World News"});
  ASSERT_EQ(subject.status, 0) << subject.err;
  EXPECT_EQ(subject.out, "0\n");
  auto channel =
      cli.Run({"add-channel", "0", "www.cnn.test", "--name", "CNN", "--set", "KeepVersions=7"});
  ASSERT_EQ(channel.status, 0) << channel.err;
  // Subjects and Channels draw from one sequence of Ids.
  EXPECT_EQ(channel.out, "1\n");

  auto list = cli.Run({"list"});
  EXPECT_EQ(list.out, "0 1 World News\n  1 5 CNN\n");

  // The JSON list is flat, and Depth carries the nesting that the plain list shows by indenting.
  // Element 1 is the Channel.
  auto json = nlohmann::json::parse(cli.Run({"--json", "list"}).out);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[1]["Depth"], 1);
  EXPECT_EQ(json[1]["Location"], "http://www.cnn.test/");
  EXPECT_EQ(json[1]["KeepVersions"], 7);
  EXPECT_EQ(json[1]["HasPassword"], false);
  EXPECT_FALSE(json[1].contains("Password"));
  EXPECT_FALSE(json[1].contains("ScheduleMark"));

  // A password comes from standard input and never shows.
  auto set = cli.Run({"set", "1", "UserId=joe", "Password=-"}, "s3cret\n");
  EXPECT_EQ(set.status, 0) << set.err;
  auto show = cli.Run({"show", "1"});
  EXPECT_NE(show.out.find("HasPassword: true"), std::string::npos);
  EXPECT_EQ(show.out.find("s3cret"), std::string::npos);
  // In words: the Kind's name, dates, the status texts.
  for (const char* line : {"\nKind: 5 (Channel never retrieved)\n", "\nLastChangeTime: (none)\n",
                           "\nStatus: Monitored Channel - Automatic\nStatus Detail: \n"})
    EXPECT_NE(show.out.find(line), std::string::npos) << line << show.out;
  // Only the first two digits of the year are checked, since the rest depends on when the test
  // runs.
  EXPECT_NE(show.out.find("\nCreatedTime: 20"), std::string::npos) << show.out;
  // The words are for the plain output only; JSON keeps the bare number.
  EXPECT_EQ(nlohmann::json::parse(cli.Run({"--json", "show", "1"}).out)["Kind"], 5);
  std::string profile = test::ReadFile(cli.cache_dir() + "Marrowv.prf");
  EXPECT_EQ(profile.find("s3cret"), std::string::npos);
  // The password is stored after all, in a protected form that carries this mark.
  EXPECT_NE(profile.find("TLP1$"), std::string::npos);

  // There is no terminal to ask on and no --yes, so the question counts as answered with No. It is
  // still printed, on standard error.
  auto refused = cli.Run({"delete", "1"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Are you sure you want to delete\nCNN\nand all of its content?"),
            std::string::npos);
  EXPECT_EQ(cli.Run({"delete", "1", "--yes"}).status, 0);
  EXPECT_EQ(cli.Run({"list"}).out, "0 1 World News\n");
  // A clean end leaves no backup behind.
  EXPECT_FALSE(fs::exists(cli.cache_dir() + "Marrowv.prb"));
}

TEST(CliItems, UsageErrorsShowTheirCommandsLine) {
  CliRunner cli;
  // Each usage error has three parts: what is wrong, the usage line and this hint. The table holds
  // the first two, and the hint is added when comparing.
  const std::string hint = "Run tidelantern-cli without arguments for the list of commands.\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // An unknown command has no usage line of its own, so it gets the program's general one.
  const Case cases[] = {
      {{"show"}, "show takes one Id.\nusage: tidelantern-cli show ID\n"},
      {{"update"},
       "update needs --all or at least one Id.\nusage: tidelantern-cli update [--all] [ID ...]\n"},
      {{"quit", "now"}, "quit takes no arguments.\nusage: tidelantern-cli quit\n"},
      {{"bogus"},
       "Unknown command \"bogus\".\nusage: tidelantern-cli [--settings FILE] [--json] [--yes] "
       "[--wait] COMMAND [ARGUMENTS]\n"},
  };
  for (const Case& c : cases) {
    auto result = cli.Run(c.args);
    EXPECT_EQ(result.status, 2) << c.args[0];
    EXPECT_EQ(result.err, c.err + hint);
  }
  // Without a command: the whole list, under the program's own synopsis.
  auto full = cli.Run({});
  EXPECT_EQ(full.status, 2);
  // With position 0, rfind can match only at the very start, which makes this a test for a prefix.
  EXPECT_EQ(full.err.rfind("usage: tidelantern-cli [--settings FILE] ", 0), 0u) << full.err;
  EXPECT_NE(full.err.find("\n  update [--all] [ID ...]\n"), std::string::npos);
  auto version = cli.Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tidelantern-cli ", 0), 0u);
  EXPECT_NE(version.out.find("\nprofile format t.3.1\n"), std::string::npos) << version.out;
}

TEST(CliItems, QuestionsAreAskedOnATerminal) {
  CliRunner cli;
  ASSERT_EQ(cli.Run({"add-subject", "A"}).status, 0);
  ASSERT_EQ(cli.Run({"add-subject", "B"}).status, 0);
  // An empty line takes the default, the capital N in [y/N]. Subject 0 therefore survives for the
  // next call to delete.
  auto no = cli.RunOnTerminal({"delete", "0"}, "\n");
  EXPECT_EQ(no.status, 1);
  EXPECT_NE(no.out.find("and all of its content?"), std::string::npos) << no.out;
  EXPECT_NE(no.out.find("[y/N] "), std::string::npos) << no.out;
  auto yes = cli.RunOnTerminal({"delete", "0"}, "y\n");
  EXPECT_EQ(yes.status, 0) << yes.out;
  // B keeps its Id 1; the remaining items are not renumbered after a delete.
  EXPECT_EQ(cli.Run({"list"}).out, "1 1 B\n");
  // Without a terminal the answer stays No.
  auto piped = cli.Run({"delete", "1"}, "y\n");
  // The "y" arrives through a pipe, and only a terminal or --yes can confirm, so B is not deleted.
  EXPECT_EQ(piped.status, 1);
  EXPECT_NE(piped.err.find("(answered No; give --yes to answer Yes)"), std::string::npos);
}

TEST(CliItems, PageChecksRefuseWithTheirMessages) {
  CliRunner cli;
  // The cases need an existing parent, so that their Channels fail for the value tested and not
  // for a missing Subject 0.
  ASSERT_EQ(cli.Run({"add-subject", "News"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"add-channel", "0", "ftp://files.test/"}, "Channel Location must begin with 'http://'.\n"},
      {{"add-channel", "0", "http://"}, "Incorrect Channel Location format.\n"},
      {{"add-channel", "0", "http://a.test/", "--set", "KeepVersions=x"},
       "The value \"x\" does not suit KeepVersions.\n"},
      {{"add-channel", "0", "http://a.test/", "--set", "RepeatMode=1", "--set", "EveryHours=0"},
       "The 'Every' time cannot be set to 0:00.\n"},
      {{"add-channel", "0", "http://a.test/", "--set", "NewBorder=0", "--set", "NewBackground=0"},
       "Please select at least one of: Border, Color or Emphasize.\n"},
      {{"add-subject", "   "}, "Subject Name is required.\n"},
  };
  // These commands are well formed and are refused for their values, so they end with status 1.
  // The message stands alone, with no usage line after it.
  for (const auto& c : cases) {
    auto result = cli.Run(c.args);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_EQ(result.err, c.message);
  }
  // None of the refused items was added, not even in part.
  EXPECT_EQ(cli.Run({"list"}).out, "0 1 News\n");
  // Id is not a key that can be set, so this is a usage error, unlike the unsuitable value for
  // KeepVersions above.
  EXPECT_EQ(cli.Run({"set", "0", "Id=5"}).status, 2);
  EXPECT_EQ(cli.Run({"frobnicate"}).status, 2);
}

TEST(CliItems, RecoversAfterAnImproperEnd) {
  CliRunner cli;
  ASSERT_EQ(cli.Run({"add-subject", "Kept"}).status, 0);
  // This copy is taken between the two runs, so it knows Kept but not Lost.
  const std::string at_start = test::ReadFile(cli.cache_dir() + "Marrowv.prf");
  // A run that started from that profile, saved a newer one and never ended.
  ASSERT_EQ(cli.Run({"add-subject", "Lost"}).status, 0);
  // A clean end removes the .prb, so one found at the start means that the last run did not
  // finish. Putting it back by hand imitates that: the profile holds both Subjects, the backup
  // only Kept.
  test::WriteFile(cli.cache_dir() + "Marrowv.prb", at_start);
  auto list = cli.Run({"list"});
  // The notice goes to standard error, which leaves the list on standard output undisturbed. Lost
  // is missing there because the backup has replaced the newer profile.
  EXPECT_EQ(list.err,
            "Tidelantern was improperly shut down. Your cache has been recovered, but if you "
            "experience problems when you send a Channel to the browser (it displays a message "
            "that it cannot find the Channel), just update the Channel again.\n");
  EXPECT_EQ(list.out, "0 1 Kept\n");
  // The recovering run ended properly and left no backup, so the notice appears only once.
  auto again = cli.Run({"list"});
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(again.out, "0 1 Kept\n");
}

TEST(CliItems, BusyWorkingDirectory) {
  CliRunner cli;
  // This run also creates the lock file, which the open below needs because it does not pass
  // O_CREAT.
  ASSERT_EQ(cli.Run({"add-subject", "News"}).status, 0);
  int fd = open((cli.cache_dir() + "Marrowv.lck").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The lock belongs to this open file, so it stays held while the commands below run and until
  // the descriptor is closed.
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  auto busy = cli.Run({"add-subject", "More"});
  EXPECT_EQ(busy.status, 1);
  EXPECT_EQ(busy.err, "The working directory is in use by another Tidelantern process.\n");
  // Reading goes on from the profile as saved, and writes nothing.
  auto list = cli.Run({"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "0 1 News\n");
  // A run that had started normally would keep a backup while it works; this one must not touch
  // the directory that another process holds.
  EXPECT_FALSE(fs::exists(cli.cache_dir() + "Marrowv.prb"));
  // Closing the descriptor releases the lock, and the command that was refused before now
  // succeeds.
  close(fd);
  EXPECT_EQ(cli.Run({"add-subject", "More"}).status, 0);
}

TEST(CliSettings, GetAndSetWithChecks) {
  CliRunner cli;
  // Nothing has been set yet, so 4 is the default.
  EXPECT_EQ(cli.Run({"settings", "get", "Monitor", "Connections"}).out, "4\n");
  // The new value is saved at once and the command succeeds; the text on standard error is a
  // notice, not a failure.
  auto restart = cli.Run({"settings", "set", "Monitor", "Connections", "8"});
  EXPECT_EQ(restart.status, 0);
  EXPECT_EQ(restart.err,
            "You will have to restart Tidelantern\nfor these changes to take effect.\n");
  // Section and key are found whatever their case.
  EXPECT_EQ(cli.Run({"settings", "get", "monitor", "connections"}).out, "8\n");
  // The E-mail settings are checked as a group, so an address alone is refused while the others
  // are empty.
  auto email = cli.Run({"settings", "set", "E-Mail", "MailTo", "me@example.test"});
  EXPECT_EQ(email.status, 1);
  EXPECT_EQ(email.err, "Please fill in all E-mail parameters\n");
  EXPECT_EQ(cli.Run({"settings", "set", "Pager", "Password", "-"}, "pin\n").status, 0);
  // Reading a password back shows only that there is one.
  EXPECT_EQ(cli.Run({"settings", "get", "Pager", "Password"}).out, "(set)\n");
  EXPECT_EQ(test::ReadFile(cli.settings_path()).find("pin\n"), std::string::npos);
  // An unknown section counts as wrong usage, not as an empty value.
  EXPECT_EQ(cli.Run({"settings", "get", "Nowhere", "Key"}).status, 2);
}

}  // namespace
}  // namespace tl
