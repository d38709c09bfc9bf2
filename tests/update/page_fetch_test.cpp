// The single-page fetch thread against the loopback HTTP server: when a
// command file is fetched and run, what the run records, moves and stops;
// and the scheduler starting it for a due Administrative item.
#include "update/page_fetch.h"

#include <gtest/gtest.h>

#include "model/cache_layout.h"
#include "schedule/monitor.h"
#include "script/command_fixture.h"
#include "support/http_test_server.h"
#include "update/update_worker_http.h"

namespace tl::test {
namespace {

// Runs PageFetchMain on the test thread against a local HTTP server and checks what it leaves on
// the item, in the message queue and in the command run. Serve scripts the HEAD and GET replies,
// Fetch marks the item as updating, runs one fetch and takes the queued messages, and GetCount
// tells from the server's request log whether the document was retrieved or just checked. The item
// keeps its stamp and statistics between the fetches of one test, so their order matters. The last
// test goes through Monitor instead of calling PageFetchMain.
constexpr const char* kStamp = "Last-Modified: Mon, 16 Jun 1997 06:00:00 GMT";

class PageFetchTest : public CommandFixture {
 protected:
  PageFetchTest() : fetcher(http, HttpProfile::PageFetch, "text/plain") {
    admin->WithLock([&](ProfileValues& v) {
      v.Location = server.Url("/admin.txt");
      v.FileExt = ".txt";
    });
    fetch_env.doc = &doc;
    fetch_env.tree = &queue;
    fetch_env.ui = &ui;
    fetch_env.clock = &clock;
    fetch_env.fetcher = &fetcher;
    fetch_env.directories = env.directories;
    fetch_env.retries = 2;
  }

  // Serves the command file for HEAD and GET.
  void Serve(const std::string& commands, const std::string& stamp = kStamp) {
    server.Route("HEAD", "/admin.txt", ServerReply::Page("", "text/plain", {stamp}));
    server.Route("GET", "/admin.txt", ServerReply::Page(commands, "text/plain", {stamp}));
  }
  // One fetch as the scheduler starts it; answers the end message.
  std::optional<MsgAdminFetchDone> Fetch() {
    // The scheduler's part is played here: the item is marked as updating before the start, and
    // the fetch has to bring it back to idle, which is checked below.
    admin->SetUpdateState(state::kUpdating);
    EXPECT_EQ(PageFetchMain(PageFetchStart{&fetch_env, admin, 5}), 5);
    // Stays empty when no end message was posted; the tests that read it assert it first.
    std::optional<MsgAdminFetchDone> done;
    for (const auto& m : queue.Take())
      if (const auto* d = std::get_if<MsgAdminFetchDone>(&m)) done = *d;
    EXPECT_EQ(admin->GetUpdateState(), state::kIdle);
    return done;
  }
  int GetCount() const {
    int n = 0;
    // The comparison adds 0 or 1, so HEAD requests do not count.
    for (const auto& r : server.Requests()) n += r.Method() == "GET";
    return n;
  }

  HttpTestServer server;
  HttpSettingsSource http;
  WorkerHttpFetcher fetcher;
  PageFetchEnv fetch_env;
};

TEST_F(PageFetchTest, FirstRunThenOnlyWhenChanged) {
  // STOP ends the command list on the first run, so the Message after it can show from the second
  // run on.
  Serve("FirstTime: STOP\nMessage: later\n");
  auto done = Fetch();
  ASSERT_TRUE(done);
  EXPECT_FALSE(done->failed);
  EXPECT_EQ(done->slot, 5);
  EXPECT_TRUE(Messages().empty());  // the first-time flag stopped it
  EXPECT_NE(admin->GetCheckStamp().find(kStamp), std::string::npos);
  EXPECT_EQ(server.LastRequest().Header("Accept"), "text/plain");
  EXPECT_FALSE(Exists(RetrievalFilePath(work, 5, ".txt").substr(work.size())));
  EXPECT_EQ(admin->GetSuccessCount(), 1);
  EXPECT_EQ(admin->GetPagesRetrieved(), 1);

  Fetch();  // unchanged: HEAD only
  EXPECT_EQ(GetCount(), 1);
  EXPECT_TRUE(Messages().empty());
  // A check that finds nothing new is still a success: 1 from the first run plus 1 gives 2.
  EXPECT_EQ(admin->GetSuccessCount(), 2);

  // Another Last-Modified no longer matches the recorded stamp, so the GET count goes from 1 to 2
  // and this second run gets past the FirstTime line.
  Serve("FirstTime: STOP\nMessage: later\n", "Last-Modified: Tue, 17 Jun 1997 06:00:00 GMT");
  Fetch();
  EXPECT_EQ(GetCount(), 2);
  EXPECT_EQ(Messages(), std::vector<std::string>{"later"});
}

TEST_F(PageFetchTest, FailedRunIsFetchedAgain) {
  // The retrieval succeeds but the run fails, because the file to delete does not exist. The stamp
  // must then stay empty, or the next check would take the file as done.
  Serve("Delete: nothing-here.txt\n");
  Fetch();
  EXPECT_TRUE(admin->GetCheckStamp().empty());
  Fetch();
  EXPECT_EQ(GetCount(), 2);  // not current, so fetched and run again
  EXPECT_EQ(admin->GetLastError(), "");
}

TEST_F(PageFetchTest, MoveIsFollowedAndKept) {
  server.Route(
      "GET", "/admin.txt",
      ServerReply::Raw("HTTP/1.0 302 Found\r\nLocation: " + server.Url("/new.txt") + "\r\n\r\n"));
  server.Route("GET", "/new.txt", ServerReply::Page("Message: moved\n", "text/plain", {kStamp}));
  auto done = Fetch();
  ASSERT_TRUE(done);
  EXPECT_FALSE(done->failed);
  EXPECT_EQ(admin->GetLocation(), server.Url("/new.txt"));
  EXPECT_EQ(Messages(), std::vector<std::string>{"moved"});
}

TEST_F(PageFetchTest, RetrievalFailureIsRecorded) {
  server.Route("GET", "/admin.txt", ServerReply::Raw("HTTP/1.0 500 Broken\r\n\r\n"));
  auto done = Fetch();
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->failed);
  // rfind from position 0 tests for the prefix alone, so the wording after the stars is left open.
  EXPECT_EQ(admin->GetLastError().rfind("*** ", 0), 0u);
  EXPECT_EQ(admin->GetFailureCount(), 1);
  EXPECT_EQ(admin->GetConsecutiveFailures(), 1);
  EXPECT_EQ(admin->GetIncorrectLinks(), 1);
  EXPECT_TRUE(ui.dialogs().empty());
}

TEST_F(PageFetchTest, StopDuringTransferChangesNoStatistics) {
  // 64 KiB in pieces of 512 bytes are 128 pieces; with 20 ms for each, the transfer takes about
  // 2.5 seconds, long enough for a stop sent 100 ms after the connection.
  server.Route("GET", "/admin.txt",
               ServerReply::Raw("HTTP/1.0 200 OK\r\n\r\n")
                   .SendSlowly(std::string(64 * 1024, ';'), 512, std::chrono::milliseconds(20)));
  admin->SetUpdateState(state::kUpdating);
  std::thread stopper([this] {
    HttpTestServer::WaitUntil([this] { return server.connections() > 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    admin->SetUpdateState(state::kStopRequested);
  });
  PageFetchMain(PageFetchStart{&fetch_env, admin, 5});
  // Joined before the checks, so that the stopper cannot set the state after the item was found
  // idle.
  stopper.join();
  EXPECT_EQ(admin->GetUpdateState(), state::kIdle);
  EXPECT_EQ(admin->GetSuccessCount() + admin->GetFailureCount(), 0);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PageFetchTest, SchedulerRunsDueAdministrativeItemInTheSlotAfterTheWorkers) {
  Serve("Message: $(TEMP)\n");
  AppValues app;
  app.working_dir = work;
  app.cache_dir = doc.cache_dir();
  app.installation_dir = program;
  app.help_dir = program + "Help/";
  app.publish_dir = program + "Publish/";
  app.connections = 2;
  Monitor monitor(doc, queue, clock, ui, app, false, &model);
  monitor.Update({admin->GetId()}, false);
  // With two connections the command file's $(TEMP) is TEMP3, a directory apart from those of the
  // two workers.
  EXPECT_EQ(Messages(), std::vector<std::string>{work + "/TEMP3/"});
  EXPECT_EQ(admin->GetSuccessCount(), 1);
  EXPECT_FALSE(monitor.scheduler().admin_fetch_running());
}

}  // namespace
}  // namespace tl::test
