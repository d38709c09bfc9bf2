// `run` and `update --all` killed at random moments, many times over: the
// profile always loads, nothing a completed save had is lost, the next
// start leaves no orphaned version files, and every retrieved item keeps
// its current version (or is marked to be fetched afresh).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "model/profile_file.h"
#include "support/cli_runner.h"
#include "support/http_test_server.h"
#include "support/plain_secret_box.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::CliRunner;
using test::HttpTestServer;
using test::ServerReply;

constexpr int kChannels = 24;
constexpr int kRounds = 24;  // two of each three end in a kill

class CrashKills : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(cli.settings_path(), "[General]\nWorkingDir=" + cli.working_dir() +
                                             "\n[Monitor]\nChunkPause=0\nConnections=4\n");
    ASSERT_EQ(cli.Run({"add-subject", "News", "--set", "Scheduled=0"}).status, 0);
    for (int n = 0; n < kChannels; ++n) {
      auto added = cli.Run({"add-channel", "0", server.Url("/p" + std::to_string(n) + ".htm"),
                            "--name", "Page " + std::to_string(n), "--set", "KeepVersions=3",
                            "--set", "UpdateOnStartup=1"});
      ASSERT_EQ(added.status, 0) << added.err;
    }
  }

  // Every page changes each round, so every update stores and rotates.
  void ServeRound(int round) {
    static const char* const kWords[] = {"apple", "banana", "cherry", "damson", "elder",
                                         "fig",   "grape",  "hazel",  "iris"};
    const std::string body = std::string("<p>") + kWords[round % 9] + " story.</p><p>" +
                             kWords[(round + 4) % 9] + " farms.</p>";
    for (int n = 0; n < kChannels; ++n)
      server.Route("", "/p" + std::to_string(n) + ".htm",
                   ServerReply::Page("<html><body><h1>Page " + std::to_string(n) + "</h1>" + body +
                                     "</body></html>")
                       .Pause(std::chrono::milliseconds(n % 5 * 15)));
  }

  // The Ids the profile on disk holds: what the last completed save wrote.
  std::set<int> SavedIds() {
    const std::string bytes = test::ReadFile(cli.cache_dir() + "Marrowv.prf");
    const test::PlainSecretBox secrets;
    ProfileReadResult read = ReadProfile(bytes, secrets);
    EXPECT_EQ(read.error, "");
    EXPECT_FALSE(read.trailing_bytes);
    std::set<int> ids;
    for (const auto& record : read.records) ids.insert(record->GetId());
    return ids;
  }

  // After a start: version files in the Subject's directory that no item
  // names, and retrieved items whose current version is missing without
  // being marked to be fetched again.
  void ExpectCacheAgreesWithItems(const nlohmann::json& items, bool strict) {
    std::set<std::string> named;
    std::string subject_dir;
    for (const auto& item : items) {
      const int kind = item["Kind"];
      if (kind == 1) {
        subject_dir = item["SubjectDir"];
        continue;
      }
      const std::string file = std::string(item["SubjectDir"]) + std::string(item["ChannelDir"]) +
                               std::string(item["VersionTag"]) + std::string(item["FileExt"]);
      named.insert(file);
      if (kind >= 7 && kind <= 9 && (strict || item["CheckStamp"] != "")) {
        EXPECT_TRUE(fs::exists(cli.cache_dir() + file)) << file;
      }
    }
    for (const auto& entry : fs::directory_iterator(cli.cache_dir() + subject_dir)) {
      EXPECT_TRUE(named.contains(subject_dir + entry.path().filename().string()))
          << "orphan " << entry.path();
    }
  }

  CliRunner cli;
  HttpTestServer server;
};

TEST_F(CrashKills, KilledRunsLoseNothingThatWasSaved) {
  std::mt19937 random(20261221);
  // `update --all` is over in a few hundred milliseconds; `run` goes on.
  std::uniform_int_distribution<int> update_delay_ms(5, 400);
  std::uniform_int_distribution<int> run_delay_ms(50, 1200);
  const std::string out = cli.sandbox().dir() + "killed.out";
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ServeRound(round);
    if (round % 3 == 0) {
      // A run that ends: the stored versions and their records are saved,
      // so the next killed run has versions to rotate.
      auto completed = cli.Run({"update", "--all"});
      ASSERT_EQ(completed.status, 0) << completed.err;
      continue;
    }
    const std::vector<std::string> command = round % 3 == 1
                                                 ? std::vector<std::string>{"update", "--all"}
                                                 : std::vector<std::string>{"run", "--no-schedule"};
    const pid_t pid = cli.Start(command, out, out + ".err");
    std::this_thread::sleep_for(
        std::chrono::milliseconds(round % 3 == 1 ? update_delay_ms(random) : run_delay_ms(random)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    // What the killed run saved last is whole and is kept at the next start.
    const std::set<int> saved = SavedIds();
    auto listed = cli.Run({"--json", "list", "--all"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err.find("Cannot Load Profile"), std::string::npos) << listed.err;
    const auto items = nlohmann::json::parse(listed.out);
    std::set<int> ids;
    for (const auto& item : items) ids.insert(item["Id"].get<int>());
    for (int id : saved) EXPECT_TRUE(ids.contains(id)) << "lost item " << id;
    for (int id = 0; id <= kChannels; ++id) EXPECT_TRUE(ids.contains(id)) << "lost Channel " << id;
    ExpectCacheAgreesWithItems(items, false);
  }
  // A run that completes brings every current version back.
  ServeRound(kRounds);
  auto finished = cli.Run({"update", "--all"});
  ASSERT_EQ(finished.status, 0) << finished.err;
  EXPECT_EQ(finished.out.find("*** "), std::string::npos) << finished.out;
  auto listed = cli.Run({"--json", "list", "--all"});
  ExpectCacheAgreesWithItems(nlohmann::json::parse(listed.out), true);
  EXPECT_FALSE(fs::exists(cli.cache_dir() + "Marrowv.prb"));
}

}  // namespace
}  // namespace tl
