// Peers that misbehave: replies cut anywhere, silence, a giant header line,
// an endless answer, a trickle, a body short of its length. The client must
// end with the right text within its bounds, keep its memory bounded, leave
// no socket behind and stop at once when asked.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "net/http_client.h"
#include "net/http_fixture.h"
#include "net/transport.h"

namespace tl::test {
namespace {

using std::chrono::milliseconds;

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

const std::string kSmallResponse =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nLast-Modified: Mon, 02 Jun 1997\r\n\r\n"
    "<html>hi</html>";

TEST_F(HttpClientTest, GetOfAReplyCutAtEveryByte) {
  for (std::size_t cut = 0; cut <= kSmallResponse.size(); ++cut) {
    const std::string sent = kSmallResponse.substr(0, cut);
    SCOPED_TRACE("cut at " + std::to_string(cut) + ": " + sent);
    std::filesystem::remove(out);
    received = 0;
    server.Enqueue(ServerReply::Raw(sent));
    const std::string result = Get(server.Url("/"));
    EXPECT_EQ(Bytes(), static_cast<int>(cut));
    if (cut == 0) {
      EXPECT_EQ(result, http_text::kCouldNotRetrieve);
      continue;
    }
    if (IsHttpFailure(result)) {
      // Only a Content-Type line cut short can fail ("content-type: te").
      EXPECT_TRUE(result.starts_with("**** Error - content-type: ")) << result;
      EXPECT_TRUE(result.ends_with(" is not supported")) << result;
      EXPECT_FALSE(BodyExists());
      continue;
    }
    const std::size_t end = sent.find("\r\n\r\n");
    if (!sent.starts_with("HTTP/")) {
      EXPECT_EQ(result, "");
      EXPECT_EQ(Body(), sent);
    } else if (end == std::string::npos) {
      EXPECT_EQ(result, sent);
      EXPECT_EQ(Body(), sent);
    } else {
      EXPECT_EQ(result, sent.substr(0, end));
      EXPECT_EQ(Body(), sent.substr(end + 4));
    }
  }
}

TEST_F(HttpClientTest, HeadOfAReplyCutAtEveryByte) {
  std::set<std::string> failures;
  for (std::size_t cut = 0; cut <= kSmallResponse.size(); ++cut) {
    const std::string sent = kSmallResponse.substr(0, cut);
    received = 0;
    server.Enqueue(ServerReply::Raw(sent));
    const std::string result = HeadAt(server.Url("/"));
    EXPECT_EQ(Bytes(), static_cast<int>(cut));
    if (IsHttpFailure(result))
      failures.insert(result.substr(0, 27));
    else
      EXPECT_EQ(result, sent);
  }
  EXPECT_EQ(failures, (std::set<std::string>{std::string(http_text::kCouldNotRetrieve, 0, 27),
                                             "**** Error - content-type: "}));
}

TEST_F(HttpClientTest, SilentPeerEndsAfterTheReceiveTimeOut) {
  options.receive_timeout_ms = 300;
  const int descriptors = OpenDescriptors();

  server.Enqueue(ServerReply().Hold());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HeadAt(server.Url("/")), http_text::kCouldNotRetrieve);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));

  // Silence after part of the answer: a page cut short, not a version.
  ServerReply partial;
  partial.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>half").Hold();
  server.Enqueue(partial);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(Get(server.Url("/")), http_text::kTimedOutMidway);
  EXPECT_EQ(last.outcome, FetchOutcome::kFailure);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));

  // The client closed both sockets: the server saw each go, and nothing
  // is left open in this process once the server threads are done.
  EXPECT_TRUE(HttpTestServer::WaitUntil([&] { return server.finished() == 2; }));
  EXPECT_EQ(server.closed_by_client(), 2);
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(HttpClientTest, TenMegabyteHeaderLineIsRefused) {
  const std::string response = "HTTP/1.0 200 OK\r\nX-Long: " + std::string(10 << 20, 'a') +
                               "\r\nContent-Type: text/html\r\n\r\n<p>after</p>";
  // The header phase stops just past one chunk and never holds the line;
  // receiving ends once the header has gone on for the limit.
  for (const bool get : {true, false}) {
    SCOPED_TRACE(get ? "GET" : "HEAD");
    server.Enqueue(ServerReply::Raw(response));
    received = 0;
    const std::string result = get ? Get(server.Url("/"), HttpProfile::PageFetch)
                                   : HeadAt(server.Url("/"), HttpProfile::PageFetch);
    EXPECT_EQ(result, http_text::kHeaderTooLong);
    EXPECT_EQ(last.outcome, FetchOutcome::kFailure);
    EXPECT_GE(Bytes(), static_cast<int>(kMaxHeadText));
    // A GET's body is read in large blocks when there is no pause.
    const std::size_t block = get ? kHttpLargeChunkSize : kHttpChunkSize;
    EXPECT_LE(Bytes(), static_cast<int>(kMaxHeadText + kHttpChunkSize + block));
  }
}

// The bounds of a transfer: each ends it with a failure worth another
// attempt, and a whole answer within them is a success.
TEST_F(HttpClientTest, BoundedTransfers) {
  const std::string header = "HTTP/1.0 200 OK\r\nContent-Type: text/html";
  const std::string page = header + "\r\n\r\n" + std::string(200, 'p');
  const std::string padded_header = header + "\r\nX-Pad: " + std::string(60000, 'h');
  struct Case {
    const char* name;
    ServerReply reply;
    std::function<void(HttpOptions&)> limits;
    std::string expected;  // the result text
    bool head = false;
    std::string body;  // for a success: the file's content
  };
  const auto none = [](HttpOptions&) {};
  const Case cases[] = {
      {"endless body", ServerReply::Raw(header + "\r\n\r\n").Endless(std::string(2048, 'y')),
       [](HttpOptions& o) { o.max_page_bytes = 100000; },
       "*** Error - Page is Larger than the Size Limit of 100000 Bytes"},
      {"announced body beyond the limit",
       ServerReply::Page("<p>", "text/html", {"Content-Length: 67108865"}), none,
       "*** Error - Page is Larger than the Size Limit of 64 MB"},
      {"one byte at a time", ServerReply().SendSlowly(page, 1, milliseconds(20)),
       [](HttpOptions& o) { o.transfer_time_limit_ms = 300; },
       "*** Error - Transfer Took Longer than the Time Limit of 0.3 Seconds"},
      {"one byte at a time to a HEAD", ServerReply().SendSlowly(page, 1, milliseconds(20)),
       [](HttpOptions& o) { o.transfer_time_limit_ms = 300; },
       "*** Error - Transfer Took Longer than the Time Limit of 0.3 Seconds", true},
      {"short body",
       ServerReply::Page(std::string(3000, 's'), "text/html", {"Content-Length: 100000"}), none,
       "*** Error - Page Ended after 3000 of its 100000 Bytes"},
      {"silent right after the header", ServerReply().Send(header + "\r\n\r\n").Hold(),
       [](HttpOptions& o) { o.receive_timeout_ms = 200; }, std::string(http_text::kTimedOutMidway)},
      {"body of its announced length",
       ServerReply::Page("<p>whole</p>", "text/html", {"content-length:  12 "}), none,
       header + "\r\ncontent-length:  12 ", false, "<p>whole</p>"},
      // A peer that keeps the connection after the whole announced body:
      // its silence ends the page, which is complete.
      {"silent after the announced length",
       ServerReply::Page("<p>whole</p>", "text/html", {"Content-Length: 12"}).Hold(),
       [](HttpOptions& o) { o.receive_timeout_ms = 200; }, header + "\r\nContent-Length: 12", false,
       "<p>whole</p>"},
      // The pause after each chunk is the client's own: with it the
      // transfer takes longer than the limit and still succeeds.
      {"pauses beyond the limit", ServerReply::Raw(header + "\r\n\r\n" + std::string(6000, 'q')),
       [](HttpOptions& o) {
         o.chunk_pause_ms = 150;
         o.transfer_time_limit_ms = 250;
       },
       header, false, std::string(6000, 'q')},
      {"body within the size limit", ServerReply::Raw(page),
       [](HttpOptions& o) { o.max_page_bytes = 200; }, header, false, std::string(200, 'p')},
      // A header closed after the first chunks is written whole, header
      // lines included, as long as it ends within the limit.
      {"long header closed in time", ServerReply::Raw(padded_header + "\r\n\r\n<p>"), none, "",
       false, padded_header + "\r\n\r\n<p>"},
      // Closed, but past the limit, in one large block.
      {"long header closed too late",
       ServerReply::Raw(padded_header + std::string(6000, 'h') + "\r\n\r\n<p>"), none,
       std::string(http_text::kHeaderTooLong)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options = HttpOptions{};
    options.chunk_pause_ms = 0;
    c.limits(options);
    std::filesystem::remove(out);
    server.Enqueue(c.reply);
    const std::string result = c.head ? HeadAt(server.Url("/")) : Get(server.Url("/"));
    if (c.body.empty()) {
      EXPECT_EQ(result, c.expected);
      EXPECT_EQ(last.outcome, FetchOutcome::kFailure);
      if (BodyExists()) {
        EXPECT_LE(std::filesystem::file_size(out), options.max_page_bytes);
      }
    } else {
      if (!c.expected.empty()) {
        EXPECT_EQ(result, c.expected);
      }
      EXPECT_EQ(last.outcome, FetchOutcome::kSuccess) << result;
      EXPECT_EQ(Body(), c.body);
    }
  }
  // Every connection was let go of, the endless and the slow ones included.
  EXPECT_TRUE(HttpTestServer::WaitUntil(
      [&] { return server.finished() == static_cast<int>(std::size(cases)); }));
}

// A stop request ends a request at once, even while the peer sends nothing
// and during the pause after a chunk, over plain HTTP and TLS. The receive
// time-out and the pause are far longer than the bound.
TEST_F(HttpClientTest, StopEndsSilentWaitsQuickly) {
  HttpTestServer secure{ServerOptions{false, TlsMode::kGood}};
  const std::string header = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
  struct Case {
    const char* name;
    ServerReply reply;
    bool head;
    int chunk_pause_ms;
  };
  const Case cases[] = {
      {"silent in the body", ServerReply().Send(header + "<p>").Hold(), false, 0},
      {"silent from the start", ServerReply().Hold(), true, 0},
      {"in the pause after a chunk", ServerReply::Raw(header + std::string(5000, 'p')), false,
       60000},
  };
  for (HttpTestServer* peer : {&server, &secure}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (peer == &secure ? " over TLS" : ""));
      options.chunk_pause_ms = c.chunk_pause_ms;
      stop_requested = false;
      const std::size_t requests = peer->Requests().size();
      peer->Enqueue(c.reply);
      std::atomic<std::chrono::steady_clock::time_point> stopped_at{};
      std::jthread stopper([&] {
        HttpTestServer::WaitUntil([&] { return peer->Requests().size() > requests; });
        std::this_thread::sleep_for(milliseconds(100));  // the client is waiting by now
        stopped_at = std::chrono::steady_clock::now();
        stop_requested = true;
      });
      const std::string result = c.head ? HeadAt(peer->Url("/")) : Get(peer->Url("/"));
      const auto ended = std::chrono::steady_clock::now();
      stopper.join();
      EXPECT_EQ(result, http_text::kInterrupted);
      EXPECT_LT(ended - stopped_at.load(), std::chrono::seconds(5));
    }
  }
}

// A name server that answers only when told to (or finds nothing after
// 10 s). Its lookups share a block with it, so one given up on may end after
// the request (and the test) that started it.
class HeldNameServer {
 public:
  ~HeldNameServer() { Answer({}); }

  NameLookup Lookup() const {
    return [shared = shared_](const std::string&) {
      std::unique_lock lock(shared->mutex);
      ++shared->started;
      shared->changed.notify_all();
      // Unanswered, it gives up as a resolver does after its own time-outs.
      shared->changed.wait_for(lock, std::chrono::seconds(10), [&] { return shared->answered; });
      ++shared->ended;
      shared->changed.notify_all();
      return shared->answer;
    };
  }
  // Every lookup, waiting or to come, answers `answer` from now on.
  void Answer(std::vector<PeerAddress> answer) {
    std::lock_guard guard(shared_->mutex);
    shared_->answer = std::move(answer);
    shared_->answered = true;
    shared_->changed.notify_all();
  }
  int lookups() const {
    std::lock_guard guard(shared_->mutex);
    return shared_->started;
  }
  // Waits until `count` lookups have started (or ended) in all.
  bool WaitFor(int count, bool ended) const {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, std::chrono::seconds(10), [&] {
      return (ended ? shared_->ended : shared_->started) >= count;
    });
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool answered = false;
    std::vector<PeerAddress> answer;
    int started = 0;
    int ended = 0;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Waiting for a name server that does not answer ends as every other wait
// does, on a stop or at the deadline and with their texts; the lookups given
// up on end later on their own and leave nothing behind. A literal address
// asks no name server; an answer, when it comes, is used as given.
TEST_F(HttpClientTest, SilentNameServerHoldsNoRequest) {
  HeldNameServer names;
  options.name_lookup = names.Lookup();
  const int descriptors = OpenDescriptors();
  const std::string location = "http://silent.test:" + std::to_string(server.port()) + "/a.htm";
  const std::string late = "*** Error - Transfer Took Longer than the Time Limit of 0.3 Seconds";
  struct Case {
    const char* name;
    bool head;
    HttpProfile profile;
    bool stop;  // else the deadline ends it
    std::string expected;
  };
  const Case cases[] = {
      {"stop, GET", false, HttpProfile::Worker, true, std::string(http_text::kInterrupted)},
      {"stop, HEAD", true, HttpProfile::Worker, true, std::string(http_text::kInterrupted)},
      {"stop, page-fetch GET", false, HttpProfile::PageFetch, true,
       std::string(http_text::kInterrupted)},
      {"deadline, GET", false, HttpProfile::Worker, false, late},
      // The page-fetch HEAD has no stop check; the deadline still holds.
      {"deadline, page-fetch HEAD", true, HttpProfile::PageFetch, false, late},
  };
  int started = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options.transfer_time_limit_ms = c.stop ? 600000 : 300;
    stop_requested = false;
    ++started;
    std::atomic<std::chrono::steady_clock::time_point> stopped_at{};
    std::jthread stopper([&] {
      stopped_at = std::chrono::steady_clock::now();
      if (!c.stop || !names.WaitFor(started, false)) return;
      std::this_thread::sleep_for(milliseconds(100));  // the client is waiting by now
      stopped_at = std::chrono::steady_clock::now();
      stop_requested = true;
    });
    const std::string result = c.head ? HeadAt(location, c.profile) : Get(location, c.profile);
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    EXPECT_EQ(result, c.expected);
    EXPECT_LT(ended - stopped_at.load(), std::chrono::seconds(5));
    EXPECT_FALSE(BodyExists());
  }
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(names.WaitFor(started, false));

  // The answer comes: the lookups given up on end and free their descriptors.
  stop_requested = false;
  options.transfer_time_limit_ms = 600000;
  names.Answer(SystemLookup("127.0.0.1"));
  EXPECT_TRUE(names.WaitFor(started, true));
  EXPECT_TRUE(HttpTestServer::WaitUntil([&] { return OpenDescriptors() == descriptors; }));

  server.Enqueue(ServerReply::Raw(kSmallResponse));
  EXPECT_FALSE(IsHttpFailure(Get(location)));
  EXPECT_EQ(server.LastRequest().Header("Host"), "silent.test:" + std::to_string(server.port()));
  server.Enqueue(ServerReply::Raw(kSmallResponse));
  EXPECT_FALSE(IsHttpFailure(Get(server.Url("/"))));
  EXPECT_EQ(names.lookups(), started + 1);
}

TEST_F(HttpClientTest, EndlessAnswersEndOnStop) {
  // An endless header line in the worker form: the stop check of the header
  // phase ends the HEAD even before the length limit when it is set early.
  ServerReply endless;
  endless.Send("HTTP/1.0 200 OK\r\nX: ").Endless(std::string(512, 'z'));
  server.Enqueue(endless);
  stop_requested = false;
  options.chunk_pause_ms = 20;
  std::jthread stopper([this] {
    HttpTestServer::WaitUntil([this] { return received.load() > 4096; });
    stop_requested = true;
  });
  EXPECT_EQ(HeadAt(server.Url("/")), http_text::kInterrupted);
  stopper.join();
  EXPECT_TRUE(HttpTestServer::WaitUntil([&] { return server.finished() == 1; }));
  EXPECT_EQ(server.closed_by_client(), 1);

  // Without a stop, a HEAD ends at the header's limit; the endless GET body
  // goes to the file until the stop.
  stop_requested = false;
  options.chunk_pause_ms = 0;
  server.Enqueue(endless);
  EXPECT_EQ(HeadAt(server.Url("/")), http_text::kHeaderTooLong);
  ServerReply body;
  body.Send("HTTP/1.0 200 OK\r\n\r\n").Endless(std::string(2048, 'y'));
  server.Enqueue(body);
  std::jthread late_stopper([this] {
    HttpTestServer::WaitUntil([this] { return received.load() > (8 << 20); },
                              std::chrono::seconds(30));
    stop_requested = true;
  });
  EXPECT_EQ(Get(server.Url("/")), http_text::kInterrupted);
  late_stopper.join();
  EXPECT_GT(std::filesystem::file_size(out), 7u << 20);
}

TEST(HttpProbe, OnlyNotConnectedCountsAsLost) {
  const int unconnected = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_FALSE(ProbeConnected(unconnected));
  close(unconnected);

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_TRUE(ProbeConnected(pair[0]));  // no data yet
  ASSERT_EQ(write(pair[1], "x", 1), 1);
  EXPECT_TRUE(ProbeConnected(pair[0]));
  char byte = 0;
  EXPECT_EQ(read(pair[0], &byte, 1), 1);  // the probe did not consume it
  EXPECT_EQ(byte, 'x');
  close(pair[1]);
  EXPECT_TRUE(ProbeConnected(pair[0]));  // closed by the peer: the receive reports it
  close(pair[0]);
}

// The probe folded into the receive keeps the outcomes of the probe followed
// by a receive: a lost connection reads as the end, a stop or a passed
// deadline wins over data already there, and data that comes later is waited
// for.
TEST(HttpProbe, ProbeAndReceiveKeepsTheOutcomesOfProbeThenReceive) {
  char buffer[16];
  {
    HttpConnection lost(1000, 1000);
    lost.socket.Reset(socket(AF_INET, SOCK_STREAM, 0));
    EXPECT_EQ(lost.ProbeAndReceive(buffer, sizeof buffer), 0);
  }
  bool stop = false;
  HttpConnection connection(1000, 1000, [&stop] { return stop; });
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  connection.socket.Reset(pair[0]);
  ASSERT_EQ(write(pair[1], "abc", 3), 3);
  EXPECT_EQ(connection.ProbeAndReceive(buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string_view(buffer, 3), "abc");

  std::jthread late([&] {
    std::this_thread::sleep_for(milliseconds(120));
    EXPECT_EQ(write(pair[1], "de", 2), 2);
  });
  EXPECT_EQ(connection.ProbeAndReceive(buffer, sizeof buffer), 2);
  EXPECT_EQ(connection.last_wait(), WaitEnd::kReady);
  late.join();

  ASSERT_EQ(write(pair[1], "f", 1), 1);
  stop = true;
  EXPECT_EQ(connection.ProbeAndReceive(buffer, sizeof buffer), -1);
  EXPECT_EQ(connection.last_wait(), WaitEnd::kStopped);
  stop = false;
  EXPECT_EQ(connection.ProbeAndReceive(buffer, sizeof buffer), 1);  // still there

  HttpConnection past(1000, 1000, {}, SteadyClock::now() - milliseconds(1));
  int second[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, second), 0);
  past.socket.Reset(second[0]);
  ASSERT_EQ(write(second[1], "g", 1), 1);
  EXPECT_EQ(past.ProbeAndReceive(buffer, sizeof buffer), -1);
  EXPECT_EQ(past.last_wait(), WaitEnd::kDeadline);
  close(second[1]);

  close(pair[1]);
  EXPECT_EQ(connection.ProbeAndReceive(buffer, sizeof buffer), 0);  // the peer closed
}

}  // namespace
}  // namespace tl::test
