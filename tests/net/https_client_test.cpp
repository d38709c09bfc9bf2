// The client over TLS and over IPv6 against the loopback servers: the same
// answers as over plain HTTP, certificate and handshake failures, session
// resumption, and CONNECT tunnels through the forwarding proxy.
#include <gtest/gtest.h>

#include <thread>

#include "net/http_client.h"
#include "net/http_fixture.h"
#include "net/tls_transport.h"
#include "support/forward_proxy.h"

namespace tl::test {
namespace {

// The body is 5022 bytes: 9 of opening tags, 5000 of filler and 13 of closing tags with the line
// end. The tunnel test below counts on this sum.
const std::string kResponse =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nLast-Modified: Mon, 02 Jun 1997\r\n\r\n"
    "<html><p>" +
    std::string(5000, 's') + "</p></html>\r\n";

class HttpsClientTest : public HttpClientTest {
 protected:
  // This server stands beside the inherited plain one, so a test can put the same request to both
  // and compare. The first option chooses IPv6 when true.
  HttpTestServer secure{ServerOptions{false, TlsMode::kGood}};
};

TEST_F(HttpsClientTest, SameAnswerAndBytesAsPlainHttp) {
  server.Enqueue(ServerReply::Raw(kResponse));
  const std::string plain_result = Get(server.Url("/page.htm"));
  const std::string plain_body = Body();
  // A copy is needed because the next request overwrites last.
  const FetchResult plain = last;

  secure.Enqueue(ServerReply::Raw(kResponse));
  // Zeroed so that the count checked below covers the TLS request alone. It must equal the size of
  // the response as sent, without any TLS overhead.
  received = 0;
  EXPECT_EQ(Get(secure.Url("/page.htm")), plain_result);
  EXPECT_EQ(last.outcome, FetchOutcome::kSuccess);
  EXPECT_EQ(Body(), plain_body);
  EXPECT_EQ(last.bytes, plain.bytes);
  EXPECT_EQ(Bytes(), static_cast<int>(kResponse.size()));
  // The request is the same apart from the port in the Host line.
  EXPECT_EQ(secure.LastRequest().RequestLine(), "GET /page.htm HTTP/1.0");
  EXPECT_EQ(secure.LastRequest().Header("Host"), "127.0.0.1:" + std::to_string(secure.port()));
  // Equal line counts show that TLS neither adds nor drops a header line.
  EXPECT_EQ(secure.LastRequest().Lines().size(), server.LastRequest().Lines().size());

  secure.Enqueue(ServerReply::Raw("HTTP/1.0 404 Not Found\r\n\r\n"));
  EXPECT_EQ(HeadAt(secure.Url("/gone.htm")), "*** Error - HTTP/1.0 404 Not Found");
  EXPECT_TRUE(last.not_found);
}

TEST_F(HttpsClientTest, FailedHandshakesNameTheReason) {
  struct Case {
    const char* name;
    TlsMode mode;
    bool by_name;        // request "localhost" rather than 127.0.0.1
    const char* reason;  // what follows the fixed text
  };
  // The wrong-host certificate appears twice because the library words the mismatch differently
  // for a name and for an address. The reasons are matched in full, so a library that changes its
  // wording will fail here.
  const Case cases[] = {
      {"unknown authority", TlsMode::kUnknownAuthority, false,
       "certificate verify failed: unable to get local issuer certificate"},
      {"wrong host name", TlsMode::kWrongHost, true,
       "certificate verify failed: hostname mismatch"},
      {"wrong address", TlsMode::kWrongHost, false,
       "certificate verify failed: IP address mismatch"},
      {"expired", TlsMode::kExpired, false, "certificate verify failed: certificate has expired"},
      // The server cannot go up to TLS 1.2 and the client does not come down.
      {"TLS 1.0 only", TlsMode::kTls10Only, false, "tlsv1 alert protocol version"},
      {"closes in the handshake", TlsMode::kCloseInHandshake, false,
       "the connection closed during the handshake"},
  };
  const std::string fixed(http_text::kSecureFailed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTestServer bad{ServerOptions{false, c.mode}};
    // A handler rather than a queued reply, since each case makes two requests. It would answer
    // with a good page, so a handshake that wrongly succeeded would show up as a success.
    bad.SetHandler([](const ReceivedRequest&) { return ServerReply::Raw(kResponse); });
    const std::string location = c.by_name ? bad.LocalhostUrl("/") : bad.Url("/");
    for (const bool get : {true, false}) {
      const std::string result = get ? Get(location) : HeadAt(location);
      EXPECT_EQ(result, fixed + c.reason);
      EXPECT_EQ(last.outcome, FetchOutcome::kFailure);
    }
    EXPECT_FALSE(BodyExists());
    // The handshake fails before any HTTP is sent, so the server has no request on record.
    EXPECT_TRUE(bad.Requests().empty());
  }
  // A peer that never answers the hello: the handshake has the receive time-out.
  server.Enqueue(ServerReply().WithoutReadingRequest().Hold());
  // Shortened so that the silent peer costs the test a fraction of a second.
  options.receive_timeout_ms = 300;
  EXPECT_EQ(Get("https://127.0.0.1:" + std::to_string(server.port()) + "/"),
            fixed + "no answer within the time-out");
}

TEST_F(HttpsClientTest, CutBodyAndStopBehaveAsOverPlainHttp) {
  // Cut without a close notification: what came is kept, as over HTTP.
  ServerReply cut;
  // The pause gives the client time to read the 4000 bytes, because a reset can discard data that
  // is still waiting in the receiver's buffer.
  cut.Send("HTTP/1.0 200 OK\r\n\r\n" + std::string(4000, 'c'))
      .Pause(std::chrono::milliseconds(200))
      .Reset();
  secure.Enqueue(cut);
  EXPECT_EQ(Get(secure.Url("/cut")), "HTTP/1.0 200 OK");
  EXPECT_EQ(Body(), std::string(4000, 'c'));

  ServerReply endless;
  endless.Send("HTTP/1.0 200 OK\r\n\r\n").Endless(std::string(1000, 'e'));
  secure.Enqueue(endless);
  // The request below blocks this thread, so the stop has to come from another one. It waits for
  // more than 100000 bytes, which puts the stop in the middle of the body.
  std::jthread stopper([this] {
    HttpTestServer::WaitUntil([this] { return received.load() > 100000; });
    stop_requested = true;
  });
  EXPECT_EQ(Get(secure.Url("/endless")), http_text::kInterrupted);
  EXPECT_EQ(last.outcome, FetchOutcome::kInterrupted);
  stopper.join();
  // An interrupted body stays in the file. The floor is half the stop threshold, so the test does
  // not depend on exactly how much had been written at that moment.
  EXPECT_GT(Body().size(), 50000u);
}

TEST_F(HttpsClientTest, TheSecondRequestResumesTheSession) {
  secure.SetHandler([](const ReceivedRequest&) { return ServerReply::Raw(kResponse); });
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(IsHttpFailure(Get(secure.Url("/r"))));
  EXPECT_EQ(secure.handshakes(), 3);
  // The first connection has no session to offer and makes a full handshake; the second and third
  // resume, giving 2 out of 3.
  EXPECT_EQ(secure.resumed(), 2);
  // Another server on another port is another host: no session of its own yet.
  HttpTestServer other{ServerOptions{false, TlsMode::kGood}};
  other.SetHandler([](const ReceivedRequest&) { return ServerReply::Raw(kResponse); });
  EXPECT_FALSE(IsHttpFailure(HeadAt(other.Url("/r"))));
  EXPECT_EQ(other.resumed(), 0);
  TlsContext::Shared().ForgetSessions();
  EXPECT_FALSE(IsHttpFailure(Get(secure.Url("/r"))));
  // With the store emptied, the fourth request makes a full handshake, so the count stays at 2.
  EXPECT_EQ(secure.resumed(), 2);
}

// Requests side by side to one host: every handshake but the first few can
// resume, and no kept session is used by two connections at once (the
// thread checker sees them handed over under the store's lock).
TEST_F(HttpsClientTest, RequestsSideBySideResumeEachOnItsOwnSession) {
  // Starting from an empty store makes the threads compete for sessions from the first request on.
  TlsContext::Shared().ForgetSessions();
  secure.SetHandler([](const ReceivedRequest&) { return ServerReply::Raw(kResponse); });
  constexpr int kThreads = 6, kEach = 5;
  std::atomic<int> failures{0};
  {
    // The vector lives in its own block so that the threads are joined at its end, before failures
    // and the server's counts are read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // Each thread has its own control and output file, because the fixture's Get works on
        // state that the threads would otherwise share. The options are shared but just read.
        FetchControl own;
        const std::string file = (sandbox / ("side" + std::to_string(t) + ".htm")).string();
        for (int i = 0; i < kEach; ++i)
          if (IsHttpFailure(
                  GetToFile(secure.Url("/r"), file, "text/*", own, HttpProfile::Worker, options)
                      .text))
            ++failures;
      });
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(secure.handshakes(), kThreads * kEach);
  // There are 30 handshakes, so more than 15 must resume. The exact number depends on timing: up
  // to six threads may start before any session has been kept.
  EXPECT_GT(secure.resumed(), kThreads * kEach / 2);
}

TEST_F(HttpsClientTest, Ipv6LiteralsPlainAndSecure) {
  HttpTestServer plain6{ServerOptions{true, TlsMode::kNone}};
  HttpTestServer secure6{ServerOptions{true, TlsMode::kGood}};
  for (HttpTestServer* six : {&plain6, &secure6}) {
    six->Enqueue(ServerReply::Raw(kResponse));
    const std::string location = six->Url("/six.htm");
    ASSERT_TRUE(location.find("[::1]:") != std::string::npos) << location;
    // The expected text is the header block up to, but without, the blank line that ends it.
    EXPECT_EQ(Get(location), kResponse.substr(0, kResponse.find("\r\n\r\n"))) << location;
    EXPECT_EQ(six->LastRequest().Header("Host"), "[::1]:" + std::to_string(six->port()));
  }
  // A name with both families: the address that answers is used.
  secure.Enqueue(ServerReply::Raw(kResponse));
  EXPECT_FALSE(IsHttpFailure(Get(secure.LocalhostUrl("/both.htm"))));
}

TEST(HttpConnectionTest, EachAddressIsTriedInTurn) {
  HttpTestServer v4;  // nothing listens on ::1 at its port
  HttpConnection connection(30000, 30000);
  std::vector<PeerAddress> addresses = connection.Resolve("[::1]", {});
  ASSERT_EQ(addresses.size(), 1u);
  for (const PeerAddress& a : connection.Resolve("127.0.0.1", {})) addresses.push_back(a);
  ASSERT_TRUE(connection.Connect(addresses, v4.port()));
  EXPECT_EQ(connection.address, "127.0.0.1");
  // With the IPv6 address alone there is nothing to fall back on, which shows that the success
  // above came from the second entry.
  EXPECT_FALSE(connection.Connect({addresses.front()}, v4.port()));
  // A login in front of the host is skipped when resolving, and an empty name gives an empty list
  // rather than an error.
  EXPECT_TRUE(connection.Resolve("user@[::1]", {}).front().address.ss_family == AF_INET6);
  EXPECT_TRUE(connection.Resolve("", {}).empty());
}

// The same two origin servers, now reached through a proxy: secure locations by a CONNECT tunnel,
// plain ones by ordinary forwarding.
class HttpsProxyTest : public HttpsClientTest {
 protected:
  HttpsProxyTest() { options.proxy = {"127.0.0.1", proxy.PortText()}; }
  ForwardProxy proxy;
};

TEST_F(HttpsProxyTest, TunnelCarriesTheOriginRequest) {
  control.credentials = {"me", "secret"};
  secure.Enqueue(ServerReply::Raw(kResponse));
  const std::string origin = "127.0.0.1:" + std::to_string(secure.port());
  EXPECT_FALSE(IsHttpFailure(Get(secure.Url("/a.htm#part"))));
  EXPECT_EQ(Body().size(), 5000u + 22u);
  // The proxy's last request is the CONNECT, as what follows inside the tunnel is encrypted and
  // passes through it unread.
  const ReceivedRequest connect = proxy.LastRequest();
  EXPECT_EQ(connect.RequestLine(), "CONNECT " + origin + " HTTP/1.0");
  // The item's login goes inside the tunnel only.
  EXPECT_FALSE(connect.Header("Authorization").has_value());
  EXPECT_FALSE(connect.Header("Proxy-Authorization").has_value());
  EXPECT_EQ(secure.LastRequest().RequestLine(), "GET /a.htm HTTP/1.0");
  EXPECT_EQ(secure.LastRequest().Header("Host"), origin);
  EXPECT_EQ(secure.LastRequest().Header("Authorization"), "Basic " + EncodeBase64("me:secret"));
  // The count takes in the proxy's own answer to CONNECT, 39 bytes, on top of the origin's
  // response.
  EXPECT_EQ(Bytes(),
            static_cast<int>(kResponse.size() +
                             std::string("HTTP/1.0 200 Connection established\r\n\r\n").size()));
  // Plain locations through the same proxy stay as they were.
  server.Enqueue(ServerReply::Page("plain"));
  EXPECT_FALSE(IsHttpFailure(Get(server.Url("/p.htm"))));
  EXPECT_EQ(proxy.LastRequest().Target(), server.Url("/p.htm"));
}

TEST_F(HttpsProxyTest, ProxyLoginAndRefusals) {
  secure.SetHandler([](const ReceivedRequest&) { return ServerReply::Raw(kResponse); });
  proxy.RequireLogin("proxy user:pw");
  // The proxy's refusal is reported like an origin's error status, with four stars for GET and
  // three for HEAD.
  EXPECT_EQ(Get(secure.Url("/")), "**** Error - HTTP/1.0 407 Proxy Authentication Required");
  EXPECT_EQ(HeadAt(secure.Url("/")), "*** Error - HTTP/1.0 407 Proxy Authentication Required");

  // The proxy login is written in front of the server name, up to the @. The space in the user
  // name must survive into the encoded header.
  options.proxy.proxy_server = "proxy user:pw@127.0.0.1";
  EXPECT_FALSE(IsHttpFailure(Get(secure.Url("/"))));
  EXPECT_EQ(proxy.LastRequest().Header("Proxy-Authorization"),
            "Basic " + EncodeBase64("proxy user:pw"));

  // The successful GET above left a body file. It is removed so that the last check shows that the
  // refused requests made none.
  std::filesystem::remove(out);
  ForwardProxy refusing;
  refusing.RefuseTunnels();
  options.proxy = {"127.0.0.1", refusing.PortText()};
  EXPECT_EQ(Get(secure.Url("/")), "**** Error - HTTP/1.0 403 Forbidden");
  EXPECT_EQ(last.outcome, FetchOutcome::kPermanentFailure);
  EXPECT_EQ(HeadAt(secure.Url("/")), "*** Error - HTTP/1.0 403 Forbidden");
  EXPECT_FALSE(BodyExists());
}

}  // namespace
}  // namespace tl::test
