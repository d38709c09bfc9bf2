// Head and GetToFile against the loopback server: the request bytes, the
// status rules in both forms, the stop checks, byte counting and the file.
#include "net/http_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "net/http_fixture.h"
#include "settings/app_values.h"

namespace tl::test {
namespace {

using std::chrono::milliseconds;

// The client sends the port along with the host, so the expected Host value needs it too.
std::string HostOf(const HttpTestServer& server) {
  return "127.0.0.1:" + std::to_string(server.port());
}

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, which makes bind pick a free one; getsockname then reads back which it
  // was. The socket never listens and is closed, so a connection to that port is refused as long
  // as no other process takes it.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  close(s);
  return ntohs(a.sin_port);
}

// The returned text is the header without the blank line that ends it, the file gets only what
// follows, and the byte count covers both.
TEST_F(HttpClientTest, GetSendsTheRequestLinesInOrderAndWritesTheBody) {
  const std::string response =
      "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nLast-Modified: Mon, 02 Jun 1997\r\n\r\n"
      "<html>page</html>";
  server.Enqueue(ServerReply::Raw(response));
  EXPECT_EQ(Get(server.Url("/index.html")),
            "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nLast-Modified: Mon, 02 Jun 1997");
  EXPECT_EQ(server.LastRequest().raw, "GET /index.html HTTP/1.0\r\nHost: " + HostOf(server) +
                                          "\r\nAccept: text/*\r\n"
                                          "User-Agent: Marrowvane t.3.1\r\n\r\n");
  EXPECT_EQ(Body(), "<html>page</html>");
  EXPECT_EQ(Bytes(), static_cast<int>(response.size()));
}

TEST_F(HttpClientTest, HeadReturnsTheWholeTextAndCountsIt) {
  const std::string response = "HTTP/1.0 200 OK\r\nLast-Modified: x\r\n\r\n";
  server.Enqueue(ServerReply::Raw(response));
  server.Enqueue(ServerReply::Raw(response));
  // Starting at 10 shows that the request adds to the counter instead of setting it: the reply has
  // 37 bytes, so the count becomes 47.
  received = 10;
  EXPECT_EQ(HeadAt(server.Url("/a.htm")), response);
  EXPECT_EQ(server.LastRequest().RequestLine(), "HEAD /a.htm HTTP/1.0");
  EXPECT_EQ(Bytes(), 10 + static_cast<int>(response.size()));
  EXPECT_EQ(HeadAt(server.Url("/a.htm"), HttpProfile::PageFetch), response);
  EXPECT_FALSE(BodyExists());
}

// A location without a path asks for "/", the scheme may be left out, and a fragment is not sent.
// Everything up to the last "@" is dropped from the host, so "a@b@localhost" connects to
// localhost.
TEST_F(HttpClientTest, LocationFormsDecideTargetAndHostLine) {
  const std::string port = std::to_string(server.port());
  const std::pair<std::string, std::string> cases[] = {
      {"http://127.0.0.1:" + port, "/"},
      {"127.0.0.1:" + port + "/no/scheme.htm", "/no/scheme.htm"},
      {"http://127.0.0.1:" + port + "/page.htm#section", "/page.htm"},
      {"http://someone@127.0.0.1:" + port + "/user.htm", "/user.htm"},
      {"http://a@b@localhost:" + port + "/two-at.htm", "/two-at.htm"},
  };
  for (const auto& [location, target] : cases) {
    server.Enqueue(ServerReply::Page("x"));
    EXPECT_EQ(Get(location), "HTTP/1.0 200 OK\r\nContent-Type: text/html") << location;
    EXPECT_EQ(server.LastRequest().Target(), target) << location;
    // The Host line repeats the host as it was written in the location, not the address it
    // resolves to.
    const std::string host =
        location.find("localhost") != std::string::npos ? "localhost:" + port : HostOf(server);
    EXPECT_EQ(server.LastRequest().Header("Host"), host) << location;
  }
}

TEST_F(HttpClientTest, CredentialsGoOutAsOneBase64Line) {
  // With the colon, these make 351 bytes and so 468 Base64 characters. An encoder that wraps its
  // output would break the header into several lines, which the line count below would catch.
  const std::string long_user(200, 'u');
  const std::string long_password(150, 'p');
  // A user name or a password alone is enough for the header to be sent; the colon stays in either
  // case.
  const std::pair<std::string, std::string> logins[] = {
      {"me", ""}, {"", "secret"}, {"Aladdin", "open sesame"}, {long_user, long_password}};
  for (const auto& [user, password] : logins) {
    control.credentials = {user, password};
    server.Enqueue(ServerReply::Page("x"));
    Get(server.Url("/"));
    const ReceivedRequest request = server.LastRequest();
    EXPECT_EQ(request.Header("Authorization"), "Basic " + EncodeBase64(user + ":" + password));
    const std::vector<std::string> lines = request.Lines();
    // Host, Authorization, Accept and User-Agent; an assertion, since the lines are indexed next.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 5), "Host:");
    EXPECT_EQ(lines[1].substr(0, 21), "Authorization: Basic ");
    EXPECT_EQ(lines[2], "Accept: text/*");
  }
}

// A location that cannot be parsed gives a GET the permanent text and a HEAD the plain one. A
// location with only a user part gives both the plain text.
TEST_F(HttpClientTest, InvalidLocationsAndUnreachablePeers) {
  const std::string invalid(http_text::kInvalidUrl);
  const std::string invalid_get(http_text::kInvalidUrlPermanent);
  EXPECT_EQ(Get("http:///page.htm"), invalid_get);
  EXPECT_EQ(HeadAt("http:///page.htm"), invalid);
  EXPECT_EQ(Get(""), invalid_get);
  // Only "user@" before the host: nothing is left to resolve.
  EXPECT_EQ(Get("http://user@/p"), invalid);
  EXPECT_EQ(HeadAt("http://user@/p"), invalid);
  // Control bytes could split the request into lines of the sender's choice.
  EXPECT_EQ(Get(server.Url("/a\r\nX-Injected: 1")), invalid_get);
  EXPECT_EQ(HeadAt(server.Url("/a\rb")), invalid);
  // The bad locations must be refused before any connection is made, so nothing of them reaches
  // the server.
  EXPECT_EQ(server.connections(), 0);

  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
  EXPECT_EQ(Get(closed), http_text::kCouldNotRetrieve);
  EXPECT_EQ(HeadAt(closed, HttpProfile::PageFetch), http_text::kCouldNotRetrieve);
  // A port of 0 or above 65535 counts as a failure to connect, not as an invalid location.
  EXPECT_EQ(Get("http://127.0.0.1:0/"), http_text::kCouldNotRetrieve);
  EXPECT_EQ(Get("http://127.0.0.1:70000/"), http_text::kCouldNotRetrieve);
  EXPECT_FALSE(BodyExists());
}

struct GetCase {
  const char* name;
  std::string response;
  HttpProfile profile;
  std::string result;  // "@" stands for the whole response
  std::string body;    // "@": the whole response; "-": no file
  // 0 means the result must have not_found set.
  int page_found = 1;
};

// The two forms read the same status differently. A 404 sets not_found for the worker but not for
// the page fetch, and a 401 does the reverse. The worker refuses both redirects, while the page
// fetch lets a 301 through with its body and turns a 302 into a reference if its location is
// absolute.
TEST_F(HttpClientTest, GetResponsesInBothForms) {
  using enum HttpProfile;
  // Longer than one 2048-byte chunk, so the end of the header has to be looked for across several
  // receives.
  const std::string big_header = "HTTP/1.0 200 OK\r\nX-Filler: " + std::string(3000, 'f');
  const std::string relative = "HTTP/1.0 302 Found\r\nLocation: /elsewhere.htm";
  // Text without a status line at the very start is saved whole with an empty result. A header
  // that is never closed comes back whole as both result and body. The first blank line ends the
  // header, even in LF form, so a later CRLF pair belongs to the body. The image type is refused
  // in the row with status 200, but passes in the row with the long code.
  const GetCase cases[] = {
      {"no status line", "<html>just a page</html>", Worker, "", "@"},
      {"HTTP/ later", "<p>HTTP/1.0 404 x</p>\r\n\r\n", Worker, "", "@"},
      {"unclosed header", big_header + "\r\nA: b\r\n", PageFetch, "@", "@"},
      {"LF header", "HTTP/1.0 200 OK\nServer: s\n\nbody\r\n\r\n", Worker,
       "HTTP/1.0 200 OK\nServer: s", "body\r\n\r\n"},
      {"no reason phrase", "HTTP/1.0 404", Worker, "HTTP/1.0 404", "HTTP/1.0 404"},
      {"no reason, lines", "HTTP/1.0 404\r\nServer: s\r\n\r\nx", Worker,
       "**** Error - HTTP/1.0 404", "-", 0},
      {"long code", "HTTP/1.0 12345678901234567890 Odd\r\nContent-Type: image/gif\r\n\r\nx", Worker,
       "HTTP/1.0 12345678901234567890 Odd\r\nContent-Type: image/gif", "x"},
      {"404 worker", "HTTP/1.0 404 Not Found\r\n\r\ngone", Worker,
       "**** Error - HTTP/1.0 404 Not Found", "-", 0},
      {"404 fetch", "HTTP/1.0 404 Not Found\r\n\r\ngone", PageFetch,
       "**** Error - HTTP/1.0 404 Not Found", "-"},
      {"401 worker", "HTTP/1.0 401 Unauthorized\r\n\r\n", Worker,
       "*** UserID and Password required for this Channel - HTTP/1.0 401 Unauthorized", "-"},
      {"401 fetch", "HTTP/1.0 401 Unauthorized\r\n\r\n", PageFetch,
       "*** UserID and Password required for this Channel - HTTP/1.0 401 Unauthorized", "-", 0},
      {"500", "HTTP/1.0 500 Server Error\nX: y\n\n", Worker,
       "**** Error - HTTP/1.0 500 Server Error", "-"},
      {"301 worker", "HTTP/1.0 301 Moved\r\nLocation: https://b/\r\n\r\n", Worker,
       "*** Error - Channel has been moved. New location: https://b/", "-"},
      {"302 worker", "HTTP/1.0 302 Found\r\nLocation: http://b/\r\n\r\n", Worker,
       "*** Error - Channel has been moved. New location: http://b/", "-"},
      {"302 worker, relative", relative + "\r\n\r\n", Worker, "*** Error - Channel has been moved.",
       "-"},
      {"301 fetch", "HTTP/1.0 301 Moved\r\nLocation: http://b/\r\n\r\nmoved", PageFetch,
       "HTTP/1.0 301 Moved\r\nLocation: http://b/", "moved"},
      {"302 fetch", "HTTP/1.0 302 Found\r\nLocation: http://b/new.htm\r\n\r\n", PageFetch,
       "*** Reference - http://b/new.htm", "-"},
      {"302 relative", relative + "\r\n\r\n", PageFetch, "**** Error - " + relative, "-"},
      {"image", "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\nGIF89a", Worker,
       "**** Error - content-type: image/gif is not supported", "-"},
      {"plain", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\ntext", PageFetch,
       "HTTP/1.0 200 OK\r\nContent-Type: text/plain", "text"},
  };
  for (const GetCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left by the previous row would make a row that expects none fail, and the counter
    // adds up across requests.
    std::filesystem::remove(out);
    received = 0;
    server.Enqueue(ServerReply::Raw(c.response));
    EXPECT_EQ(Get(server.Url("/p.htm"), c.profile), c.result == "@" ? c.response : c.result);
    if (c.body == "-") {
      EXPECT_FALSE(BodyExists());
    } else {
      EXPECT_EQ(Body(), c.body == "@" ? c.response : c.body);
    }
    EXPECT_EQ(last.not_found, c.page_found == 0);
    // Refused replies count in full as well: the 404 rows include the bytes of "gone" although no
    // file is written.
    EXPECT_EQ(Bytes(), static_cast<int>(c.response.size()));
    EXPECT_EQ(last.bytes, static_cast<std::int64_t>(c.response.size()));
  }
}

// HEAD uses its own texts: three stars instead of four before a 404, and no status line or new
// location after the 401 and moved messages. The not_found rule is the same as for GET, and the
// page fetch gets the whole 302 reply back.
TEST_F(HttpClientTest, HeadStatusTextsInBothForms) {
  using enum HttpProfile;
  struct Case {
    std::string response;
    HttpProfile profile;
    std::string result;
    int page_found;
  };
  const Case cases[] = {
      {"HTTP/1.0 404 Not Found\r\nServer: s\r\n\r\n", Worker, "*** Error - HTTP/1.0 404 Not Found",
       0},
      {"HTTP/1.0 404 Not Found\r\n\r\n", PageFetch, "*** Error - HTTP/1.0 404 Not Found", 1},
      {"HTTP/1.0 401 Unauthorized\r\n\r\n", Worker,
       "*** UserID and Password required for this Channel", 1},
      {"HTTP/1.0 401 Unauthorized\r\n\r\n", PageFetch,
       "*** UserID and Password required for this Channel", 0},
      {"HTTP/1.0 301 Moved\r\n\r\n", Worker, "*** Error - Channel has been moved.", 1},
      {"HTTP/1.0 302 Found\r\nLocation: http://b/\r\n\r\n", PageFetch,
       "HTTP/1.0 302 Found\r\nLocation: http://b/\r\n\r\n", 1},
      {"HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\n", Worker,
       "**** Error - content-type: image/gif is not supported", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.response);
    received = 0;
    server.Enqueue(ServerReply::Raw(c.response));
    EXPECT_EQ(HeadAt(server.Url("/h"), c.profile), c.result);
    EXPECT_EQ(last.not_found, c.page_found == 0);
    EXPECT_EQ(Bytes(), static_cast<int>(c.response.size()));
  }
}

// A connection that ends without data and one that is reset give the same text, and neither leaves
// a file or changes the count.
TEST_F(HttpClientTest, NothingReceivedIsAConnectionFailure) {
  server.Enqueue(ServerReply());
  EXPECT_EQ(Get(server.Url("/")), http_text::kCouldNotRetrieve);
  server.Enqueue(ServerReply().Reset());
  EXPECT_EQ(HeadAt(server.Url("/")), http_text::kCouldNotRetrieve);
  EXPECT_FALSE(BodyExists());
  EXPECT_EQ(Bytes(), 0);
}

TEST_F(HttpClientTest, OutputFileFailures) {
  server.Enqueue(ServerReply::Page("x"));
  // The directory does not exist, so opening the file fails. The second request uses /dev/full, a
  // Linux device that can be opened but refuses writes with a "no space" error, which reaches the
  // save message instead.
  const std::string missing = (sandbox / "no" / "such" / "dir.htm").string();
  EXPECT_EQ(
      GetToFile(server.Url("/"), missing, "text/*", control, HttpProfile::Worker, options).text,
      "*** Error - Unable to Create: " + missing);
  server.Enqueue(ServerReply::Page("x"));
  EXPECT_EQ(
      GetToFile(server.Url("/"), "/dev/full", "text/*", control, HttpProfile::Worker, options).text,
      "*** Error - Unable to Save: /dev/full");
}

TEST_F(HttpClientTest, StopChecksFollowTheForm) {
  stop_requested = true;
  // Worker: before connecting, for both requests.
  EXPECT_EQ(HeadAt(server.Url("/")), http_text::kInterrupted);
  EXPECT_EQ(Get(server.Url("/")), http_text::kInterrupted);
  EXPECT_EQ(server.connections(), 0);
  // Page fetch: a HEAD has no stop check; a GET stops once connected.
  server.Enqueue(ServerReply::Raw("HTTP/1.0 200 OK\r\n\r\n"));
  EXPECT_EQ(HeadAt(server.Url("/"), HttpProfile::PageFetch), "HTTP/1.0 200 OK\r\n\r\n");
  server.Enqueue(ServerReply::Page("x"));
  EXPECT_EQ(Get(server.Url("/"), HttpProfile::PageFetch), http_text::kInterrupted);
  // The stopped GET can return before the server has accepted its connection, so the count is
  // waited for. The two are the page-fetch HEAD and GET; the worker requests added none.
  EXPECT_TRUE(HttpTestServer::WaitUntil([&] { return server.connections() == 2; }));
  EXPECT_FALSE(BodyExists());
}

TEST_F(HttpClientTest, StopDuringTheBodyEndsTheCallAndKeepsThePartialFile) {
  for (HttpProfile profile : {HttpProfile::Worker, HttpProfile::PageFetch}) {
    SCOPED_TRACE(static_cast<int>(profile));
    // Both must be reset before the thread starts, or the count from the previous pass would
    // trigger the stop at once.
    stop_requested = false;
    received = 0;
    ServerReply reply;
    reply.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n")
        .Endless(std::string(1000, 'b'));
    server.Enqueue(reply);
    // The reply never ends by itself, so the stop has to end the call. Waiting for 100000 received
    // bytes makes sure the transfer is well into the body.
    std::jthread stopper([this] {
      HttpTestServer::WaitUntil([this] { return received.load() > 100000; });
      stop_requested = true;
    });
    EXPECT_EQ(Get(server.Url("/endless"), profile), http_text::kInterrupted);
    // Joined before the next pass clears stop_requested, so that a late write cannot stop the
    // following request.
    stopper.join();
    const std::string body = Body();
    // The bound is half the trigger, which leaves room for received bytes that were not written.
    // The check after it shows that no header text got into the file.
    EXPECT_GT(body.size(), 50000u);
    EXPECT_EQ(body.find_first_not_of('b'), std::string::npos);
  }
}

TEST_F(HttpClientTest, WorkerPausesAfterEachChunkByTheSettingReadPerRequest) {
  // Sent at once, so it arrives in four full chunks: pauses after the
  // first, third and fourth (the second ends the header phase).
  const std::string body(3 * 2048, 'b');
  const auto timed = [&](HttpProfile profile) {
    server.Enqueue(ServerReply::Raw("HTTP/1.0 200 OK\r\n\r\n" + body));
    // The time also includes connecting and sending, which can only lengthen it, so the lower
    // bound of 450 ms below holds whenever the three pauses happen.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get(server.Url("/"), profile), "HTTP/1.0 200 OK");
    EXPECT_EQ(Body(), body);
    return std::chrono::steady_clock::now() - start;
  };
  // Changed between calls on the same options object, so a value remembered from an earlier
  // request would show in the timing.
  options.chunk_pause_ms = 150;
  EXPECT_GE(timed(HttpProfile::Worker), milliseconds(3 * 150));
  EXPECT_LT(timed(HttpProfile::PageFetch), milliseconds(3 * 150));
  options.chunk_pause_ms = 0;
  EXPECT_LT(timed(HttpProfile::Worker), milliseconds(3 * 150));
}

TEST_F(HttpClientTest, BodyIsReceivedInLargeBlocksUnlessAPauseFollowsEachChunk) {
  // Sent at once and then held open a moment, so the body waits in the
  // socket when the header phase ends.
  const std::string body(300 * 1024, 'b');
  std::vector<long> sizes;
  // The callback is told the size of each receive, which shows the block size the client used.
  control.received = [&](long count) { sizes.push_back(count); };
  const auto receive = [&](HttpProfile profile, int pause_ms) {
    sizes.clear();
    options.chunk_pause_ms = pause_ms;
    ServerReply reply;
    reply.Send("HTTP/1.0 200 OK\r\n\r\n" + body).Pause(milliseconds(200));
    server.Enqueue(reply);
    EXPECT_EQ(Get(server.Url("/"), profile), "HTTP/1.0 200 OK");
    EXPECT_EQ(Body(), body);
    long total = 0;
    for (long n : sizes) total += n;
    // The 19 bytes are the status line and the blank line after it.
    EXPECT_EQ(total, static_cast<long>(body.size() + 19));  // every byte counted
    return *std::max_element(sizes.begin(), sizes.end());
  };
  for (HttpProfile profile : {HttpProfile::Worker, HttpProfile::PageFetch}) {
    const long largest = receive(profile, 0);
    // More than 2048 in one receive shows that the client left the small chunks behind once the
    // header was done; 64 KB is the upper limit.
    EXPECT_GT(largest, 2048);
    EXPECT_LE(largest, 64 * 1024);
  }
  // Even a pause of 1 ms keeps the worker at small chunks, because the pause is meant to follow
  // each of them.
  EXPECT_LE(receive(HttpProfile::Worker, 1), 2048);
  // The page-fetch form never pauses, so the setting does not hold it back.
  EXPECT_GT(receive(HttpProfile::PageFetch, 1), 2048);
}

// Settings are converted on the way: 45 seconds become 45000 ms and a page size of 2 becomes 2 *
// 1048576 bytes. Later values reach the source through Set with newly built options.
TEST(HttpSettings, SourceHandsOutTheCurrentValues) {
  AppValues app;
  app.chunk_pause_ms = 250;
  app.settings.proxy = {"proxy.test", "8080"};
  app.settings.monitor.transfer_time_limit = 45;
  app.settings.monitor.max_page_size = 2;
  HttpSettingsSource source(HttpOptionsFrom(app));
  EXPECT_EQ(source.Get().chunk_pause_ms, 250);
  EXPECT_EQ(source.Get().transfer_time_limit_ms, 45000);
  EXPECT_EQ(source.Get().max_page_bytes, 2 << 20);
  EXPECT_EQ(source.Get().proxy.proxy_server, "proxy.test");
  EXPECT_EQ(source.Get().receive_timeout_ms, 30000);
  EXPECT_EQ(source.Get().send_timeout_ms, 30000);
  app.chunk_pause_ms = 0;
  app.settings.proxy = {};
  source.Set(HttpOptionsFrom(app));
  EXPECT_EQ(source.Get().chunk_pause_ms, 0);
  EXPECT_TRUE(source.Get().proxy.proxy_port.empty());
  // Options built without any settings have no pause, a time limit of five minutes and a page
  // limit of 64 MB.
  EXPECT_EQ(HttpOptions{}.chunk_pause_ms, 0);
  EXPECT_EQ(HttpOptions{}.transfer_time_limit_ms, 300000);
  EXPECT_EQ(HttpOptions{}.max_page_bytes, 64 << 20);
}

}  // namespace
}  // namespace tl::test
