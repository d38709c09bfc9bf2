// Peers that misbehave: replies cut anywhere, silence, a giant header line,
// an endless answer. The client must end with the right text, keep its
// memory bounded and leave no socket behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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

  // Silence after part of the answer: the call returns what came.
  ServerReply partial;
  partial.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>half").Hold();
  server.Enqueue(partial);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(Get(server.Url("/")), "HTTP/1.0 200 OK\r\nContent-Type: text/html");
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));
  EXPECT_EQ(Body(), "<p>half");

  // The client closed both sockets: the server saw each go, and nothing
  // is left open in this process once the server threads are done.
  EXPECT_TRUE(HttpTestServer::WaitUntil([&] { return server.finished() == 2; }));
  EXPECT_EQ(server.closed_by_client(), 2);
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(HttpClientTest, TenMegabyteHeaderLineStreamsToTheFile) {
  const std::string response = "HTTP/1.0 200 OK\r\nX-Long: " + std::string(10 << 20, 'a') +
                               "\r\nContent-Type: text/html\r\n\r\n<p>after</p>";
  server.Enqueue(ServerReply::Raw(response));
  const std::string header = Get(server.Url("/"), HttpProfile::PageFetch);
  // The header phase stops just past one chunk; it never holds the line.
  EXPECT_GT(header.size(), kHttpChunkSize);
  EXPECT_LE(header.size(), 2 * kHttpChunkSize);
  EXPECT_TRUE(header.starts_with("HTTP/1.0 200 OK\r\nX-Long: aaaa"));
  EXPECT_EQ(std::filesystem::file_size(out), response.size());
  EXPECT_EQ(Bytes(), static_cast<int>(response.size()));

  // A HEAD answer that long is cut off where no header can reach.
  server.Enqueue(ServerReply::Raw(response));
  received = 0;
  const std::string head = HeadAt(server.Url("/"), HttpProfile::PageFetch);
  EXPECT_GE(head.size(), kMaxHeadText);
  EXPECT_LT(head.size(), kMaxHeadText + kHttpChunkSize);
  EXPECT_EQ(Bytes(), static_cast<int>(head.size()));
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

  // Without a stop, a HEAD ends at its limit; the endless GET body goes to
  // the file until the stop.
  stop_requested = false;
  options.chunk_pause_ms = 0;
  server.Enqueue(endless);
  EXPECT_FALSE(IsHttpFailure(HeadAt(server.Url("/"))));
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

}  // namespace
}  // namespace tl::test
