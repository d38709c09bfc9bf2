// Download against a loopback server: the fetch decision by length and
// date, the request it sends, the status rule, and a target that is only
// ever replaced by a complete file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "command_fixture.h"
#include "script/command_set.h"
#include "support/http_test_server.h"

namespace tl::test {
namespace {

// Tests Download against a local server by looking at the saved file and at the requests the
// server recorded. When a comparison file exists, the command first asks for length and date and
// fetches only if they call for it; without one it fetches at once. The helper Download turns the
// outcome of a run into a bool, Local prepares a file with a known date, and Serve sets the reply.
// Tests that loop over several replies start a fresh server for each, so that routes and recorded
// requests do not carry over.
TEST(ReadLastModifiedTest, BothDateFormsAndRefusals) {
  // The expected value is built from the same clock fields that the header shows, 8:49:37, with no
  // offset applied for GMT.
  const std::time_t expected = LocalTime(1994, 11, 6, 8, 49, 37);
  EXPECT_EQ(ReadLastModified("Sun, 06 Nov 1994 08:49:37 GMT"), expected);
  // The two-digit year 94 is read as 1994, so both forms give the same time.
  EXPECT_EQ(ReadLastModified("Sunday, 06-Nov-94 08:49:37 GMT"), expected);
  EXPECT_EQ(ReadLastModified("Sun, 06 nov 1994 08:49:37 GMT"), std::nullopt);  // exact month
  EXPECT_EQ(ReadLastModified("Sun, 06 Nov 1994"), std::nullopt);
  EXPECT_EQ(ReadLastModified(""), std::nullopt);
}

class DownloadTest : public CommandFixture {
 protected:
  // Runs one Download into the working directory; true when it succeeded.
  bool Download(const std::string& arguments) {
    // Without the Directory line a relative target would land in the run's TEMP directory, which
    // is gone when the run ends. OnError: STOP keeps a failed download from reaching Success:
    // TRUE, so the answer is 1 only after a success.
    return Run("Directory: WORK\nOnError: STOP\nDownload: " + arguments + "\nSuccess: TRUE\n") == 1;
  }
  void Local(const std::string& content, std::time_t modified) {
    // The content is written before the time is set, because writing would move the modification
    // time to now.
    WriteFile(sandbox / "file.txt", content);
    utimbuf times{modified, modified};
    ::utime((sandbox / "file.txt").c_str(), &times);
  }
  int Gets() const {
    int n = 0;
    for (const auto& r : server.Requests()) n += r.Method() == "GET";
    return n;
  }
  void Serve(std::string body, std::vector<std::string> lines,
             std::string status = "HTTP/1.0 200 OK") {
    server.Route("GET", "/dir/file.txt",
                 ServerReply::Page(std::move(body), "text/plain", std::move(lines), status));
  }

  HttpTestServer server;
};

TEST_F(DownloadTest, UrlAloneSavesUnderItsNameWithTheFetchHeaders) {
  Serve("fresh", {});
  // No target is given, so the last part of the URL, file.txt, becomes the name in the base
  // directory.
  ASSERT_TRUE(Download(server.Url("/dir/file.txt")));
  EXPECT_EQ(ReadFile(sandbox / "file.txt"), "fresh");
  ASSERT_EQ(Gets(), 1);  // no comparison file: no question first
  const auto request = server.LastRequest();
  EXPECT_EQ(request.Header("Accept"), "text/*");
  EXPECT_EQ(request.Header("User-Agent"), "Marrowvane t.3.1");
  // No file of this name may stay beside the target once the command is done, whether it succeeded
  // or, as later tests check, failed.
  EXPECT_FALSE(Exists(".file.txt.download"));
}

// The local file has 5 bytes and is dated 12:00. A remote length of 9 leads to a fetch. With equal
// lengths the date decides: 11:00 is older and leaves the file, 13:00 is newer and replaces it.
// The year 00 is read as 1900, so that date is older too. With neither header there is no reason
// to fetch.
TEST_F(DownloadTest, FetchedOnlyWhenLengthOrDateSaySo) {
  const std::time_t local_time = LocalTime(2000, 1, 1, 12, 0);
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> lines;
    bool fetched;
  } cases[] = {
      {"same length, older date",
       "fresh",
       {"Content-Length: 5", "Last-Modified: Sat, 01 Jan 2000 11:00:00 GMT"},
       false},
      {"other length", "remote!!!", {"Content-Length: 9"}, true},
      {"newer date",
       "fresh",
       {"Content-Length: 5", "Last-Modified: Sat, 01 Jan 2000 13:00:00 GMT"},
       true},
      {"two-digit year is 19xx",
       "fresh",
       {"Last-Modified: Saturday, 01-Jan-00 13:00:00 GMT"},
       false},
      {"neither header", "remote!!!", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTestServer fresh;
    Local("local", local_time);
    fresh.Route("GET", "/dir/file.txt", ServerReply::Page(c.body, "text/plain", c.lines));
    // Deciding not to fetch counts as a success, so the file content and the number of requests
    // have to tell the cases apart.
    ASSERT_TRUE(Download(fresh.Url("/dir/file.txt")));
    EXPECT_EQ(ReadFile(sandbox / "file.txt"), c.fetched ? c.body : "local");
    // One request is the question alone, and two are the question followed by the fetch.
    EXPECT_EQ(fresh.Requests().size(), c.fetched ? 2u : 1u);
  }
}

TEST_F(DownloadTest, ComparisonFileIsItsOwnArgument) {
  Serve("new", {"Content-Length: 3"});
  WriteFile(sandbox / "stamp.txt", "abc");
  // stamp.txt has 3 bytes and the server announces 3, so nothing is fetched although out.txt does
  // not exist. The next run names no comparison file, and out.txt is still absent, so the fetch
  // goes ahead.
  ASSERT_TRUE(Download(server.Url("/dir/file.txt") + " $(WORK)out.txt $(WORK)stamp.txt"));
  EXPECT_FALSE(Exists("out.txt"));  // the comparison file has the same length
  ASSERT_TRUE(Download(server.Url("/dir/file.txt") + " $(WORK)out.txt"));
  EXPECT_EQ(ReadFile(sandbox / "out.txt"), "new");
}

TEST_F(DownloadTest, FailuresKeepTheOldFile) {
  const struct {
    const char* name;
    std::string reply;
  } cases[] = {
      {"not found", "HTTP/1.0 404 Not Found\r\n\r\nmissing"},
      {"redirection", "HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\n\r\n"},
      {"cut short", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npartial"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTestServer fresh;
    fresh.Route("GET", "/dir/file.txt", ServerReply::Raw(c.reply));
    WriteFile(sandbox / "file.txt", "kept");
    // none.txt does not exist, so the fetch is really tried. Comparing with file.txt instead could
    // skip it, and the old content would survive for the wrong reason. A redirection counts as a
    // failure, and so does a body of 7 bytes where 100 were announced.
    EXPECT_FALSE(Download(fresh.Url("/dir/file.txt") + " $(WORK)file.txt $(WORK)none.txt"));
    EXPECT_EQ(ReadFile(sandbox / "file.txt"), "kept");
    EXPECT_FALSE(Exists(".file.txt.download"));
  }
}

TEST_F(DownloadTest, BoundedInSizeAndTime) {
  env.download.limits = {1, 1000};
  // One byte over the size limit of 1000. The last part of this test shows that exactly 1000 still
  // passes.
  const std::string big(1001, 'x');
  const struct {
    const char* name;
    ServerReply reply;
  } cases[] = {
      {"announced too large", ServerReply::Page(big, "text/plain")},
      {"no length, too large", ServerReply::Raw("HTTP/1.0 200 OK\r\n\r\n" + big)},
      {"endless", ServerReply::Raw("HTTP/1.0 200 OK\r\n\r\n").Endless("more")},
      {"silent after the header", ServerReply::Raw("HTTP/1.0 200 OK\r\n\r\nsome").Hold()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTestServer fresh;
    fresh.Route("GET", "/dir/file.txt", c.reply);
    WriteFile(sandbox / "file.txt", "kept");
    EXPECT_FALSE(Download(fresh.Url("/dir/file.txt") + " $(WORK)file.txt $(WORK)none.txt"));
    EXPECT_EQ(ReadFile(sandbox / "file.txt"), "kept");
    EXPECT_FALSE(Exists(".file.txt.download"));
  }
  // The limit itself is allowed.
  Serve(std::string(1000, 'y'), {});
  ASSERT_TRUE(Download(server.Url("/dir/file.txt") + " $(WORK)out.txt $(WORK)none.txt"));
  EXPECT_EQ(ReadFile(sandbox / "out.txt"), std::string(1000, 'y'));
}

// Over https the server's certificate is checked against the trust store
// that SSL_CERT_FILE names (the test authority), as for every other transfer.
TEST_F(DownloadTest, SecureLocationsTrustTheConfiguredAuthorities) {
  // Both servers offer the same page and differ in who signed their certificate, so a different
  // outcome comes from the trust check.
  HttpTestServer secure{ServerOptions{false, TlsMode::kGood}};
  HttpTestServer untrusted{ServerOptions{false, TlsMode::kUnknownAuthority}};
  for (HttpTestServer* s : {&secure, &untrusted})
    s->Route("GET", "/dir/file.txt", ServerReply::Page("sealed", "text/plain", {}));
  ASSERT_TRUE(Download(secure.Url("/dir/file.txt")));
  EXPECT_EQ(ReadFile(sandbox / "file.txt"), "sealed");
  // Other names are given because file.txt now exists from the first download and could take part
  // in the comparison.
  EXPECT_FALSE(Download(untrusted.Url("/dir/file.txt") + " $(WORK)other.txt $(WORK)none.txt"));
  EXPECT_FALSE(Exists("other.txt"));
}

TEST_F(DownloadTest, OnlyWebLocations) {
  // The file named here does exist, so the refusal comes from the kind of location and not from a
  // missing source.
  EXPECT_FALSE(Download("file://" + (outside / "secret.txt").string() + " $(WORK)s.txt"));
  EXPECT_FALSE(Exists("s.txt"));
}

TEST_F(DownloadTest, CheckNeedsANameInTheUrl) {
  // The line fails its check and is not executed. That brings an error dialog but leaves the
  // answer at 1, unlike a download that was tried and failed.
  EXPECT_EQ(Run("Download: nothing-here\n"), 1);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].line_number, "Line number 1");
}

}  // namespace
}  // namespace tl::test
