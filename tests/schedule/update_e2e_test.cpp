// Whole updates through the monitor: the scheduler's dispatch, worker
// threads, the HTTP client and a loopback server, with real files in a
// temporary working directory.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "model/cache_layout.h"
#include "schedule/monitor.h"
#include "support/forward_proxy.h"
#include "support/http_test_server.h"
#include "support/schedule_fixture.h"

namespace tl {
namespace {

using test::HttpTestServer;
using test::ReadFile;
using test::ReceivedRequest;
using test::ServerReply;

// Runs complete updates against a local server and checks what they leave behind: the item's
// fields, the stored version, the tree pictures, the requests the server saw and the scratch
// files. A test scripts the server's replies, creates Channels that point at them, adjusts app
// where needed, and only then calls Make for a monitor. Update takes either a list of ids or the
// flag for all Channels, and returns one entry for each finished Channel. Item fields persist
// between the updates of a test, so a later round depends on what an earlier one stored.
constexpr const char* kModified = "Last-Modified: Mon, 16 Jun 1997 07:00:00 GMT";

// The body goes in as it is, so callers can pass markup such as links.
std::string Html(const std::string& title, const std::string& body) {
  return "<html><head><title>" + title + "</title></head><body>\n" + body + "\n</body></html>\n";
}

class UpdateEndToEnd : public test::DocFixture {
 protected:
  UpdateEndToEnd() {
    app.working_dir = sandbox.dir();
    app.cache_dir = doc.cache_dir();
    // This is the total number of tries, not the number of repeats after the first: the tests with
    // failing transfers expect exactly this many requests or connections.
    app.retries = 2;
    app.warning_count = 10;
    // Two workers at most, numbered from 0, which is why the tests look for web0.htm and web1.htm.
    app.connections = 2;
    app.chunk_pause_ms = 0;
    // File names are appended to the directory strings directly, so these must end in a separator.
    std::filesystem::create_directories(app.cache_dir + "Subj00/");
    s = Subject("S");
  }
  // Passes the fixture's own model to the monitor, so tests can read tree entries from model after
  // an update. Changes to app belong before this call. A second call would replace the monitor and
  // end the references handed out earlier.
  Monitor& Make() {
    monitor = std::make_unique<Monitor>(doc, queue, clock, ui, app, false, &model);
    return *monitor;
  }
  // Every Channel gets the same name, so tests tell them apart by id. The location is on the plain
  // server; tests that need another server overwrite it afterwards.
  int NewChannel(const std::string& path, int item_kind = kind::kNeverRetrieved) {
    const int id = Channel(s, "chan", item_kind);
    Item(id)->SetLocation(server.Url(path));
    return id;
  }
  // Lists the methods in the order the server recorded them. The target must match exactly, so
  // "/site/two" and "/site/two/" would be different pages.
  std::vector<std::string> Methods(const std::string& target) {
    std::vector<std::string> out;
    for (const auto& r : server.Requests())
      if (r.Target() == target) out.push_back(r.Method());
    return out;
  }

  HttpTestServer server;
  AppValues app;
  int s = 0;
  // Declared last, so it is destroyed first, while the server, app and the inherited doc, queue
  // and model it was given still exist.
  std::unique_ptr<Monitor> monitor;
};

TEST_F(UpdateEndToEnd, RetrievalThenUnchangedThenWithoutLastModified) {
  const int c = NewChannel("/page.htm");
  Item(c)->SetNotifyOnScreen(1);
  server.Route("GET", "/page.htm", ServerReply::Page(Html("P", "first"), "text/html", {kModified}));
  server.Route("HEAD", "/page.htm", ServerReply::Page("", "text/html", {kModified}));
  Monitor& m = Make();
  // The tests that read tree entries call LoadPass before their first update; those that look only
  // at items and files leave it out.
  m.LoadPass();
  auto finished = m.Update({c}, false);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].id, c);
  EXPECT_FALSE(finished[0].failed);
  EXPECT_EQ(finished[0].kind, kind::kUnseen);
  // Version 0 is the page this update has just stored.
  EXPECT_NE(ReadFile(VersionPath(app.cache_dir, *Item(c), 0)).find("first"), std::string::npos);
  EXPECT_EQ(Item(c)->GetNotifyPending(), 0);
  EXPECT_EQ(Item(c)->GetBytesTransferred() > 0, true);
  EXPECT_EQ(&m.model(), &model);
  // An idle Channel's picture equals its kind, 7 for unseen, and the Subject turns to 28 because
  // it now holds something unseen.
  EXPECT_EQ(model.Entry(c)->image, 7);
  EXPECT_EQ(model.Entry(s)->image, 28);

  // The same Last-Modified: nothing is retrieved.
  finished = m.Update({c}, false);
  ASSERT_EQ(finished.size(), 1u);
  // The first update goes straight to GET, because nothing was stored to compare with. The second
  // asks with HEAD, finds the same Last-Modified and stops there, yet the Channel is still
  // reported as finished.
  EXPECT_EQ(Methods("/page.htm"), (std::vector<std::string>{"GET", "HEAD"}));

  // Without a Last-Modified line the page is retrieved every time.
  const int bare = NewChannel("/bare.htm", kind::kNeverRetrieved);
  server.Route("GET", "/bare.htm", ServerReply::Page(Html("B", "bare")));
  server.Route("HEAD", "/bare.htm", ServerReply::Page(""));
  m.Update({bare}, false);
  m.Update({bare}, false);
  // The first update sends GET; the second sends HEAD, finds no date to compare and follows with
  // GET.
  EXPECT_EQ(Methods("/bare.htm"), (std::vector<std::string>{"GET", "HEAD", "GET"}));
  EXPECT_FALSE(std::filesystem::exists(app.working_dir + "web0.htm"));
}

TEST_F(UpdateEndToEnd, PageNotFoundIsSkippedByUpdateAllAndTriedWhenAskedFor) {
  const int gone = NewChannel("/gone.htm");  // no route yet: 404
  const int here = NewChannel("/here.htm");
  server.Route("GET", "/here.htm", ServerReply::Page(Html("H", "here")));
  Monitor& m = Make();
  m.LoadPass();
  auto finished = m.Update({gone}, false);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_TRUE(finished[0].failed);
  // rfind with position 0 tests for a prefix, which leaves the rest of the status line open.
  EXPECT_EQ(finished[0].last_error.rfind("*** Error - HTTP/1.0 404", 0), 0u);
  EXPECT_EQ(Item(gone)->GetPageFound(), 0);

  // Update ALL passes it by and leaves it at rest, not waiting.
  const std::size_t asked = Methods("/gone.htm").size();
  finished = m.Update({}, true);
  ASSERT_EQ(finished.size(), 1u);
  // Only here is reported: a Channel passed over by Update ALL has no entry in the result.
  EXPECT_EQ(finished[0].id, here);
  EXPECT_EQ(Methods("/gone.htm").size(), asked);
  EXPECT_EQ(Item(gone)->GetUpdateState(), state::kIdle);
  EXPECT_EQ(model.Entry(gone)->image, kind::kNeverRetrieved);

  // Asked for by name it is tried again, and found now.
  server.Route("GET", "/gone.htm", ServerReply::Page(Html("G", "back")));
  finished = m.Update({gone}, false);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_FALSE(finished[0].failed);
  EXPECT_EQ(Item(gone)->GetPageFound(), 1);
  EXPECT_EQ(Item(gone)->GetKind(), kind::kUnseen);
}

TEST_F(UpdateEndToEnd, TwoWorkersUseTheirOwnScratchFiles) {
  const int a = NewChannel("/a.htm");
  const int b = NewChannel("/b.htm");
  const std::string header = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
  // The path is sent before the pause and " done" after it. Finding "/b.htm done" in b's stored
  // version therefore shows that both parts went through the same scratch file.
  for (const char* path : {"/a.htm", "/b.htm"})
    server.Route("GET", path,
                 // More than one chunk, so the file is open during the pause.
                 ServerReply::Raw(header + "<html><body>" + std::string(3000, ' ') + path)
                     .Pause(std::chrono::milliseconds(400))
                     .Send(" done</body></html>"));
  // Shared between the test and the watcher thread, hence atomic.
  std::atomic<bool> both{false}, watching{true};
  std::thread watcher([&] {
    // Both files must be present in the same look, which can happen only while the two transfers
    // overlap. The 400 ms pauses leave room for many looks 2 ms apart, and the limit of 1000
    // rounds ends the watch in any case.
    for (int i = 0; i < 1000 && watching && !both; ++i) {
      if (std::filesystem::exists(app.working_dir + "web0.htm") &&
          std::filesystem::exists(app.working_dir + "web1.htm"))
        both = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const auto finished = Make().Update({}, true);
  watching = false;
  watcher.join();
  EXPECT_TRUE(both);
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(Item(a)->GetKind(), kind::kUnseen);
  EXPECT_EQ(Item(b)->GetKind(), kind::kUnseen);
  EXPECT_NE(ReadFile(VersionPath(app.cache_dir, *Item(b), 0)).find("/b.htm done"),
            std::string::npos);
}

TEST_F(UpdateEndToEnd, ProxyMoveChangesTheLocation) {
  test::ForwardProxy proxy;
  // The proxy must be in the settings before Make is called.
  app.settings.proxy.proxy_server = "127.0.0.1";
  app.settings.proxy.proxy_port = proxy.PortText();
  const int c = NewChannel("/old.htm");
  server.Route("GET", "/old.htm",
               ServerReply::Page("", "text/html", {"Location: " + server.Url("/new.htm")},
                                 "HTTP/1.0 302 Found"));
  server.Route("GET", "/new.htm", ServerReply::Page(Html("N", "moved page")));
  const auto finished = Make().Update({c}, false);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_FALSE(finished[0].failed);
  // The move is followed within the same update, and the new address replaces the Channel's old
  // one, so later updates start from there.
  EXPECT_EQ(Item(c)->GetLocation(), server.Url("/new.htm"));
  EXPECT_EQ(Item(c)->GetKind(), kind::kUnseen);
  // A proxy is asked for the full address, not just the path.
  EXPECT_EQ(proxy.LastRequest().Target(), server.Url("/new.htm"));
}

TEST_F(UpdateEndToEnd, StopDuringTheCheckAndDuringTheRetrieval) {
  const int c = NewChannel("/endless.htm", kind::kSeen);
  // A seen Channel with a check stamp is first checked with HEAD, which is where the first round
  // is to be stopped.
  Item(c)->SetCheckStamp("HTTP/1.0 200 OK");
  const std::string header = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n";
  server.Route("HEAD", "/endless.htm", ServerReply::Raw(header).Endless("X-Filler: 1\r\n"));
  server.Route("GET", "/endless.htm",
               ServerReply::Raw(header + "\r\n<html>").Endless(std::string(512, 'x')));
  Monitor& m = Make();
  for (const char* method : {"HEAD", "GET"}) {
    // The second round retrieves in any case, so that the stop lands in the GET. Neither reply
    // ends by itself.
    if (std::string(method) == "GET") Item(c)->SetAlwaysRetrieve(1);
    // Requests add up over both rounds, so the stopper has to wait for one more than were there
    // before this round began.
    const std::size_t seen = server.Requests().size();
    std::thread stopper([&] {
      HttpTestServer::WaitUntil([&] { return server.Requests().size() > seen; });
      // The stop is handed to the monitor as a command instead of calling the scheduler from this
      // thread, while Update is still running.
      m.PostCommand([&] { m.scheduler().StopCurrent(c); });
    });
    const auto finished = m.Update({c}, false);
    stopper.join();
    ASSERT_EQ(finished.size(), 1u) << method;
    EXPECT_TRUE(finished[0].failed);
    EXPECT_EQ(Item(c)->GetUpdateState(), state::kIdle);
    // A stopped update is returned as failed but leaves no trace in the statistics: no success, no
    // failure and no monitoring time.
    EXPECT_EQ(Item(c)->GetSuccessCount() + Item(c)->GetFailureCount(), 0) << method;
    EXPECT_EQ(Item(c)->GetLastMonitoredTime(), 0);
    EXPECT_FALSE(std::filesystem::exists(app.working_dir + "web0.htm"));
    EXPECT_FALSE(std::filesystem::exists(app.working_dir + "tmp0.htm"));
  }
}

TEST_F(UpdateEndToEnd, LinksAtDepthTwo) {
  const int c = NewChannel("/site/index.htm", kind::kChannelFollowing);
  // Sets both fields under one lock, so no reader can see one without the other.
  Item(c)->WithLock([](ProfileValues& v) {
    v.FollowLinks = 1;
    v.LinkDepth = 2;
  });
  // The target is written unchanged, so relative links are resolved against the page that holds
  // them.
  auto link = [](const std::string& to) { return "<p><a href=\"" + to + "\">" + to + "</a></p>"; };
  server.Route(
      "GET", "/site/index.htm",
      ServerReply::Page(Html("Home", link("one.htm") + link("One.htm") + link("index.htm") +
                                         link("http://192.0.2.1/away.htm"))));
  server.Route("GET", "/site/one.htm", ServerReply::Page(Html("One", link("two/") + link("two"))));
  server.Route("GET", "/site/One.htm", ServerReply::Page(Html("One upper", link("one.htm"))));
  server.Route("GET", "/site/two/", ServerReply::Page(Html("Two dir", link("three.htm"))));
  server.Route("GET", "/site/two", ServerReply::Page(Html("Two", "leaf")));
  const auto finished = Make().Update({c}, false);
  ASSERT_EQ(finished.size(), 1u);
  std::vector<std::string> targets;
  for (const auto& r : server.Requests()) targets.push_back(r.Target());
  // Pages are fetched level by level: both links of the start page come before those of one.htm.
  // one.htm and One.htm are different pages, as are two/ and two. The link back to index.htm and
  // the one from One.htm to one.htm cause no second request, and three.htm lies at depth 3, beyond
  // the limit of 2.
  EXPECT_EQ(targets, (std::vector<std::string>{"/site/index.htm", "/site/one.htm", "/site/One.htm",
                                               "/site/two/", "/site/two"}));
  int pages = 0;
  for (const auto& item : doc.Items())
    if (item->GetParentId() == c && item->GetId() != c) ++pages;
  // The start page is filed under the Channel as well: index.htm plus the four linked pages make
  // 5.
  EXPECT_EQ(pages, 5);
  EXPECT_EQ(Item(c)->GetKind(), kind::kChannelWithPages);
  EXPECT_EQ(Item(c)->GetNotifyPending(), 0);
}

TEST_F(UpdateEndToEnd, LoginWithAndWithoutTheDialog) {
  const int c = NewChannel("/members.htm");
  server.SetHandler([](const ReceivedRequest& request) {
    // A request without the header yields an empty optional, which compares unequal, so it gets
    // the 401 too.
    if (request.Header("Authorization") == std::optional<std::string>("Basic am9lOnNlY3JldA=="))
      return ServerReply::Page(Html("M", "welcome"));
    return ServerReply::Page("", "text/html", {}, "HTTP/1.0 401 Unauthorized");
  });
  Monitor& m = Make();
  auto finished = m.Update({c}, false);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_TRUE(finished[0].failed);
  EXPECT_EQ(finished[0].last_error,
            "*** UserID and Password required for this Channel - HTTP/1.0 401 Unauthorized");
  // Without PromptForLogin the 401 is final and the user is not asked.
  EXPECT_TRUE(ui.logins().empty());

  Item(c)->SetPromptForLogin(1);
  // The answer must be queued before Update, because the dialog comes up while the update runs.
  ui.QueueLogin(LoginAnswer{"joe", "secret"});
  finished = m.Update({c}, false);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_FALSE(finished[0].failed);
  EXPECT_EQ(ui.logins().size(), 1u);
  EXPECT_EQ(Item(c)->GetKind(), kind::kUnseen);
  // The success clears the run of failures, although the round before had failed.
  EXPECT_EQ(Item(c)->GetConsecutiveFailures(), 0);
}

TEST_F(UpdateEndToEnd, SecureChannelStoresWhatThePlainOneStores) {
  HttpTestServer secure{test::ServerOptions{false, test::TlsMode::kGood}};
  const std::string page = Html("Same", "<p>the same bytes</p>");
  server.Route("GET", "/page.htm", ServerReply::Page(page, "text/html", {kModified}));
  secure.Route("GET", "/page.htm", ServerReply::Page(page, "text/html", {kModified}));
  secure.Route("GET", "/gone.htm", ServerReply::Page("", "", {}, "HTTP/1.0 404 Not Found"));
  const int plain = NewChannel("/page.htm");
  const int tls = NewChannel("/page.htm");
  Item(tls)->SetLocation(secure.Url("/page.htm"));
  const int gone = NewChannel("/gone.htm");
  Item(gone)->SetLocation(secure.Url("/gone.htm"));
  const auto finished = Make().Update({}, true);
  ASSERT_EQ(finished.size(), 3u);
  EXPECT_EQ(Item(tls)->GetKind(), kind::kUnseen);
  // Both servers send the same Last-Modified and body, so the stamp and the byte count must not
  // depend on the kind of connection.
  EXPECT_EQ(Item(tls)->GetCheckStamp(), Item(plain)->GetCheckStamp());
  EXPECT_EQ(Item(tls)->GetBytesTransferred(), Item(plain)->GetBytesTransferred());
  // Byte for byte, once the location written into the version is the same.
  std::string stored = ReadFile(VersionPath(app.cache_dir, *Item(tls), 0));
  const std::string secure_root = secure.Url(""), plain_root = server.Url("");
  // The two servers have different roots, so the stored addresses are aligned before the files are
  // compared. Searching on from the same position still ends, because the text put in is the plain
  // root and no longer matches.
  for (std::size_t at = stored.find(secure_root); at != std::string::npos;
       at = stored.find(secure_root, at))
    stored.replace(at, secure_root.size(), plain_root);
  EXPECT_EQ(stored, ReadFile(VersionPath(app.cache_dir, *Item(plain), 0)));
  EXPECT_EQ(Item(gone)->GetLastError(), "*** Error - HTTP/1.0 404 Not Found");
  EXPECT_EQ(Item(gone)->GetPageFound(), 0);
}

TEST_F(UpdateEndToEnd, MovesAndSecureFailuresInLastError) {
  HttpTestServer untrusted{test::ServerOptions{false, test::TlsMode::kUnknownAuthority}};
  const int moved = NewChannel("/old.htm");
  server.Route("GET", "/old.htm",
               ServerReply::Page("", "text/html", {"Location: https://www.site.test/new.htm"},
                                 "HTTP/1.0 301 Moved Permanently"));
  const int bad = NewChannel("/");
  Item(bad)->SetLocation(untrusted.Url("/"));
  const auto finished = Make().Update({}, true);
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(Item(moved)->GetLastError(),
            "*** Error - Channel has been moved. New location: https://www.site.test/new.htm");
  EXPECT_EQ(Item(moved)->GetLocation(), server.Url("/old.htm"));  // not followed
  EXPECT_EQ(Item(bad)->GetLastError(),
            "*** Error - Secure connection failed: certificate verify failed: unable to get "
            "local issuer certificate");
  // The two tries happen within one update and count as a single failure, as the loop below
  // checks.
  EXPECT_EQ(untrusted.connections(), app.retries);  // worth retrying like any connection failure
  for (const int id : {moved, bad}) {
    EXPECT_EQ(Item(id)->GetConsecutiveFailures(), 1);
    EXPECT_EQ(Item(id)->GetKind(), kind::kNeverRetrieved);
  }
}

TEST_F(UpdateEndToEnd, BoundedTransfersFailRetriedAndLeaveNoScratchFile) {
  // The limit is in megabytes. It is what ends the endless reply, which carries no Content-Length
  // to judge it by beforehand.
  app.settings.monitor.max_page_size = 1;
  const int short_body = NewChannel("/short.htm");
  // The header promises 100000 bytes but the body has 3000, so the early end must be noticed and
  // not stored as a complete page.
  server.Route("GET", "/short.htm",
               ServerReply::Page(std::string(3000, 's'), "text/html", {"Content-Length: 100000"}));
  const int endless = NewChannel("/endless.htm");
  server.Route("GET", "/endless.htm",
               ServerReply::Raw("HTTP/1.0 200 OK\r\n\r\n").Endless(std::string(2048, 'e')));
  const auto finished = Make().Update({}, true);
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(Item(short_body)->GetLastError(),
            "*** Error - Page Ended after 3000 of its 100000 Bytes");
  EXPECT_EQ(Item(endless)->GetLastError(),
            "*** Error - Page is Larger than the Size Limit of 1 MB");
  // Each try is a plain GET with no HEAD before it, since these Channels have never been
  // retrieved.
  EXPECT_EQ(Methods("/short.htm"), std::vector<std::string>(app.retries, "GET"));
  EXPECT_EQ(Methods("/endless.htm"), std::vector<std::string>(app.retries, "GET"));
  for (const int id : {short_body, endless}) {
    EXPECT_EQ(Item(id)->GetConsecutiveFailures(), 1);
    EXPECT_EQ(Item(id)->GetKind(), kind::kNeverRetrieved);  // no version stored
  }
  // Either worker may have handled either Channel, so both scratch names are checked.
  for (const char* scratch : {"web0.htm", "web1.htm"})
    EXPECT_FALSE(std::filesystem::exists(app.working_dir + scratch)) << scratch;
}

}  // namespace
}  // namespace tl
