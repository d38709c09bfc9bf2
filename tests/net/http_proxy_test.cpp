// Requests through a proxy: the location goes out as typed, the Host line
// names the location's host, the Accept value follows the form, and the
// moved check is not made.
#include <gtest/gtest.h>

#include "net/http_client.h"
#include "net/http_fixture.h"
#include "support/forward_proxy.h"

namespace tl::test {
namespace {

// Every test here starts with the client pointed at the forwarding proxy, while the inherited
// server plays the origin behind it. A test that wants another route sets options.proxy again
// before its request.
class HttpProxyTest : public HttpClientTest {
 protected:
  // The proxy member is built before the constructor body runs, so its port is already known here.
  HttpProxyTest() { options.proxy = {"127.0.0.1", proxy.PortText()}; }

  std::string OriginHost() const { return "127.0.0.1:" + std::to_string(server.port()); }

  ForwardProxy proxy;
};

TEST_F(HttpProxyTest, LocationIsSentAsTypedAndForwarded) {
  server.Enqueue(ServerReply::Page("<p>through</p>"));
  const std::string location = server.Url("/a.htm#part");
  EXPECT_EQ(Get(location), "HTTP/1.0 200 OK\r\nContent-Type: text/html");
  EXPECT_EQ(Body(), "<p>through</p>");
  // The whole request is compared, so an added, missing or reordered header line fails the test.
  // The proxy gets the full location with its fragment.
  EXPECT_EQ(proxy.LastRequest().raw, "GET " + location + " HTTP/1.0\r\nHost: " + OriginHost() +
                                         "\r\nAccept: text/*\r\n"
                                         "User-Agent: Marrowvane t.3.1\r\n\r\n");
  // The origin sees just the path: the scheme, host and #part are gone by the time the proxy has
  // passed the request on.
  EXPECT_EQ(server.LastRequest().RequestLine(), "GET /a.htm HTTP/1.0");
  EXPECT_EQ(server.LastRequest().Header("Host"), OriginHost());
}

TEST_F(HttpProxyTest, AcceptValueFollowsTheForm) {
  const struct {
    bool get;
    HttpProfile profile;
    const char* accept;
  } cases[] = {{true, HttpProfile::Worker, "text/*"},
               {false, HttpProfile::Worker, "text/*"},
               {true, HttpProfile::PageFetch, "application"},
               {false, HttpProfile::PageFetch, "application"}};
  for (const auto& c : cases) {
    server.Enqueue(ServerReply::Page("x"));
    const std::string result =
        c.get ? Get(server.Url("/p"), c.profile) : HeadAt(server.Url("/p"), c.profile);
    EXPECT_FALSE(IsHttpFailure(result)) << result;
    // Through the proxy the form alone decides: the page-fetch form sends "application" for GET
    // and HEAD alike.
    EXPECT_EQ(proxy.LastRequest().Header("Accept"), c.accept);
    EXPECT_EQ(proxy.LastRequest().Method(), c.get ? "GET" : "HEAD");
  }
  // Direct, the page-fetch form sends the caller's value.
  options.proxy = {};
  server.Enqueue(ServerReply::Page("x"));
  Get(server.Url("/p"), HttpProfile::PageFetch);
  EXPECT_EQ(server.LastRequest().Header("Accept"), "text/*");
}

TEST_F(HttpProxyTest, LocationWithoutHostStillGoesToTheProxy) {
  // The test server plays the proxy: it only records and answers.
  options.proxy = {"127.0.0.1", std::to_string(server.port())};
  server.Enqueue(ServerReply::Page("x"));
  EXPECT_EQ(Get("/only/a/path#f"), "HTTP/1.0 200 OK\r\nContent-Type: text/html");
  // The first 37 characters are the request line (29 with its line end) and the Host line (8),
  // which is empty because the location names no host.
  EXPECT_EQ(server.LastRequest().raw.substr(0, 37), "GET /only/a/path#f HTTP/1.0\r\nHost: \r\n");
}

TEST_F(HttpProxyTest, NoMovedCheckThroughAProxy) {
  server.Enqueue(ServerReply::Raw("HTTP/1.0 302 Found\r\nLocation: http://b.test/new.htm\r\n\r\n"));
  // A 302 with a full location becomes a reference, but the relative new.htm below is reported as
  // an error with its headers. A 301 is handed back as an ordinary answer, body included.
  EXPECT_EQ(Get(server.Url("/old.htm")), "*** Reference - http://b.test/new.htm");
  server.Enqueue(ServerReply::Raw("HTTP/1.0 302 Found\r\nLocation: new.htm\r\n\r\n"));
  EXPECT_EQ(Get(server.Url("/old.htm")), "**** Error - HTTP/1.0 302 Found\r\nLocation: new.htm");
  server.Enqueue(ServerReply::Raw("HTTP/1.0 301 Moved\r\nLocation: http://b.test/\r\n\r\nbye"));
  EXPECT_EQ(Get(server.Url("/old.htm")), "HTTP/1.0 301 Moved\r\nLocation: http://b.test/");
  EXPECT_EQ(Body(), "bye");
}

TEST_F(HttpProxyTest, HeadContentTypeCheckOnlyInTheWorkerForm) {
  const std::string gif = "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\n";
  server.Enqueue(ServerReply::Raw(gif));
  EXPECT_EQ(HeadAt(server.Url("/i.gif")), "**** Error - content-type: image/gif is not supported");
  server.Enqueue(ServerReply::Raw(gif));
  // The page-fetch form returns the header block unjudged, with its closing blank line still on.
  EXPECT_EQ(HeadAt(server.Url("/i.gif"), HttpProfile::PageFetch), gif);
}

TEST_F(HttpProxyTest, IncompleteProxySettings) {
  options.proxy = {"", proxy.PortText()};  // no server name to resolve
  EXPECT_EQ(Get(server.Url("/")), http_text::kInvalidUrl);
  options.proxy = {"127.0.0.1", ""};  // port 0
  EXPECT_EQ(Get(server.Url("/")), http_text::kCouldNotRetrieve);
  options.proxy = {"127.0.0.1", "x"};
  EXPECT_EQ(HeadAt(server.Url("/")), http_text::kCouldNotRetrieve);
  // None of the three settings led to a connection, so there was no fallback to the fixture's
  // proxy.
  EXPECT_EQ(proxy.server().connections(), 0);
}

}  // namespace
}  // namespace tl::test
