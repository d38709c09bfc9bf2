// The publish run against a fixture tree: the whole site compared with
// checked-in pages under a fixed clock (set TL_UPDATE_GOLDEN=1 to rewrite
// them after a deliberate change, and review the diff), the template cases,
// the failures that keep the previous site.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "model/profile.h"
#include "publish/guide_templates.h"
#include "publish/publish_fixture.h"
#include "publish/title_mark.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

// Runs the publisher on the fixture tree and checks what it leaves on disk, in the result flags,
// in the ui messages and in the items' kinds. A successful run builds the site in work directories
// and then puts it in place of the previous one, so the failure tests publish once, make the next
// run fail and check that the first site is still there. Disk trouble is brought in through a
// replaced write call or a fake image fetcher. The last tests call the template, title and
// frameless line functions directly and need no tree.
const fs::path kGolden = fs::path(TL_TEST_DATA_DIR) / "publish";

// With TL_UPDATE_GOLDEN set, even to an empty value, the page is written and nothing is compared,
// so such a run proves nothing. The assertion leaves only this function, so the caller goes on to
// its next page.
void CheckGolden(const std::string& name, const std::string& actual) {
  if (std::getenv("TL_UPDATE_GOLDEN")) {
    test::WriteFile(kGolden / name, actual);
    return;
  }
  ASSERT_TRUE(fs::exists(kGolden / name)) << name << " is missing";
  // Comparing inside EXPECT_TRUE keeps two whole pages out of the failure output.
  EXPECT_TRUE(ReadFile(kGolden / name) == actual)
      << name << " differs from the published page; run with TL_UPDATE_GOLDEN=1 to see how";
}

class PublishRunTest : public test::PublishFixture {};

TEST_F(PublishRunTest, PublishesTheWholeSiteAsExpected) {
  BuildTree();
  const PublishResult result = Publish(Job());
  ASSERT_TRUE(result.site_replaced);
  EXPECT_FALSE(result.out_of_disk);
  EXPECT_TRUE(ui.texts().empty());

  CheckGolden("Ch_Guide.htm", Published("Ch_Guide.htm"));
  CheckGolden("Mv_Main.htm", Published("Mv_Pub/Mv_Main.htm"));
  CheckGolden("News00.htm", Published("Mv_Pub/News00.htm"));
  CheckGolden("Quiet00.htm", Published("Mv_Pub/Quiet00.htm"));
  CheckGolden("Harbou00.htm", Published("Mv_Pub/Harbou00.htm"));
  // The framed and frameless pages are both called News00.htm, so this one gets a prefix in the
  // flat golden directory.
  CheckGolden("NoFrame_News00.htm", Published("NoFrame/News00.htm"));
  CheckGolden("updates.xml", Published("updates.xml"));

  // The hidden Subject is not published; the work directories are gone.
  EXPECT_FALSE(Exists("Mv_Pub/Hidden00.htm"));
  EXPECT_FALSE(Exists("Cache/Hidden00"));
  for (const char* work :
       {"New_Pub", "New_Cache", "New_NoFrame", "Tmp_Pub", "Tmp_Cache", "Temp.htm"})
    EXPECT_FALSE(Exists(work)) << work;
  EXPECT_TRUE(Exists("Htm_Img/guide.css"));

  // Copies and highlight pages, with their titles marked.
  const std::string front_dir = Item(front)->GetChannelDir();
  const std::string cache = "Cache/News00/";
  EXPECT_NE(Published(cache + front_dir + "00.htm").find("Front Page(No Highlights)</TITLE>"),
            std::string::npos);
  EXPECT_NE(Published(cache + front_dir + "uo.htm").find("(Only Updates)</TITLE>"),
            std::string::npos);
  // The mark is matched letter for letter, spelling included.
  EXPECT_NE(Published(cache + front_dir + "hu.htm").find("(HightLighted Updates)</TITLE>"),
            std::string::npos);
  // A seen Channel without older versions has no highlight pages; a page
  // of a Channel with keywords has its relevant ones.
  const std::string sport_dir = Item(sport)->GetChannelDir();
  EXPECT_TRUE(Exists(cache + sport_dir + "00.htm"));
  EXPECT_FALSE(Exists(cache + sport_dir + "uo.htm"));
  EXPECT_TRUE(Exists(cache + Item(jazz)->GetChannelDir() + "hu.htm"));

  // Published updates count as seen, up the tree.
  EXPECT_EQ(Item(front)->GetKind(), kind::kSeen);
  EXPECT_EQ(Item(jazz)->GetKind(), kind::kSeen);
  EXPECT_EQ(ImageOf(front), kind::kSeen);
}

TEST_F(PublishRunTest, OnlyUpdatesLeavesOutSeenChannelsAndTheirSubjects) {
  BuildTree();
  PublishJob job = Job();
  job.publish.publish_only_updates = true;
  job.publish.mark_published_web_pages = false;
  // Leaves Jazz Page as the only unseen Channel under News, so its folder page must shrink to the
  // link section with one entry.
  Item(front)->SetKind(kind::kSeen);
  ASSERT_TRUE(Publish(job).site_replaced);
  // Quiet holds only a seen Channel, so it loses its page and its line in the main list.
  EXPECT_FALSE(Exists("Mv_Pub/Quiet00.htm"));
  const std::string main = Published("Mv_Pub/Mv_Main.htm");
  EXPECT_EQ(main.find("Quiet"), std::string::npos);
  const std::string folder = Published("Mv_Pub/News00.htm");
  EXPECT_NE(folder.find("Jazz&nbsp;Page"), std::string::npos);
  for (const char* left_out : {"Front", "Sport", "Blues", "Weather"})
    EXPECT_EQ(folder.find(left_out), std::string::npos) << left_out;
  // The link section is the first entry: no separator before it.
  EXPECT_LT(folder.find("<h2 class=\"section\">"), folder.find("<h3>"));
  EXPECT_EQ(folder.find("separator"), std::string::npos);
  EXPECT_EQ(Item(jazz)->GetKind(), kind::kUnseen);  // marking off
}

TEST_F(PublishRunTest, ASecondRunReplacesTheSiteWhole) {
  BuildTree();
  ASSERT_TRUE(Publish(Job()).site_replaced);
  // Planted in the published site itself: it would survive if the second run copied over the old
  // directory instead of replacing it.
  const std::string stale = publish_dir() + "Cache/News00/stale.htm";
  test::WriteFile(stale, "old");
  Item(sport)->SetName("Sport & Games <Live>");
  ASSERT_TRUE(Publish(Job()).site_replaced);
  EXPECT_FALSE(fs::exists(stale));
  // Names from pages cannot open tags in the guide.
  EXPECT_NE(Published("Mv_Pub/News00.htm").find("Sport&nbsp;&&nbsp;Games&nbsp;&lt;Live&gt;"),
            std::string::npos);
}

TEST_F(PublishRunTest, FailuresKeepThePreviousSite) {
  BuildTree();
  ASSERT_TRUE(Publish(Job()).site_replaced);
  const std::string before = Published("Mv_Pub/News00.htm");

  struct Case {
    const char* what;
    std::function<void(test::PublishFixture&, PublishJob&)> arrange;
    std::string message;
  };
  const fs::path broken = sandbox / "Broken";
  // Base exists but is empty, so preparation gets past Layout.htm and fails at the first template
  // it looks for.
  fs::create_directories(broken / "Base");
  fs::copy_file(test::kSuppliedDir + "Layout.htm", broken / "Layout.htm");
  const std::vector<Case> cases = {
      {"no Layout.htm",
       [&](test::PublishFixture&, PublishJob& job) { job.supplied_dir = sandbox.dir(); },
       "Unable to create publish directories."},
      {"a template missing",
       [&](test::PublishFixture&, PublishJob& job) { job.supplied_dir = broken.string() + "/"; },
       "Cannot publish. Missing an HTML base file from the Tidelantern installation directory."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The messages are compared as a whole list, so those of the case before must go first.
    ui.Clear();
    PublishJob job = Job();
    c.arrange(*this, job);
    const PublishResult result = Publish(job);
    EXPECT_TRUE(result.preparation_failed);
    EXPECT_FALSE(result.site_replaced);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(Published("Mv_Pub/News00.htm"), before);
    EXPECT_FALSE(Exists("New_Pub"));
  }

  // Nothing to list: no message, the previous site stays.
  ui.Clear();
  // Hidden is already out of the guide, so this leaves no Subject at all. Unlike the cases above,
  // that is not a preparation failure.
  for (int id : {news, quiet, harbour}) Item(id)->SetInChannelGuide(0);
  const PublishResult result = Publish(Job());
  EXPECT_FALSE(result.site_replaced);
  EXPECT_FALSE(result.preparation_failed);
  EXPECT_TRUE(ui.texts().empty());
  EXPECT_EQ(Published("Mv_Pub/News00.htm"), before);
}

TEST_F(PublishRunTest, AFullDiskStopsTheRunAndKeepsThePreviousSite) {
  BuildTree();
  ASSERT_TRUE(Publish(Job()).site_replaced);
  // The disk fills after the preparation's copies: at the first folder
  // page, and some way into the pages of the first Subject.
  std::size_t prepared = fs::file_size(test::kSuppliedDir + "Layout.htm");
  for (const auto& image : fs::directory_iterator(test::kSuppliedDir + "Htm_Img"))
    prepared += fs::file_size(image.path());
  // With room 1 the first page write that takes the total more than one byte over the prepared
  // bytes fails; 3000 lets some page text through first.
  for (std::size_t room : {std::size_t{1}, std::size_t{3000}}) {
    SCOPED_TRACE(room);
    std::size_t used = 0;
    WriteCall full = [&](int fd, const void* data, std::size_t size) -> ssize_t {
      // A write that would cross the limit is refused whole and not counted: with 2900 of 3000
      // bytes used, 200 more fail, but a later 50 would still fit. ENOSPC marks the failure as a
      // full disk.
      if (used + size > prepared + room) {
        errno = ENOSPC;
        return -1;
      }
      used += size;
      return ::write(fd, data, size);
    };
    const PublishResult result = Publish(Job(), full);
    EXPECT_TRUE(result.out_of_disk);
    EXPECT_FALSE(result.site_replaced);
    EXPECT_FALSE(Exists("New_Pub"));
    EXPECT_FALSE(Exists("New_Cache"));
    // A failed page write is reported through out_of_disk alone; the image test below, by
    // contrast, expects a message.
    EXPECT_TRUE(ui.texts().empty());
    EXPECT_NE(Published("Mv_Pub/News00.htm").find("Front"), std::string::npos);
  }
}

// Stores every image as its address, or finds the disk full.
class FakeImages : public ImageFetcher {
 public:
  // The address becomes the file's content, so a test can read which address was stored under a
  // local name. With disk_full set nothing is written.
  ImageFetchResult FetchImage(const std::string& address, const std::string& path) override {
    if (disk_full) return ImageFetchResult::kDiskFull;
    test::WriteFile(path, address);
    return ImageFetchResult::kStored;
  }
  bool disk_full = false;
};

TEST_F(PublishRunTest, PublishedPagesGetTheirImages) {
  BuildTree();
  FakeImages images;
  ImageLocaliser localiser(images, ui, [](std::chrono::milliseconds) {});
  PublishJob job = Job();
  job.publish.download_image = true;
  // Images go into the work directory, which becomes Cache when the site is replaced. BeginRun has
  // to come before Publish, which does not call it for the localiser here.
  localiser.BeginRun(publish_dir() + kNewCache, 1, {});
  ASSERT_TRUE(Publish(job, {}, &localiser).site_replaced);
  // One image address for the whole Subject: fetched once, shared.
  EXPECT_EQ(Published("Cache/News00/loc_img/A0000000.gif"),
            "http://www.example.test/news/logo.gif");
  EXPECT_FALSE(Exists("Cache/News00/loc_img/A0000001.gif"));
  const std::string copy = Published("Cache/News00/" + Item(sport)->GetChannelDir() + "00.htm");
  EXPECT_NE(copy.find("<IMG SRC=\"./loc_img/A0000000.gif\">"), std::string::npos) << copy;
  // With a BASE line left in, a browser would resolve ./loc_img/ against the original address and
  // not find the local file.
  EXPECT_EQ(copy.find("BASE HREF"), std::string::npos);

  images.disk_full = true;
  Item(front)->SetKind(kind::kUnseen);
  // Starts the numbering and the known addresses afresh; an address still known would not be
  // fetched again, and the full disk would go unnoticed.
  localiser.BeginRun(publish_dir() + kNewCache, 1, {});
  const PublishResult full = Publish(job, {}, &localiser);
  EXPECT_TRUE(full.out_of_disk);
  EXPECT_FALSE(full.site_replaced);
  // One message for the run, though several pages hold an image.
  EXPECT_EQ(ui.texts(), std::vector<std::string>{"Out of Disk Space"});
}

TEST(GuideTemplateTest, ExpandsPlaceholders) {
  PlaceholderValues values;
  values.Set(1, "News");
  values.Set(9, "Daily");
  const std::time_t now = 866476800;  // 1997-06-16 16:00 UTC
  // A bare %%0 gives the long date, and a closed parenthesis after it supplies a strftime format
  // instead. An unclosed one stays as text behind the long date. A number without a value, as %%2,
  // expands to nothing, while %%q and a lone %% are left alone.
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"%%1: %%9", "News: Daily"},
      {"%%0", "June 16, 1997 at 04:00 PM"},
      {"year %%0(%Y) end", "year 1997 end"},
      {"%%0(%Y", "June 16, 1997 at 04:00 PM(%Y"},
      {"100%%q %%", "100%%q %%"},
      {"%%2[]", "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandTemplate(c.text, values, now), c.expected) << c.text;
}

TEST(TitleMarkTest, MarksBeforeTheClosingTitle) {
  EXPECT_EQ(MarkTitleLine("<TITLE>A</TITLE>", kOnlyUpdatesMark), "<TITLE>A(Only Updates)</TITLE>");
  EXPECT_EQ(MarkTitleLine("<title>a</title>", kOnlyUpdatesMark), "<title>a(Only Updates)</title>");
  // An upper-case closing tag wins over a lower-case one that stands earlier in the line.
  EXPECT_EQ(MarkTitleLine("<title>a</title></TITLE>", "(x)"), "<title>a</title>(x)</TITLE>");
  EXPECT_EQ(MarkTitleLine("no title", "(x)"), "no title");
}

TEST(FramelessMainLineTest, LinksGoToTheFramelessPages) {
  // TARGET is taken out, since there is no Tree frame to open the link in; the blanks around it
  // stay.
  EXPECT_EQ(FramelessMainLine("<li><A HREF=\"./News00.htm\" TARGET=\"Tree\">News</A>"),
            "<li><A HREF=\"./NoFrame/News00.htm\"  >News</A>");
  // The frameless page sits one level higher, so ../Htm_Img becomes ./Htm_Img.
  EXPECT_EQ(FramelessMainLine("<img src=\"../Htm_Img/a....gif\">"),
            "<img src=\"./Htm_Img/a.gif\">");
  // No value means that the line is left out; the next case shows a line dropped whole although it
  // holds several tags.
  EXPECT_FALSE(FramelessMainLine("<!DOCTYPE html>"));
  EXPECT_FALSE(FramelessMainLine("<html><!-- <HTML> --><head>"));
}

}  // namespace
}  // namespace tl
