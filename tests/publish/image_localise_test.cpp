// Image localisation: the piece rewriting rules, and whole pages against a
// loopback server (relative, absolute and host-relative sources, an image
// met twice, a missing one, hostile sources).
#include "publish/image_localise.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/http_test_server.h"
#include "support/sandbox.h"
#include "support/scripted_ui.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::HttpTestServer;
using test::ServerReply;

// Checks how image sources in retrieved pages become local files, first through the text functions
// and then through a real fetch. The plain tests feed one tag or address at a time to the
// rewriting and naming functions and compare the result. The fixture tests write a page below
// New_Cache, let the localiser rewrite it in place while it fetches from a loopback server, and
// then look at the page, the stored files and the server's request log. The localiser keeps its
// numbering and known addresses between pages of one run, so a test with two pages depends on
// their order.
const std::string kBase = "http://h.test/dir/sub/";

// Each piece goes in with its text alone; RewritePiece changes the text in place and fills in
// status and images. A link that is already absolute still counts as rewritten though its text
// stays the same, and the fragment of "../up.htm#x" is dropped. With both lowsrc and src in a tag,
// the src address comes first in images even when it stands second in the text. The "#top" case
// shows that an image behind an anchor in the same piece is not looked at, so a piece should hold
// one tag.
TEST(RewritePieceTest, MakesLinksAndImagesAbsolute) {
  struct Case {
    std::string piece, expected;
    PagePiece::Status status;
    std::vector<std::string> images;
  } cases[] = {
      {"<A HREF=\"page.htm\">",
       "<A HREF=\"http://h.test/dir/sub/page.htm\">",
       PagePiece::kLinkRewritten,
       {}},
      {"<a href=\"../up.htm#x\">",
       "<a href=\"http://h.test/dir/up.htm\">",
       PagePiece::kLinkRewritten,
       {}},
      {"<a href=\"/root.htm\">",
       "<a href=\"http://h.test/root.htm\">",
       PagePiece::kLinkRewritten,
       {}},
      {"<a href=./here.htm>",
       "<a href=http://h.test/dir/sub/here.htm>",
       PagePiece::kLinkRewritten,
       {}},
      {"<a href=\"https://s.test/a\">",
       "<a href=\"https://s.test/a\">",
       PagePiece::kLinkRewritten,
       {}},
      {"<a href=\"#top\"><img src=\"t.gif\">",
       "<a href=\"#top\"><img src=\"t.gif\">",
       PagePiece::kNothing,
       {}},
      {"<a href=\"mailto:me@h.test\">", "<a href=\"mailto:me@h.test\">", PagePiece::kNothing, {}},
      {"<img src=\"a\">", "<img src=\"a\">", PagePiece::kNothing, {}},
      {"<IMG SRC=\"pics/x.JPG\">",
       "<IMG SRC=\"http://h.test/dir/sub/pics/x.JPG\">",
       PagePiece::kImageFound,
       {"http://h.test/dir/sub/pics/x.JPG"}},
      {"<body background=\"/bg.gif\">",
       "<body background=\"http://h.test/bg.gif\">",
       PagePiece::kImageFound,
       {"http://h.test/bg.gif"}},
      {"<img lowsrc=\"lo.gif\" src=\"hi.gif\">",
       "<img lowsrc=\"http://h.test/dir/sub/lo.gif\" src=\"http://h.test/dir/sub/hi.gif\">",
       PagePiece::kImageFound,
       {"http://h.test/dir/sub/hi.gif", "http://h.test/dir/sub/lo.gif"}},
      {"x.src = eval(y)>", "x.src = eval(y)>", PagePiece::kNothing, {}},
  };
  for (const auto& c : cases) {
    PagePiece piece{c.piece};
    // The base ends in a slash, so "page.htm" is added to /dir/sub/, while "../up.htm" takes off
    // sub/ and gives /dir/up.htm.
    RewritePiece(piece, kBase);
    EXPECT_EQ(piece.text, c.expected) << c.piece;
    EXPECT_EQ(piece.status, c.status) << c.piece;
    EXPECT_EQ(piece.images, c.images) << c.piece;
  }
  // Blanks around "=" go when the line is read, so the source is found.
  EXPECT_EQ(SqueezeLine("<IMG   SRC  =  \"x.gif\"   ALT=a>  "), "<IMG SRC=\"x.gif\" ALT=a>");
  // Climbing stops at the host (a browser takes the rest as the root).
  EXPECT_EQ(AbsoluteAddress("../../../x.gif", kBase, true), "http://h.test/../x.gif");
}

TEST(LocalImageTest, NamesAndExtensions) {
  struct Case {
    std::string address, extension;
  } cases[] = {{"http://h/x.JPG", ".gif"}, {"http://h/x.png", ".png"},
               {"http://h/x", ".gif"},     {"http://h/x.gif?a=1", ".gif"},
               {"http://h/x.1", ".gif"},   {"http://h/b.jpeg", ".jpeg"},
               {"http://h/x.exe", ".gif"}, {"http://h.test/dir", ".gif"}};
  for (const auto& c : cases) EXPECT_EQ(LocalImageExtension(c.address), c.extension) << c.address;
  EXPECT_EQ(LocalImageName(0), "A0000000");
  EXPECT_EQ(LocalImageName(42), "A0000042");
  // Names are eight characters long: an A and seven digits. The number 10000000 needs all eight
  // places, so the A gives way.
  EXPECT_EQ(LocalImageName(10'000'000), "10000000");
  // The Accept header follows the extension of the local name, not the address; one without its
  // own entry, such as .bmp, asks for image/gif.
  EXPECT_EQ(ImageRequestAccept("A0000001.png"), "image/jng");
  EXPECT_EQ(ImageRequestAccept("A0000001.jpg"), "image/jpeg");
  EXPECT_EQ(ImageRequestAccept("A0000001.htm"), "text/*");
  EXPECT_EQ(ImageRequestAccept("A0000001.bmp"), "image/gif");
}

// An image past the size or the time limit fails as any failed fetch does
// and leaves no file behind; the limit itself is allowed.
TEST(CurlImageFetcherTest, BoundedInSizeAndTime) {
  test::Sandbox sandbox;
  CurlImageFetcher fetcher;
  // The second limit is the byte count, as 1000 bytes pass below and 1001 fail; the first is the
  // time limit, which has to end the silent case.
  fetcher.SetLimits({1, 1000});
  // The same path serves all the cases, so a part file left by one would show up in the checks.
  const std::string path = sandbox.dir() + "A0000000.gif";
  const std::string big(1001, 'x');
  const struct {
    const char* name;
    ServerReply reply;
  } cases[] = {
      {"announced too large", ServerReply::Page(big, "image/gif", {"Content-Length: 1001"})},
      {"no length, too large", ServerReply::Page(big, "image/gif")},
      {"endless", ServerReply::Raw("HTTP/1.0 200 OK\r\n\r\n").Endless("more")},
      {"silent after a part", ServerReply::Raw("HTTP/1.0 200 OK\r\n\r\nGIF").Hold()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTestServer server;
    server.Route("GET", "/i.gif", c.reply);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetcher.FetchImage(server.Url("/i.gif"), path), ImageFetchResult::kFailed);
    // Well before the minute of silence libcurl's own speed check allows.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(fs::exists(path));
  }
  HttpTestServer server;
  server.Route("GET", "/i.gif", ServerReply::Page(std::string(1000, 'y'), "image/gif"));
  // The same fetcher is used after four failures, so a failed fetch must not spoil the next one.
  EXPECT_EQ(fetcher.FetchImage(server.Url("/i.gif"), path), ImageFetchResult::kStored);
  EXPECT_EQ(test::ReadFile(path), std::string(1000, 'y'));
}

class LocalisePageTest : public ::testing::Test {
 protected:
  // The sleep callback only counts, so retries cost no real time. It touches a member of the
  // fixture, and the localiser also takes the fetcher and ui, which is why localiser is declared
  // last.
  LocalisePageTest() : localiser(fetcher, ui, [this](std::chrono::milliseconds) { ++sleeps; }) {
    // The 2 is the number of tries for an image; the missing one below is requested exactly twice.
    localiser.BeginRun(nc, 2, {});
    server.Route("GET", "/site/img/a.gif", ServerReply::Page("GIF-A", "image/gif"));
    server.Route("GET", "/b.png", ServerReply::Page("PNG-B", "image/png"));
    server.Route("GET", "/c.gif", ServerReply::Page("GIF-C", "image/gif"));
  }
  // Puts three head lines before the body, as the localiser expects of a stored page. The BASE
  // line names the test server, so "img/a.gif" resolves to its route /site/img/a.gif; without that
  // line the page would come out empty.
  std::string WritePage(const std::string& subject_dir, const std::string& body) {
    fs::create_directories(nc + subject_dir);
    const std::string path = nc + subject_dir + "page.htm";
    test::WriteFile(path, "<!--ids 1 2 3-->\n<!-- banner -->\n<BASE HREF=\"" +
                              server.Url("/site/") + "\">\n" + body);
    return path;
  }
  int RequestsFor(const std::string& target) const {
    int n = 0;
    // Each comparison adds 0 or 1, so only exact matches of the whole target count.
    for (const auto& r : server.Requests()) n += r.Target() == target;
    return n;
  }

  test::Sandbox sandbox;
  // Built from sandbox, so it must stay declared after it.
  const std::string nc = sandbox.dir() + "New_Cache/";
  test::ScriptedUi ui;
  HttpTestServer server;
  CurlImageFetcher fetcher;
  int sleeps = 0;
  ImageLocaliser localiser;
};

TEST_F(LocalisePageTest, FetchesEachImageOnceAndRefersToItLocally) {
  const std::string page = WritePage(
      "News00/", "<HTML><BODY>\n<IMG SRC = \"img/a.gif\"> <img src=\"" + server.Url("/b.png") +
                     "\">\n<img src=\"/c.gif\"><img src=\"img/a.gif\">\n"
                     "<img src=\"missing.gif\"><a href=\"next.htm\">next</a></BODY></HTML>\n");
  bool out_of_disk = false;
  ASSERT_TRUE(localiser.LocalisePage(page, "News00/", out_of_disk));
  EXPECT_FALSE(out_of_disk);
  // Numbers go out in order of first appearance: a.gif 0, b.png 1, c.gif 2, then a.gif again as 0,
  // and missing.gif 3. The failed image still gets its local reference. The head lines are gone,
  // the tags stand on lines of their own and the link is absolute.
  const std::string expected =
      " <HTML>\n<BODY>\n <IMG SRC=\"./loc_img/A0000000.gif\">\n <img "
      "src=\"./loc_img/A0000001.png\">\n"
      " <img src=\"./loc_img/A0000002.gif\">\n<img src=\"./loc_img/A0000000.gif\">\n"
      " <img src=\"./loc_img/A0000003.gif\">\n<a href=\"" +
      server.Url("/site/next.htm") + "\">\nnext</a>\n</BODY>\n</HTML>\n \n";
  EXPECT_EQ(test::ReadFile(page), expected);
  const std::string images = nc + "News00/loc_img/";
  EXPECT_EQ(test::ReadFile(images + "A0000000.gif"), "GIF-A");
  EXPECT_EQ(test::ReadFile(images + "A0000001.png"), "PNG-B");
  EXPECT_EQ(test::ReadFile(images + "A0000002.gif"), "GIF-C");
  EXPECT_FALSE(fs::exists(images + "A0000003.gif"));  // the 404
  EXPECT_EQ(RequestsFor("/site/img/a.gif"), 1);
  EXPECT_EQ(RequestsFor("/site/missing.gif"), 2);  // the Retries setting
  EXPECT_EQ(sleeps, 2);
  for (const auto& r : server.Requests()) {
    EXPECT_EQ(r.Header("User-Agent"), "Marrowvane t.3.1");
    if (r.Target() == "/b.png") {
      EXPECT_EQ(r.Header("Accept"), "image/jng");
    }
  }

  // Another Subject's page reaches the image where the first one stored it.
  const std::string other = WritePage("Sport00/", "<img src=\"img/a.gif\">\n");
  ASSERT_TRUE(localiser.LocalisePage(other, "Sport00/", out_of_disk));
  EXPECT_EQ(test::ReadFile(other), " <img src=\"../News00/loc_img/A0000000.gif\">\n \n");
  // Still one request: the address is remembered from the first page, since BeginRun ran only in
  // the constructor.
  EXPECT_EQ(RequestsFor("/site/img/a.gif"), 1);
}

TEST_F(LocalisePageTest, HostileSourcesNameNoPath) {
  // The server answers any target with an image, so no source drops out merely because its fetch
  // failed.
  server.SetHandler(
      [](const test::ReceivedRequest&) { return ServerReply::Page("X", "image/gif"); });
  const std::string page =
      WritePage("News00/",
                "<img src=\"../../../../../../tmp/evil.gif\"><img src=\"/x/..%2f..%2fevil.htm\">"
                "<img src=\"a.gif/../../../../b\"><img src=\"q.png\\..\\..\\x\">\n");
  bool out_of_disk = false;
  ASSERT_TRUE(localiser.LocalisePage(page, "News00/", out_of_disk));
  std::vector<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(sandbox.path()))
    if (entry.is_regular_file()) written.push_back(fs::relative(entry.path(), sandbox.path()));
  // Directory iteration has no fixed order, so the list is sorted before it is compared.
  std::sort(written.begin(), written.end());
  // The files are named by number, and only the extension can come from the source: .htm survives
  // from "evil.htm", the others end as .gif.
  EXPECT_EQ(written,
            (std::vector<std::string>{
                "New_Cache/News00/loc_img/A0000000.gif", "New_Cache/News00/loc_img/A0000001.htm",
                "New_Cache/News00/loc_img/A0000002.gif", "New_Cache/News00/loc_img/A0000003.gif",
                "New_Cache/News00/page.htm"}));
}

TEST_F(LocalisePageTest, APageWithoutBaseIsWrittenEmptyAndAMissingOneFails) {
  const std::string path = nc + "page.htm";
  fs::create_directories(nc);
  test::WriteFile(path, "<html><body><img src=\"x.gif\"></body></html>\n");
  bool out_of_disk = false;
  // A page without a BASE line counts as handled, so the call succeeds and leaves an empty file;
  // only a page that cannot be found returns false, and it is not created.
  EXPECT_TRUE(localiser.LocalisePage(path, "News00/", out_of_disk));
  EXPECT_EQ(test::ReadFile(path), "");
  EXPECT_FALSE(localiser.LocalisePage(nc + "absent.htm", "News00/", out_of_disk));
  EXPECT_FALSE(fs::exists(nc + "absent.htm"));
}

}  // namespace
}  // namespace tl
