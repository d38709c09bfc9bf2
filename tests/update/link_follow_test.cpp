// Link following: site texts, the work list, and page items created by a
// Channel with Links against scripted HTTP results.
#include "update/link_follow.h"

#include <gtest/gtest.h>

#include "worker_fixture.h"

namespace tl {
namespace {

using test::Header;
using test::Page;

TEST(SiteTextTest, Forms) {
  EXPECT_EQ(SiteText("http://www.site.test/news/index.htm"), "site.test/");
  EXPECT_EQ(SiteText("http://example.com/a"), "com/");  // a single ".": its last label
  EXPECT_EQ(SiteText("http://www.example.com"), "");    // no "/" after the first "."
  EXPECT_EQ(SiteText("http://localhost/x"), "http:");   // no "."
  EXPECT_TRUE(IsExternal("http://other.org/x", "site.test/"));
  EXPECT_FALSE(IsExternal("http://news.site.test/x", "site.test/"));
  EXPECT_TRUE(IsExternal("http://www.SITE.test/x", "site.test/"));  // letter case counts
  EXPECT_FALSE(IsExternal("http://anything/", ""));
  // The scheme never decides, also where the site text is the scheme alone.
  EXPECT_FALSE(IsExternal("https://news.site.test/x", "site.test/"));
  EXPECT_EQ(SiteText("https://localhost/x"), "https:");
  EXPECT_FALSE(IsExternal("http://localhost/y", "https:"));
}

// Locations are compared as exact text, so "b", "B" and "b/" are three entries while the second
// "b" is dropped.
TEST(WorkListTest, ExtendSkipsKnownAndExternalLocations) {
  std::vector<WorkEntry> work{{"http://www.site.test/", 0}, {"http://www.site.test/a", 1}};
  const std::vector<std::string> links{"http://www.site.test/a",  "http://www.site.test/b",
                                       "http://www.site.test/b",  "http://www.site.test/B",
                                       "http://www.site.test/b/", "http://other.org/",
                                       "http://www.site.test/"};
  // The links come from a page at depth 1 with a limit of 3. Of the seven, two are already in the
  // list, one repeats and one is external, so three are added to the two present, each at depth 2.
  ExtendWorkList(work, links, 1, 3, false, "site.test/");
  ASSERT_EQ(work.size(), 5u);
  EXPECT_EQ(work[2].location, "http://www.site.test/b");
  EXPECT_EQ(work[2].depth, 2);
  EXPECT_EQ(work[3].location, "http://www.site.test/B");
  EXPECT_EQ(work[4].location, "http://www.site.test/b/");
  // The same links again, now with external ones allowed: the rest are known by now, so only
  // other.org is appended.
  ExtendWorkList(work, links, 1, 3, true, "site.test/");
  EXPECT_EQ(work.back().location, "http://other.org/");
  ExtendWorkList(work, {"http://www.site.test/deep"}, 2, 2, true, "");  // depth reached
  EXPECT_EQ(work.back().location, "http://other.org/");
}

// Sets up a small site whose pages link to each other, so that the tests can tell which links are
// followed, in what order, and which records result. Each test changes single settings or replies
// before it calls Update.
class LinkFollowTest : public test::WorkerFixture {
 protected:
  static std::string Link(const std::string& target) {
    return "<p><a href=\"" + target + "\">" + target + "</a></p>";
  }
  // The index is depth 0, its links are depth 1 and b.htm, found through a.htm, is depth 2. With
  // LinkDepth 2, c.htm would be depth 3 and must not be requested. The external link, the link
  // back to the index and the repeated a.htm must add nothing, which leaves six pages.
  void SetUp() override {
    Item(c)->WithLock([](ProfileValues& v) {
      v.Kind = kind::kChannelFollowing;
      v.FollowLinks = 1;
      v.LinkDepth = 2;
      v.NotifyOnScreen = 1;
      v.ScheduleNewPages = 0;
      v.UpdateOnStartup = 1;
    });
    const std::string base = "http://www.site.test/news/";
    fetcher.OnGet(base + "index.htm",
                  {Header(), Page("Index", Link("a.htm") + Link("A.htm") + Link("sub/") +
                                               Link("sub") + Link("http://other.test/x.htm") +
                                               Link("index.htm") + Link("a.htm"))});
    fetcher.OnGet(base + "a.htm", {Header(), Page("Same", Link("b.htm") + Link("index.htm"))});
    // This page has the same title as a.htm, so that the naming of duplicates is tested as well.
    fetcher.OnGet(base + "A.htm", {Header(), Page("Same", "upper case")});
    fetcher.OnGet(base + "sub/", {Header(), Page("Sub dir", "directory")});
    fetcher.OnGet(base + "sub", {Header(), Page("Sub", "no slash")});
    fetcher.OnGet(base + "b.htm", {Header(), Page("B", Link("c.htm"))});
    fetcher.OnHead(base + "index.htm", {Header(), ""});
  }
  std::vector<std::shared_ptr<CProfile>> Pages() {
    std::vector<std::shared_ptr<CProfile>> out;
    // The second condition leaves out the Channel itself, as a record can be its own parent. The
    // result keeps table order, which the comparison of names relies on.
    for (const auto& item : doc.Items())
      if (item->GetParentId() == c && item->GetId() != c) out.push_back(item);
    return out;
  }
  std::vector<std::string> Gets() {
    std::vector<std::string> out;
    for (const auto& call : fetcher.calls())
      if (call.starts_with("GET ")) out.push_back(call.substr(4 + 26));  // after ".../news/"
    return out;
  }
};

TEST_F(LinkFollowTest, FirstUpdateCreatesPageItemsSilently) {
  ShowAll();
  Update(c);
  Done();
  EXPECT_EQ(Gets(),
            (std::vector<std::string>{"index.htm", "a.htm", "A.htm", "sub/", "sub", "b.htm"}));
  const auto pages = Pages();
  ASSERT_EQ(pages.size(), 6u);
  std::vector<std::string> names;
  for (const auto& page : pages) {
    const ProfileValues p = page->Snapshot();
    names.push_back(p.Name);
    EXPECT_EQ(p.Kind, kind::kUnseen);
    EXPECT_EQ(p.FollowLinks, 0);
    EXPECT_EQ(p.Scheduled, 0);  // "Set to manual update only."
    EXPECT_EQ(p.UpdateOnStartup, 0);
    EXPECT_EQ(p.SuccessCount, 1);
    EXPECT_EQ(p.ChannelDir.substr(0, 3), Item(c)->GetChannelDir().substr(0, 3));
    EXPECT_TRUE(Exists(VersionPath(cache, p, 0))) << p.Location;
    EXPECT_TRUE(model.Contains(p.Id));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Index", "Same", "Same (2)", "Sub dir", "Sub", "B"}));
  const ProfileValues channel = Item(c)->Snapshot();
  EXPECT_EQ(channel.Kind, kind::kChannelWithPages);
  // SetUp turned on NotifyOnScreen, yet a first update that only creates pages must leave no
  // notice pending.
  EXPECT_EQ(channel.NotifyPending, 0);
  EXPECT_EQ(channel.UnseenChildren, 6);
  EXPECT_EQ(channel.LinksFollowed, 6);
  EXPECT_EQ(channel.LastChangeTime, clock.Now());
  EXPECT_EQ(Item(s)->GetUnseenChildren(), 6);
  EXPECT_EQ(ImageOf(c), 25);
  // New pages go before their first sibling.
  EXPECT_EQ(model.Entry(doc.tree_order().Children(c).front())->label, "B");
}

// When storing is refused, the update must leave things as they were: no page records, no unseen
// count on the parent, and the Channel's kind unchanged, where a successful run would turn it into
// kChannelWithPages.
TEST_F(LinkFollowTest, APageThatCannotBeStoredGetsNoRecordAndFailsTheUpdate) {
  test::FailingFiles files;
  files.refuse_every_move = true;
  // The environment keeps a pointer to this local object, so it has to be set before Update and
  // must outlive the update.
  env.files = &files;
  ShowAll();
  Update(c);
  const auto done = Done();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_TRUE(done[0].failed);
  EXPECT_TRUE(Pages().empty());
  const ProfileValues channel = Item(c)->Snapshot();
  EXPECT_EQ(channel.LastError, "*** Error - The new version cannot be stored: " +
                                   std::system_category().message(EACCES));
  EXPECT_EQ(channel.Kind, kind::kChannelFollowing);
  EXPECT_EQ(Item(s)->GetUnseenChildren(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(work_dir));  // no scratch file left
}

TEST_F(LinkFollowTest, LaterUpdatesFetchOnlyTheChannelPageAndNewPages) {
  Update(c);
  Done();
  fetcher.OnlyGet("http://www.site.test/news/b.htm",
                  {Header(), Page("B", Link("new.htm"))});  // not fetched: known
  // Remembers how many calls the first update made, so that only those of the second are compared
  // below.
  const std::size_t before = fetcher.calls().size();
  Update(c);
  Done();
  const auto calls = fetcher.calls();
  const std::vector<std::string> second(calls.begin() + static_cast<long>(before), calls.end());
  // Five of the six pages come from stored copies, so the network sees only the Channel's own
  // page. The changed b.htm is not read again, and its link to new.htm therefore stays unknown.
  EXPECT_EQ(second, (std::vector<std::string>{"HEAD http://www.site.test/news/index.htm",
                                              "GET http://www.site.test/news/index.htm"}));
  EXPECT_EQ(Pages().size(), 6u);
  EXPECT_EQ(Item(c)->GetLinksFollowed(), 12);  // six more entries visited, from stored copies
}

// The Channel's page is itself depth 0 and still gets a record, but its links would be depth 1 and
// are left out.
TEST_F(LinkFollowTest, DepthZeroVisitsOnlyTheChannelPage) {
  Item(c)->SetLinkDepth(0);
  Item(c)->SetScheduleNewPages(1);
  Update(c);
  Done();
  EXPECT_EQ(Gets(), std::vector<std::string>{"index.htm"});
  const auto pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]->GetLocation(), kLocation);
  // ScheduleNewPages is 1 here, so the new page takes part in scheduling and startup updates; in
  // the first test it is 0 and both fields come out 0.
  EXPECT_EQ(pages[0]->GetScheduled(), 1);
  EXPECT_EQ(pages[0]->GetUpdateOnStartup(), 1);
  EXPECT_EQ(Item(c)->GetKind(), kind::kChannelWithPages);
}

TEST_F(LinkFollowTest, ExternalLinksWhenAllowed) {
  Item(c)->SetFollowExternalLinks(1);
  fetcher.OnGet("http://other.test/x.htm", {Header(), Page("Other", "elsewhere")});
  Update(c);
  Done();
  const auto gets = fetcher.calls();
  EXPECT_NE(std::find(gets.begin(), gets.end(), "GET http://other.test/x.htm"), gets.end());
  // The six pages of the site plus the one on other.test.
  EXPECT_EQ(Pages().size(), 7u);
}

// A followed page that answers 404 is counted in IncorrectLinks and gets no record, leaving five
// of the six pages. The update as a whole still succeeds, and the Channel shows no error.
TEST_F(LinkFollowTest, FailedFollowedPageOnlyCountsAsIncorrect) {
  fetcher.OnlyGet("http://www.site.test/news/sub", {"**** Error - HTTP/1.0 404 Not Found", ""});
  Update(c);
  const auto done = Done();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_FALSE(done[0].failed);
  EXPECT_EQ(Item(c)->GetIncorrectLinks(), 1);
  EXPECT_EQ(Item(c)->GetLastError(), "");
  EXPECT_EQ(Pages().size(), 5u);
}

// No login is queued, so the scripted user interface answers nullopt. The request must carry the
// Channel's name but the address of the page that asked, and giving up on it must not count as a
// failure of the Channel.
TEST_F(LinkFollowTest, LoginOnAFollowedPageNamesIt) {
  Item(c)->SetPromptForLogin(1);
  fetcher.OnlyGet("http://www.site.test/news/sub",
                  {"*** UserID and Password required for this Channel - HTTP/1.0 401", ""});
  Update(c);
  Done();
  ASSERT_EQ(ui.logins().size(), 1u);  // cancelled: the page is skipped
  EXPECT_EQ(ui.logins()[0].name, "chan");
  EXPECT_EQ(ui.logins()[0].location, "http://www.site.test/news/sub");
  EXPECT_EQ(Pages().size(), 5u);
  EXPECT_EQ(Item(c)->GetFailureCount(), 0);
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// A Channel on a secure page: links of either scheme to its host are
// followed, scheme-relative ones take the page's scheme, others stay out.
TEST_F(LinkFollowTest, SecurePageFollowsLinksOfBothSchemesToItsHost) {
  const std::string secure = "https://www.site.test/news/index.htm";
  Item(c)->SetLocation(secure);
  // One level is enough here, as the linked pages contain no links of their own.
  Item(c)->SetLinkDepth(1);
  fetcher.OnGet(secure, {Header(), Page("Secure", Link("http://www.site.test/news/plain.htm") +
                                                      Link("https://www.site.test/news/tls.htm") +
                                                      Link("//www.site.test/news/relative.htm") +
                                                      Link("https://other.test/x.htm"))});
  for (const char* page :
       {"http://www.site.test/news/plain.htm", "https://www.site.test/news/tls.htm",
        "https://www.site.test/news/relative.htm"})
    fetcher.OnGet(page, {Header(), Page(page, "found")});
  Update(c);
  Done();
  std::vector<std::string> gets;
  for (const auto& call : fetcher.calls())
    if (call.starts_with("GET ")) gets.push_back(call.substr(4));
  EXPECT_EQ(gets, (std::vector<std::string>{secure, "http://www.site.test/news/plain.htm",
                                            "https://www.site.test/news/tls.htm",
                                            "https://www.site.test/news/relative.htm"}));
  // The secure page itself and the three it links to on its host; other.test stays out.
  EXPECT_EQ(Pages().size(), 4u);
}

}  // namespace
}  // namespace tl
