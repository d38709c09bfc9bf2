// tidelantern-cli monitoring a page on a loopback server: update, view,
// stats, status, marking, and the headless monitor with its stop request.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/cli_runner.h"
#include "support/http_test_server.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::CliRunner;
using test::HttpTestServer;
using test::ServerReply;

// Drives the command-line program against a page on a loopback server and checks what it prints,
// how it exits and which files it leaves. The fixture writes the settings and adds one Subject and
// one Channel, so a test starts with Ids 0 and 1 in place; Serve swaps the page, and the next
// update sees what was served last. Short commands go through cli.Run. Tests that need a live
// process use StartRun or cli.Start, wait for a file or a connection as the sign that it is ready,
// then signal it or ask it to quit, and reap it.
const char* kFirst =
    "<html><head><title>News</title></head><body><h1>Daily</h1>"
    "<p>First story about Kansas farms.</p><p>Second story.</p></body></html>";
// Against kFirst one word changes, farms to city, and a paragraph is added, so a comparison has
// both deleted and new text to show.
const char* kSecond =
    "<html><head><title>News</title></head><body><h1>Daily</h1>"
    "<p>First story about Kansas city.</p><p>Second story.</p>"
    "<p>Third story.</p></body></html>";

// The date matters as much as the body: an update that sees the Last-Modified it already knows
// stops after a HEAD, so a new body needs a later date to be fetched.
ServerReply PageAt(const char* body, const char* modified) {
  return ServerReply::Page(body, "text/html", {std::string("Last-Modified: ") + modified});
}

class CliMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(cli.settings_path(),
                    "[General]\nWorkingDir=" + cli.working_dir() + "\n[Monitor]\nChunkPause=0\n");
    // Manual updates only, so nothing is caught up behind the test's back.
    ASSERT_EQ(cli.Run({"add-subject", "News", "--set", "Scheduled=0"}).status, 0);
    // The 0 is the Id of the Subject just added; the Channel gets Id 1. Nothing is fetched yet, so
    // its Kind starts as 5.
    auto added = cli.Run({"add-channel", "0", server.Url("/page.htm"), "--name", "Daily"});
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
    // Channel.
    ASSERT_EQ(added.status, 0) << added.err;
  }
  void Serve(const char* body, const char* modified) {
    server.Route("", "/page.htm", PageAt(body, modified));
  }
  // `run --no-schedule` in the background, its stdout into `out_path`.
  pid_t StartRun(const std::string& out_path) {
    // The child sees 0 and turns into the program; the parent skips the block and returns the
    // child's pid, which the caller must signal or quit and then reap.
    pid_t pid = fork();
    if (pid == 0) {
      // env and argv hold bare pointers, so config and settings must stay alive until execve has
      // copied them.
      const std::string config = "XDG_CONFIG_HOME=" + cli.sandbox().dir() + "config";
      // The new program inherits this standard output, which lets a test poll the file while the
      // process runs.
      freopen(out_path.c_str(), "w", stdout);
      // This is the child's whole environment; nothing of the test's own is passed on. execve
      // needs the closing nullptr here and in argv.
      char* env[] = {const_cast<char*>(config.c_str()), const_cast<char*>("TZ=UTC"), nullptr};
      std::string settings = cli.settings_path();
      char* argv[] = {
          const_cast<char*>(TL_CLI_PATH), const_cast<char*>("--settings"),    settings.data(),
          const_cast<char*>("run"),       const_cast<char*>("--no-schedule"), nullptr};
      execve(argv[0], argv, env);
      // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied
      // from the test program, and 127 shows up in ExitStatus.
      _exit(127);
    }
    return pid;
  }
  // The exit status of a process that ended normally, else -1.
  static int ExitStatus(pid_t pid) {
    int wstatus = 0;
    // Blocks until the process ends, so it must have been told to stop first. It also reaps the
    // process: a second call for the same pid gives -1, as does a death by signal.
    if (waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus)) return -1;
    return WEXITSTATUS(wstatus);
  }

  CliRunner cli;
  HttpTestServer server;
};

// Each step builds on what the earlier commands saved, so the order is fixed. Kind 7 goes with an
// unseen version here and 9 with a seen one.
TEST_F(CliMonitor, UpdateTwiceThenViewTheChange) {
  Serve(kFirst, "Mon, 21 Dec 2026 08:00:00 GMT");
  auto first = cli.Run({"update", "1"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "1\tDaily\tok\n");

  // The same Last-Modified: nothing is fetched again.
  const auto before = server.Requests().size();
  EXPECT_EQ(cli.Run({"update", "--all"}).out, "1\tDaily\tok\n");
  // Exactly one more request, the HEAD checked next, so no GET followed it.
  ASSERT_EQ(server.Requests().size(), before + 1);
  EXPECT_EQ(server.LastRequest().Method(), "HEAD");

  Serve(kSecond, "Mon, 21 Dec 2026 09:00:00 GMT");
  auto second = nlohmann::json::parse(cli.Run({"--json", "update", "1"}).out);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]["Failed"], false);
  EXPECT_EQ(second[0]["Kind"], 7);
  const std::string list = cli.Run({"list"}).out;
  // rfind from position 0 can match only at the start, which makes this a prefix test. A row is
  // Id, Kind and name, indented by depth: "2 11 01 - [" is Id 2 of Kind 11, the version the second
  // update set aside.
  EXPECT_EQ(list.rfind("0 1 News\n  1 7 Daily\n    2 11 01 - [", 0), 0u) << list;

  auto status = cli.Run({"status", "1"});
  EXPECT_EQ(status.out.rfind("Last Monitored: ", 0), 0u) << status.out;
  auto stats = cli.Run({"stats", "1"});
  EXPECT_NE(stats.out.find("Name:\nDaily\nType:\nMonitored Channel - Manual\n"), std::string::npos)
      << stats.out;
  EXPECT_NE(stats.out.find("Status\nInactive\n"), std::string::npos);

  auto view = cli.Run({"view", "1", "--mode", "highlight"});
  ASSERT_EQ(view.status, 0) << view.err;
  // The command prints the path of the page it generated; the page itself is read from disk below.
  EXPECT_EQ(view.out, cli.working_dir() + "Highlite.htm\n");
  const std::string page = test::ReadFile(cli.working_dir() + "Highlite.htm");
  EXPECT_NE(page.find("Third story."), std::string::npos);
  EXPECT_NE(page.find("Kansas farms."), std::string::npos);  // deleted text is shown
  // Viewing marked it seen.
  EXPECT_EQ(nlohmann::json::parse(cli.Run({"--json", "show", "1"}).out)["Kind"], 9);

  // Marking the Subject reaches the Channel below it: Id 0 is named, and Id 1 goes from 9 back to
  // 7.
  ASSERT_EQ(cli.Run({"mark-unseen", "0"}).status, 0);
  EXPECT_EQ(nlohmann::json::parse(cli.Run({"--json", "show", "1"}).out)["Kind"], 7);
  auto next = cli.Run({"next-updated"});
  EXPECT_EQ(next.out, "1\t" + cli.working_dir() + "Highlite.htm\n");
  ASSERT_EQ(cli.Run({"mark-seen", "0"}).status, 0);
  auto none = cli.Run({"next-updated"});
  // Having nothing left to view is reported as status 1, with the message on stderr.
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "No updated Channels to view.\n");
}

TEST_F(CliMonitor, FollowingLinksOnAnExistingChannelConvertsOrIsRefused) {
  // Not retrieved yet: it becomes a Channel that follows links.
  ASSERT_EQ(cli.Run({"set", "1", "FollowLinks=1", "LinkDepth=3"}).status, 0);
  // Before any retrieval, Kind 4 is the Channel that follows links and 5 the one that does not.
  EXPECT_EQ(nlohmann::json::parse(cli.Run({"--json", "show", "1"}).out)["Kind"], 4);
  ASSERT_EQ(cli.Run({"set", "1", "FollowLinks=0", "LinkDepth=0"}).status, 0);
  EXPECT_EQ(nlohmann::json::parse(cli.Run({"--json", "show", "1"}).out)["Kind"], 5);
  // With versions of its own page it cannot.
  Serve(kFirst, "Mon, 21 Dec 2026 08:00:00 GMT");
  ASSERT_EQ(cli.Run({"update", "1"}).out, "1\tDaily\tok\n");
  auto refused = cli.Run({"set", "1", "FollowLinks=1", "LinkDepth=3"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "This Channel keeps versions of its own page, so it cannot start following links.  "
            "Add a new Channel that follows links instead.\n");
  // Read back by a new process: the refusal must leave nothing half set, although FollowLinks came
  // first among the settings.
  auto shown = nlohmann::json::parse(cli.Run({"--json", "show", "1"}).out);
  EXPECT_EQ(shown["Kind"], 7);
  EXPECT_EQ(shown["FollowLinks"], 0);
}

// A peer that moves the page to a location with control bytes in it: a
// header smuggled in, a NUL, a terminal escape. The move is refused.
TEST_F(CliMonitor, MoveToALocationWithControlBytesIsRefused) {
  using namespace std::string_literals;
  // The s suffix keeps the full length of each literal. Without it the second tail would end at
  // its NUL, and the test would send a plain t.htm.
  for (const std::string& tail :
       {"t.htm\rX-Injected: 1"s, "t.htm\0.htm"s, "t\x1b]0;owned\x07.htm"s}) {
    SCOPED_TRACE(tail);
    server.Route("", "/page.htm",
                 ServerReply::Raw("HTTP/1.0 302 Found\r\nLocation: " + server.Url("/") + tail +
                                  "\r\nContent-Length: 0\r\n\r\n"));
    auto result = cli.Run({"update", "1"});
    EXPECT_EQ(result.out, "1\tDaily\t*** Error - Channel has been moved.\n");
    // The stored address must survive each round, or the next one would ask for a different page.
    EXPECT_EQ(nlohmann::json::parse(cli.Run({"--json", "show", "1"}).out)["Location"],
              server.Url("/page.htm"));
  }
}

TEST_F(CliMonitor, FailedUpdatePrintsTheErrorAndEndsWithThree) {
  server.Route("", "/page.htm", ServerReply::Raw("HTTP/1.0 404 Not Found\r\n\r\n"));
  server.Route("", "/other.htm", PageAt(kFirst, "Mon, 21 Dec 2026 08:00:00 GMT"));
  // Gets Id 2 and succeeds, so that `--all` has something to do when it passes Channel 1 by.
  ASSERT_EQ(cli.Run({"add-channel", "0", server.Url("/other.htm"), "--name", "Other"}).status, 0);
  auto result = cli.Run({"update", "1"});
  // 3 stands for an update that failed, apart from 1 for a refused command and 2 for wrong usage.
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out.rfind("1\tDaily\t*** Error - HTTP/1.0 404 Not Found", 0), 0u) << result.out;
  // Not found: Update ALL passes it by, and the rest succeeds.
  result = cli.Run({"update", "--all"});
  // Only Channels that were tried count for the status, so the earlier failure of Channel 1 does
  // not turn this into 3.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "2\tOther\tok\n");
  // Named, it is tried again.
  result = cli.Run({"--json", "update", "1", "2"});
  // One failure among the named Channels is enough for 3, yet both still get their entry in the
  // array.
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(nlohmann::json::parse(result.out).size(), 2u);
  auto stats = cli.Run({"stats", "1"});
  EXPECT_NE(stats.out.find("    Last Error:\t*** Error - HTTP/1.0 404 Not Found"),
            std::string::npos)
      << stats.out;
}

TEST_F(CliMonitor, RunUntilTerminatedAndStopFromAnotherProcess) {
  Serve(kFirst, "Mon, 21 Dec 2026 08:00:00 GMT");
  EXPECT_EQ(cli.Run({"stop"}).err,
            "No Tidelantern monitor is running on this working directory.\n");
  // Must come before StartRun, since the monitor looks for start-up updates as it starts.
  ASSERT_EQ(cli.Run({"set", "1", "UpdateOnStartup=1"}).status, 0);

  const std::string out_path = cli.sandbox().dir() + "run.out";
  const pid_t pid = StartRun(out_path);
  // The start-up update runs at once.
  ASSERT_TRUE(HttpTestServer::WaitUntil(
      [&] { return test::ReadFile(out_path).find("1\tDaily\tok\n") != std::string::npos; },
      std::chrono::seconds(20)));
  EXPECT_EQ(cli.Run({"list"}).status, 0);  // reading goes on while it runs
  // Changing the tree is refused while the monitor runs, unlike the reading above.
  EXPECT_EQ(cli.Run({"add-subject", "More"}).status, 1);
  // The update of Id 1 has already printed its line. Asking to stop it is still no error; an
  // unknown Id is.
  auto stop = cli.Run({"stop", "1"});
  EXPECT_EQ(stop.status, 0) << stop.err;
  EXPECT_EQ(cli.Run({"stop", "77"}).err, "There is no item with the Id 77.\n");

  kill(pid, SIGTERM);
  // The signal is handled and ends in a normal exit. Without a handler ExitStatus would give -1.
  EXPECT_EQ(ExitStatus(pid), 0);
  // Looked at only after the process is reaped, because the shutdown removes the file.
  EXPECT_FALSE(fs::exists(cli.cache_dir() + "Marrowv.prb"));
  EXPECT_EQ(nlohmann::json::parse(cli.Run({"--json", "show", "1"}).out)["Kind"], 7);
}

TEST_F(CliMonitor, UpdateInterruptedBySignalStopsSavesAndPrintsWhatEnded) {
  ASSERT_EQ(cli.Run({"add-channel", "0", server.Url("/slow.htm"), "--name", "Slow"}).status, 0);
  Serve(kFirst, "Mon, 21 Dec 2026 08:00:00 GMT");
  // A page that trickles in for a minute: still running when the signal comes.
  server.Route("", "/slow.htm",
               ServerReply::Raw("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n")
                   .SendSlowly(std::string(600, 'x'), 1, std::chrono::milliseconds(100)));
  // The statuses are 128 plus the signal number: SIGINT is 2 and gives 130, SIGTERM is 15 and
  // gives 143.
  const struct {
    int signal_number;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  // Both rounds share one working directory. In the second the fast page is unchanged, and its
  // line still reads ok.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal_number);
    // A file for each signal, so the wait in the second round cannot be met by the line left from
    // the first.
    const std::string out_path =
        cli.sandbox().dir() + "update" + std::to_string(c.signal_number) + ".out";
    const std::string err_path = out_path + ".err";
    const pid_t pid = cli.Start({"update", "--all"}, out_path, err_path);
    // The fast page's line shows while the slow one still runs.
    ASSERT_TRUE(HttpTestServer::WaitUntil(
        [&] { return test::ReadFile(out_path).find("1\tDaily\t") != std::string::npos; },
        std::chrono::seconds(20)));
    kill(pid, c.signal_number);
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    // The program must catch the signal and exit by itself; dying of it would fail here.
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), c.status);
    const std::string out = test::ReadFile(out_path);
    EXPECT_NE(out.find("1\tDaily\tok\n"), std::string::npos) << out;
    EXPECT_NE(out.find("2\tSlow\t*** Operation Interrupted by User\n"), std::string::npos) << out;
    // The shutdown ran: saved, the backup gone, no scratch file left.
    EXPECT_FALSE(fs::exists(cli.cache_dir() + "Marrowv.prb"));
    EXPECT_EQ(nlohmann::json::parse(cli.Run({"--json", "show", "1"}).out)["Kind"], 7);
    // The cut-off page was not stored as a version: the Channel keeps the 5 of one not yet
    // retrieved.
    EXPECT_EQ(nlohmann::json::parse(cli.Run({"--json", "show", "2"}).out)["Kind"], 5);
    for (const auto& entry : fs::directory_iterator(cli.working_dir()))
      EXPECT_FALSE(entry.path().filename().string().starts_with("web")) << entry.path().filename();
  }
}

// Another user who can write to the working directory plants links where
// the scratch and generated files go: they are replaced, never followed.
TEST_F(CliMonitor, PlantedLinksAtScratchAndGeneratedFilesAreNeverFollowed) {
  // Every planted link points here, so a write through one of them would change this text, which
  // is compared at the end.
  const std::string victim = cli.sandbox().dir() + "victim.txt";
  test::WriteFile(victim, "precious");
  const std::string names[] = {"web0.htm",     "tmp0.htm",     "tmp0.$$$",
                               "Highlite.htm", "DiffOnly.htm", "DiffAll.htm"};
  auto plant = [&] {
    for (const auto& name : names) {
      // create_symlink fails on a name that exists. fs::remove takes away the link and not its
      // target, so planting again leaves the victim alone.
      fs::remove(cli.working_dir() + name);
      fs::create_symlink(victim, cli.working_dir() + name);
    }
  };
  fs::create_directories(cli.working_dir());
  plant();
  Serve(kFirst, "Mon, 21 Dec 2026 08:00:00 GMT");
  // Success is required too, since a command that merely gave up would also leave the victim
  // intact.
  ASSERT_EQ(cli.Run({"update", "1"}).out, "1\tDaily\tok\n");
  // The update may have replaced the links it met, so they are planted again before each command
  // that writes.
  plant();
  Serve(kSecond, "Mon, 21 Dec 2026 09:00:00 GMT");
  ASSERT_EQ(cli.Run({"update", "1"}).out, "1\tDaily\tok\n");
  for (const char* mode : {"only", "highlight", "all"}) {
    plant();
    auto view = cli.Run({"view", "1", "--mode", mode});
    ASSERT_EQ(view.status, 0) << view.err;
    // Drops the line break printed after the path.
    const fs::path shown = view.out.substr(0, view.out.size() - 1);
    // is_symlink looks at the name itself, while fs::status below follows links; together they
    // show a real file with mode 0600.
    EXPECT_FALSE(fs::is_symlink(shown)) << shown;
    EXPECT_EQ(fs::status(shown).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(test::ReadFile(victim), "precious");
  // The stored versions are the user's alone, and so are their directories.
  for (const auto& entry : fs::recursive_directory_iterator(cli.cache_dir())) {
    // The mask keeps the nine read, write and execute bits and drops the set-id and sticky bits.
    const auto perms = entry.status().permissions() & fs::perms::all;
    if (entry.is_directory()) {
      EXPECT_EQ(perms, fs::perms::owner_all) << entry.path();
    } else {
      // For files only the group and other bits are fixed; the owner's may vary.
      EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
          << entry.path();
    }
  }
}

TEST_F(CliMonitor, CommandsAreHandedToARunningMonitorUntilQuit) {
  Serve(kFirst, "Mon, 21 Dec 2026 08:00:00 GMT");
  EXPECT_EQ(cli.Run({"quit"}).err,
            "No Tidelantern monitor is running on this working directory.\n");
  const std::string out_path = cli.sandbox().dir() + "run.out";
  const pid_t pid = StartRun(out_path);
  // The control file is the sign that the monitor takes commands. Without this wait the update
  // could run alone, and the test would not cover the handing over.
  ASSERT_TRUE(HttpTestServer::WaitUntil([&] { return fs::exists(cli.cache_dir() + "Marrowv.ctl"); },
                                        std::chrono::seconds(20)));

  // The same output and exit status as alone, and `run` reports it too.
  auto update = cli.Run({"update", "1"});
  EXPECT_EQ(update.status, 0) << update.err;
  EXPECT_EQ(update.out, "1\tDaily\tok\n");
  // Read once, without waiting: `run` must have written its line by the time the handed-over
  // command returns.
  EXPECT_NE(test::ReadFile(out_path).find("1\tDaily\tok\n"), std::string::npos);
  Serve(kSecond, "Mon, 21 Dec 2026 09:00:00 GMT");
  auto json = nlohmann::json::parse(cli.Run({"--json", "update", "--all"}).out);
  ASSERT_EQ(json.size(), 1u);
  EXPECT_EQ(json[0]["Kind"], 7);
  auto missing = cli.Run({"update", "77"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "There is no item with the Id 77.\n");
  EXPECT_EQ(cli.Run({"update"}).status, 2);  // usage stays here

  auto view = cli.Run({"view", "1", "--mode", "highlight"});
  EXPECT_EQ(view.status, 0) << view.err;
  EXPECT_EQ(view.out, cli.working_dir() + "Highlite.htm\n");
  // Id 2 is the version set aside by the second update, and it has nothing older to be compared
  // with.
  auto none = cli.Run({"view", "2", "--mode", "only"});  // an older version
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Cannot view updates.  No older versions exist.\n");
  // A marking is seen at once by the commands that read beside the monitor.
  EXPECT_EQ(cli.Run({"mark-seen", "1"}).status, 0);
  EXPECT_EQ(nlohmann::json::parse(cli.Run({"--json", "show", "1"}).out)["Kind"], 9);
  EXPECT_EQ(cli.Run({"mark-unseen", "1"}).status, 0);
  EXPECT_EQ(nlohmann::json::parse(cli.Run({"--json", "show", "1"}).out)["Kind"], 7);
  EXPECT_EQ(cli.Run({"add-subject", "More"}).status, 1);  // not handed over

  EXPECT_EQ(cli.Run({"quit"}).status, 0);
  // quit has its own status; this waits for the monitor to end, so the files are checked after its
  // shutdown.
  EXPECT_EQ(ExitStatus(pid), 0);
  EXPECT_FALSE(fs::exists(cli.cache_dir() + "Marrowv.prb"));
  EXPECT_EQ(nlohmann::json::parse(cli.Run({"--json", "show", "1"}).out)["Kind"], 7);
}

// The updates are the monitor's: an interrupt ends only the waiting here.
TEST_F(CliMonitor, AnInterruptEndsAHandedOverUpdateAndTheMonitorGoesOn) {
  server.Route("", "/page.htm",
               ServerReply::Raw("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n")
                   .SendSlowly(std::string(600, 'x'), 1, std::chrono::milliseconds(100)));
  const pid_t run = StartRun(cli.sandbox().dir() + "run.out");
  ASSERT_TRUE(HttpTestServer::WaitUntil([&] { return fs::exists(cli.cache_dir() + "Marrowv.ctl"); },
                                        std::chrono::seconds(20)));
  const std::string out_path = cli.sandbox().dir() + "update.out";
  const pid_t update = cli.Start({"update", "1"}, out_path, out_path + ".err");
  // A connection shows that the monitor has begun the update. A signal sent earlier could reach
  // the client before it had handed anything over.
  ASSERT_TRUE(HttpTestServer::WaitUntil([&] { return server.connections() > 0; },
                                        std::chrono::seconds(20)));
  kill(update, SIGINT);
  int wstatus = 0;
  ASSERT_EQ(waitpid(update, &wstatus, 0), update);
  // An update that runs by itself exits with 130, but one that only waits dies of the signal,
  // hence WIFSIGNALED.
  EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGINT) << wstatus;
  // Succeeds only if the monitor outlived the interrupt.
  EXPECT_EQ(cli.Run({"quit"}).status, 0);
  // The status is left open; -1 would mean that the monitor did not end normally.
  EXPECT_NE(ExitStatus(run), -1);
}

TEST_F(CliMonitor, AFailedUpdateHandedToRunEndsBothWithThree) {
  server.Route("", "/page.htm", ServerReply::Raw("HTTP/1.0 404 Not Found\r\n\r\n"));
  const std::string out_path = cli.sandbox().dir() + "run.out";
  const pid_t pid = StartRun(out_path);
  ASSERT_TRUE(HttpTestServer::WaitUntil([&] { return fs::exists(cli.cache_dir() + "Marrowv.ctl"); },
                                        std::chrono::seconds(20)));
  auto update = cli.Run({"update", "1"});
  EXPECT_EQ(update.status, 3) << update.err;
  EXPECT_EQ(update.out.rfind("1\tDaily\t*** Error - HTTP/1.0 404 Not Found", 0), 0u) << update.out;
  EXPECT_EQ(cli.Run({"quit"}).status, 0);
  // The monitor remembers the failure: quit itself succeeds, yet `run` ends with 3.
  EXPECT_EQ(ExitStatus(pid), 3);
  EXPECT_FALSE(fs::exists(cli.cache_dir() + "Marrowv.prb"));
}

TEST_F(CliMonitor, ListShowsOlderVersionsAsTheTreeDoes) {
  // Each update in its own process: the tree is built anew every time.
  const char* third =
      "<html><head><title>News</title></head><body><h1>Weekly</h1><p>Other.</p></body></html>";
  Serve(kFirst, "Mon, 21 Dec 2026 08:00:00 GMT");
  ASSERT_EQ(cli.Run({"update", "1"}).status, 0);
  Serve(kSecond, "Mon, 21 Dec 2026 09:00:00 GMT");
  ASSERT_EQ(cli.Run({"update", "1"}).status, 0);
  // Three versions in all, so two older ones are listed below the Channel.
  Serve(third, "Mon, 21 Dec 2026 10:00:00 GMT");
  ASSERT_EQ(cli.Run({"update", "1"}).status, 0);
  // The newest older version first, as a worker inserts it.
  const std::string list = cli.Run({"list"}).out;
  // Matches Kind 11 and the version number but not the Id in front, so the check rests on order
  // alone.
  const auto first = list.find(" 11 01 - [");
  const auto second = list.find(" 11 02 - [");
  ASSERT_NE(first, std::string::npos) << list;
  ASSERT_NE(second, std::string::npos) << list;
  // find gives offsets into the text, so the smaller one is the line higher up.
  EXPECT_LT(first, second) << list;
}

}  // namespace
}  // namespace tl
