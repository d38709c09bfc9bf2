// The client's text functions: locations, Base64, the request text, the
// header readers and the status rules, without a socket.
#include "net/http_message.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(SplitLocation, Cases) {
  struct Case {
    std::string location;
    UrlParts parts;
  };
  const Case cases[] = {
      {"http://www.site.test/news/index.html",
       {"http://", "www.site.test", 80, "/news/index.html"}},
      {"www.site.test/a.htm", {"", "www.site.test", 80, "/a.htm"}},  // no "//"
      {"http://www.site.test", {"http://", "www.site.test", 80, "/"}},
      {"http://www.site.test:8080/x", {"http://", "www.site.test", 8080, "/x"}},
      {"http://h:8080", {"http://", "h", 8080, "/"}},
      {"http://h:/x", {"http://", "h", 0, "/x"}},
      {"http://h:12ab/x", {"http://", "h", 12, "/x"}},
      {"http://h:99999999999999999999/x", {"http://", "h", 2147483647, "/x"}},
      {"http://h/page.htm#part", {"http://", "h", 80, "/page.htm"}},
      {"http://h/a#b#c", {"http://", "h", 80, "/a"}},
      {"http://h#top", {"http://", "h#top", 80, "/"}},  // a fragment only counts in the path
      {"http://user@h/p", {"http://", "user@h", 80, "/p"}},
      {"ftp://h/p", {"ftp://", "h", 80, "/p"}},  // no scheme test
      {"http:///p", {"http://", "", 80, "/p"}},
      {"", {"", "", 80, "/"}},
      {"/only/a/path", {"", "", 80, "/only/a/path"}},
      {"https://www.site.test/a", {"https://", "www.site.test", 443, "/a"}},
      {"HTTPS://h:8443", {"HTTPS://", "h", 8443, "/"}},
      {"http://[::1]:8080/x", {"http://", "[::1]", 8080, "/x"}},
      {"https://[2001:db8::7]/", {"https://", "[2001:db8::7]", 443, "/"}},
      {"http://me@[::1]:81/", {"http://", "me@[::1]", 81, "/"}},
      {"http://[::1/", {"http://", "[", 0, "/"}},  // unclosed: the first colon
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLocation(c.location), c.parts) << c.location;
}

TEST(HostLine, UserInformationDroppedAndPortOnlyWhenNot80) {
  EXPECT_EQ(HostLineValue(SplitLocation("http://www.site.test/")), "www.site.test");
  EXPECT_EQ(HostLineValue(SplitLocation("http://www.site.test:80/")), "www.site.test");
  EXPECT_EQ(HostLineValue(SplitLocation("http://www.site.test:8080/")), "www.site.test:8080");
  EXPECT_EQ(HostLineValue(SplitLocation("https://www.site.test:443/")), "www.site.test");
  EXPECT_EQ(HostLineValue(SplitLocation("https://www.site.test:80/")), "www.site.test:80");
  EXPECT_EQ(HostLineValue(SplitLocation("http://u@[::1]:8080/")), "[::1]:8080");
  EXPECT_EQ(AddressName("u@[::1]"), "::1");
  EXPECT_EQ(AddressName("www.site.test"), "www.site.test");
  EXPECT_EQ(HostLineValue(SplitLocation("http://me@you@www.site.test/")), "www.site.test");
  EXPECT_EQ(ResolvableName("a@b@host"), "host");
  EXPECT_EQ(ResolvableName("host"), "host");
}

TEST(Base64, Rfc4648VectorsAndLongInputInOneLine) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
      {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [in, out] : vectors) EXPECT_EQ(EncodeBase64(in), out) << in;

  // Longer than the 255 characters the first version could take: whole, one line.
  const std::string long_text(1000, 'u');
  const std::string encoded = EncodeBase64(long_text);
  EXPECT_EQ(encoded.size(), (1000 + 2) / 3 * 4);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(encoded.substr(0, 8), "dXV1dXV1");
  EXPECT_EQ(encoded.substr(encoded.size() - 4), "dQ==");
}

TEST(BuildRequest, LinesInOrder) {
  EXPECT_EQ(BuildRequest("GET", "/index.html", "www.site.test", "", "", "text/*"),
            "GET /index.html HTTP/1.0\r\n"
            "Host: www.site.test\r\n"
            "Accept: text/*\r\n"
            "User-Agent: Marrowvane t.3.1\r\n"
            "\r\n");
  EXPECT_EQ(BuildRequest("HEAD", "/", "h:81", "Aladdin", "open sesame", "text/*"),
            "HEAD / HTTP/1.0\r\n"
            "Host: h:81\r\n"
            "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
            "Accept: text/*\r\n"
            "User-Agent: Marrowvane t.3.1\r\n"
            "\r\n");
  // A user ID with an empty password still sends the colon; a password alone too.
  EXPECT_NE(BuildRequest("GET", "/", "h", "me", "", "a").find("Basic bWU6\r\n"), std::string::npos);
  EXPECT_NE(BuildRequest("GET", "/", "h", "", "pw", "a").find("Basic OnB3\r\n"), std::string::npos);
}

TEST(SafeRequestText, ControlBytesRefused) {
  EXPECT_TRUE(IsSafeRequestText("http://h/a b?c=d&e#f"));
  EXPECT_TRUE(IsSafeRequestText("http://h/\xc3\xa9t\xc3\xa9"));
  for (const char* bad : {"/a\rX-Evil: 1", "/a\nb", "/a\tb", "/a\x7f"})
    EXPECT_FALSE(IsSafeRequestText(bad)) << bad;
  EXPECT_FALSE(IsSafeRequestText(std::string("/a\0b", 4)));
}

TEST(HeaderReaders, LastModifiedAndContentType) {
  const std::string header =
      "HTTP/1.0 200 OK\r\nlast-modified: Mon, 02 Jun 1997 10:00:00 GMT\r\n"
      "Content-type: text/HTML\r\nServer: x";
  EXPECT_EQ(LastModifiedLine(header), "LAST-MODIFIED: MON, 02 JUN 1997 10:00:00 GMT");
  EXPECT_EQ(ContentTypeLine(header), "CONTENT-TYPE: TEXT/HTML");

  EXPECT_EQ(LastModifiedLine("HTTP/1.0 200 OK\nLast-Modified: x\nDate: y"), "LAST-MODIFIED: X");
  EXPECT_EQ(LastModifiedLine("HTTP/1.0 200 OK\r\nLast-Modified: at the end"),
            "LAST-MODIFIED: AT THE END");
  // A CR anywhere after the name ends the line before an LF does.
  EXPECT_EQ(LastModifiedLine("Last-Modified: a\nDate: b\r\n"), "LAST-MODIFIED: A\nDATE: B");
  EXPECT_EQ(LastModifiedLine("HTTP/1.0 200 OK\r\nLast-Modified:x\r\n"), "");  // no space
  EXPECT_EQ(ContentTypeLine("HTTP/1.0 200 OK\r\n"), "");
}

TEST(HeaderReaders, ContentLength) {
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 1234\r\nServer: x", 1234},
      {"HTTP/1.0 200 OK\ncontent-length:77\n", 77},
      {"HTTP/1.0 200 OK\r\nCONTENT-LENGTH: \t 0 \r\n", 0},
      {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 9", 5},  // the first
      // Only a line of that name counts, and only a plain number.
      {"HTTP/1.0 200 OK\r\nX-Original-Content-Length: 5\r\n", std::nullopt},
      {"HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n", std::nullopt},
      {"HTTP/1.0 200 OK\r\nContent-Length: -3\r\n", std::nullopt},
      {"HTTP/1.0 200 OK\r\nContent-Length:\r\n", std::nullopt},
      {"HTTP/1.0 200 OK\r\nContent-Length: 1234567890123456789\r\n", std::nullopt},
      {"HTTP/1.0 200 OK\r\n", std::nullopt},
  };
  for (const auto& [header, length] : cases) EXPECT_EQ(ContentLength(header), length) << header;
}

TEST(BoundTexts, NameTheLimitAndAreRetried) {
  const std::pair<std::string, std::string> cases[] = {
      {TimeLimitText(300000),
       "*** Error - Transfer Took Longer than the Time Limit of 300 Seconds"},
      {TimeLimitText(1250), "*** Error - Transfer Took Longer than the Time Limit of 1.25 Seconds"},
      {TimeLimitText(5), "*** Error - Transfer Took Longer than the Time Limit of 0.005 Seconds"},
      {SizeLimitText(std::int64_t{64} << 20),
       "*** Error - Page is Larger than the Size Limit of 64 MB"},
      {SizeLimitText(1000), "*** Error - Page is Larger than the Size Limit of 1000 Bytes"},
      {ShortBodyText(3000, 100000), "*** Error - Page Ended after 3000 of its 100000 Bytes"},
      {std::string(http_text::kTimedOutMidway), std::string(http_text::kTimedOutMidway)},
      {std::string(http_text::kHeaderTooLong), std::string(http_text::kHeaderTooLong)},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(text, expected);
    EXPECT_EQ(ClassifyFetchText(text), FetchOutcome::kFailure) << text;
  }
}

TEST(HeaderReaders, LocationUrl) {
  const std::pair<std::string, std::string> cases[] = {
      {"HTTP/1.0 302 Found\r\nLocation: http://New.Site/Page.htm\r\nServer: x",
       "http://New.Site/Page.htm"},
      {"HTTP/1.0 302 Found\nlocation: HTTP://h/p\n", "HTTP://h/p"},
      {"HTTP/1.0 302 Found\r\nLocation: http://h/end", "http://h/end"},
      {"HTTP/1.0 302 Found\r\nLocation: /relative/page.htm\r\nX: http://elsewhere/", ""},
      {"HTTP/1.0 302 Found\r\nLocation: <http://h/p>\r\n", "http://h/p>"},
      {"HTTP/1.0 302 Found\r\n", ""},
      {"LOCATION: http", "http"},
  };
  for (const auto& [header, url] : cases) EXPECT_EQ(LocationUrl(header), url) << header;
}

TEST(StatusCode, FieldBetweenTheFirstTwoSpaces) {
  EXPECT_EQ(ReadStatusCode("HTTP/1.0 404 Not Found"), 404);
  EXPECT_EQ(ReadStatusCode("HTTP/1.0 200 "), 200);
  EXPECT_EQ(ReadStatusCode("HTTP/1.0 200"), std::nullopt);  // no reason phrase, no more lines
  EXPECT_EQ(ReadStatusCode("HTTP/1.0"), std::nullopt);
  // No reason phrase: the second space is in a later line; the code is still read.
  EXPECT_EQ(ReadStatusCode("HTTP/1.0 404\r\nContent-Type: text/html"), 404);
  EXPECT_EQ(ReadStatusCode("HTTP/1.0 abc OK"), 0);
  EXPECT_EQ(ReadStatusCode("HTTP/1.0 123456789012345 OK"), 123456789012345);
  // Longer than 15 characters: not a number.
  EXPECT_EQ(ReadStatusCode("HTTP/1.0 1234567890123456 OK"), std::nullopt);
  EXPECT_EQ(ReadStatusCode("HTTP/1.0 4040000000000000000000000000 Big"), std::nullopt);
}

TEST(SplitGetResponse, EarlierTerminatorEndsTheHeader) {
  SplitResponse s = SplitGetResponse("HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody\n\nmore");
  EXPECT_EQ(s.header, "HTTP/1.0 200 OK\r\nA: b");
  EXPECT_EQ(s.body, "body\n\nmore");
  s = SplitGetResponse("HTTP/1.0 200 OK\nA: b\n\nbody\r\n\r\nx");
  EXPECT_EQ(s.header, "HTTP/1.0 200 OK\nA: b");
  EXPECT_EQ(s.body, "body\r\n\r\nx");
  s = SplitGetResponse("HTTP/1.0 200 OK\r\nA: b\r\n");  // not closed: both are everything
  EXPECT_EQ(s.header, "HTTP/1.0 200 OK\r\nA: b\r\n");
  EXPECT_EQ(s.body, "HTTP/1.0 200 OK\r\nA: b\r\n");
  s = SplitGetResponse("<html>HTTP/1.0 200 OK\r\n\r\n");
  EXPECT_FALSE(s.has_status_line);
  EXPECT_EQ(s.header, "");
  EXPECT_EQ(s.body, "<html>HTTP/1.0 200 OK\r\n\r\n");
}

TEST(Tunnel, RequestAndAnswers) {
  EXPECT_EQ(BuildTunnelRequest("[::1]:8443", ""),
            "CONNECT [::1]:8443 HTTP/1.0\r\nHost: [::1]:8443\r\n"
            "User-Agent: Marrowvane t.3.1\r\n\r\n");
  EXPECT_EQ(BuildTunnelRequest("h:443", "me:pw"),
            "CONNECT h:443 HTTP/1.0\r\nHost: h:443\r\nProxy-Authorization: Basic bWU6cHc=\r\n"
            "User-Agent: Marrowvane t.3.1\r\n\r\n");
  const struct {
    std::string answer;
    std::optional<std::string> get, head;
  } cases[] = {
      {"HTTP/1.0 200 Connection established\r\n\r\n", std::nullopt, std::nullopt},
      {"HTTP/1.1 200\n\n", std::nullopt, std::nullopt},  // no reason phrase
      {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n",
       "**** Error - HTTP/1.1 407 Proxy Authentication Required",
       "*** Error - HTTP/1.1 407 Proxy Authentication Required"},
      {"HTTP/1.0 302 Found\r\nLocation: http://x/\r\n\r\n", "**** Error - HTTP/1.0 302 Found",
       "*** Error - HTTP/1.0 302 Found"},
      {"SSH-2.0-OpenSSH\r\n", "**** Error - SSH-2.0-OpenSSH", "*** Error - SSH-2.0-OpenSSH"},
      {"200 OK\r\n\r\n", "**** Error - 200 OK", "*** Error - 200 OK"},
      {"", std::string(http_text::kCouldNotRetrieve), std::string(http_text::kCouldNotRetrieve)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TunnelRefusal(c.answer, true), c.get) << c.answer;
    EXPECT_EQ(TunnelRefusal(c.answer, false), c.head) << c.answer;
  }
}

struct RuleCase {
  std::string header;
  StatusContext context;
  std::optional<std::string> result;
  bool not_found = false;
};

TEST(StatusRules, Table) {
  const StatusContext worker_get{true, HttpProfile::Worker, false};
  const StatusContext worker_head{false, HttpProfile::Worker, false};
  const StatusContext worker_get_proxy{true, HttpProfile::Worker, true};
  const StatusContext worker_head_proxy{false, HttpProfile::Worker, true};
  const StatusContext fetch_get{true, HttpProfile::PageFetch, false};
  const StatusContext fetch_head{false, HttpProfile::PageFetch, false};
  const StatusContext fetch_head_proxy{false, HttpProfile::PageFetch, true};
  const std::string moved = "HTTP/1.0 302 Found\r\nLocation: http://b/";
  const std::string moved_relative = "HTTP/1.0 302 Found\r\nLocation: /b";
  const std::string gone = "HTTP/1.0 301 Moved\r\nLocation: http://b/";
  const std::string gif = "HTTP/1.0 200 OK\r\nContent-Type: image/GIF";
  const RuleCase cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Type: text/html", worker_get, std::nullopt},
      {"HTTP/1.0 200 OK\r\nContent-Type: Text/Plain; charset=utf-8", worker_get, std::nullopt},
      {"HTTP/1.0 200 OK", worker_get, std::nullopt},  // no Content-Type is accepted
      {gif, worker_get, "**** Error - content-type: image/gif is not supported"},
      {gif, worker_head, "**** Error - content-type: image/gif is not supported"},
      {gif, worker_head_proxy, "**** Error - content-type: image/gif is not supported"},
      {gif, fetch_head, "**** Error - content-type: image/gif is not supported"},
      {gif, fetch_head_proxy, std::nullopt},
      {"HTTP/1.0 200\r\nContent-Type: image/gif", worker_get,
       "**** Error - content-type: image/gif is not supported"},
      {"HTTP/1.0 200", worker_get, std::nullopt},
      {"HTTP/1.0 404", worker_get, std::nullopt},  // no second space: no rule applies
      {"HTTP/1.0 99999999999999999 OK\r\nContent-Type: image/gif", worker_get, std::nullopt},
      {moved, worker_get, "*** Error - Channel has been moved. New location: http://b/"},
      {gone, worker_head, "*** Error - Channel has been moved. New location: http://b/"},
      {"HTTP/1.0 301 Moved\r\nLocation: https://b/x.htm\r\n", worker_get,
       "*** Error - Channel has been moved. New location: https://b/x.htm"},
      {moved_relative, worker_get, "*** Error - Channel has been moved."},
      {"HTTP/1.0 302 Found", worker_head, "*** Error - Channel has been moved."},
      {"HTTP/1.0 302 Found\r\nLocation: http://b/\x1b[2J", worker_get,
       "*** Error - Channel has been moved."},
      {moved, worker_get_proxy, "*** Reference - http://b/"},
      {moved, worker_head_proxy, std::nullopt},
      {gone, worker_get_proxy, std::nullopt},
      {moved, fetch_get, "*** Reference - http://b/"},
      {moved_relative, fetch_get, "**** Error - " + moved_relative},
      {moved_relative, worker_get_proxy, "**** Error - " + moved_relative},
      {gone, fetch_get, std::nullopt},
      {"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic", worker_get,
       "*** UserID and Password required for this Channel - HTTP/1.0 401 Unauthorized"},
      {"HTTP/1.0 401 Unauthorized\r\n", worker_head,
       "*** UserID and Password required for this Channel"},
      {"HTTP/1.0 401 Unauthorized\nX: y", fetch_get,
       "*** UserID and Password required for this Channel - HTTP/1.0 401 Unauthorized", true},
      {"HTTP/1.0 401 Unauthorized", fetch_head, "*** UserID and Password required for this Channel",
       true},
      {"HTTP/1.0 404 Not Found\r\nServer: x", worker_get, "**** Error - HTTP/1.0 404 Not Found",
       true},
      {"HTTP/1.0 404 Not Found\r\nServer: x", worker_head, "*** Error - HTTP/1.0 404 Not Found",
       true},
      {"HTTP/1.0 404 Not Found", fetch_get, "**** Error - HTTP/1.0 404 Not Found"},
      {"HTTP/1.0 500 Oops\r\n", worker_get_proxy, "**** Error - HTTP/1.0 500 Oops"},
      {"HTTP/1.0 404\r\nServer: x", worker_get, "**** Error - HTTP/1.0 404", true},
  };
  for (const RuleCase& c : cases) {
    const StatusDecision d = ApplyStatusRules(c.header, c.context);
    EXPECT_EQ(d.result, c.result) << c.header;
    EXPECT_EQ(d.not_found, c.not_found) << c.header;
  }
}

}  // namespace
}  // namespace tl
