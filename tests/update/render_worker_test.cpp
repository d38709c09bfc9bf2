// The update worker for items with RenderPage: the renderer replaces the GET
// after the up-to-date check, the rendered document is prepared, compared
// and stored like a fetched one, its links are followed, and the renderer's
// failures become the item's LastError.
#include <gtest/gtest.h>

#include <set>

#include "update/page_render.h"
#include "worker_fixture.h"

namespace tl {
namespace {

using test::Header;
using test::Page;
using test::ReadFile;
using test::WriteFile;

// Runs the update worker with a scripted renderer in place of the browser engine, next to the
// scripted HTTP fetcher of the fixture. A test queues replies with On, calls Update to run the
// worker on the test thread and Done to apply its messages, then looks at the item, the stored
// version files and the calls each fake recorded. The two call lists together show which way a
// page came: a rendered page appears in the renderer's list and leaves no GET in the fetcher's.
constexpr const char* kMonday = "Mon, 16 Jun 1997 07:00:00 GMT";

// Documents by location, as a renderer would have built them; the last one
// for a location repeats until another is scripted.
class ScriptedRenderer : public PageRenderer {
 public:
  void On(const std::string& location, std::string result, std::string document = "") {
    // Once the last reply has been served and is repeating, a new one replaces it instead of
    // queuing behind it. Replies scripted before that point are served in order.
    std::lock_guard guard(mutex_);
    auto& list = replies_[location];
    if (repeating_.erase(location)) list.clear();
    list.push_back({std::move(result), std::move(document)});
  }
  FetchResult RenderToFile(const std::string& location, const std::string& path,
                           const FetchControl& control) override {
    // The reply for a location without a script: a three-star error, so a forgotten On shows up as
    // a failed update with a telling text.
    std::pair<std::string, std::string> reply{
        "*** Error - The browser engine could not load the page: not scripted", ""};
    {
      std::lock_guard guard(mutex_);
      calls_.push_back(location);
      // Recorded as user and password around a colon, so a call without credentials leaves ":".
      credentials_.push_back(control.credentials.user_id + ":" + control.credentials.password);
      auto& list = replies_[location];
      if (!list.empty()) {
        reply = list.front();
        // The last reply stays in the list and its location is marked, which is how On knows that
        // it has been served.
        if (list.size() > 1)
          list.erase(list.begin());
        else
          repeating_.insert(location);
      }
    }
    FetchResult result;
    result.text = reply.first;
    // The outcome comes from the text, as with the fetcher; an empty text is a success. The
    // document is written for a success alone, so a failed render leaves no file of its own
    // making.
    result.outcome = ClassifyFetchText(result.text);
    if (result.outcome == FetchOutcome::kSuccess) WriteFile(path, reply.second);
    return result;
  }
  std::vector<std::string> calls() const {
    std::lock_guard guard(mutex_);
    return calls_;
  }
  std::vector<std::string> credentials() const {
    std::lock_guard guard(mutex_);
    return credentials_;
  }

 private:
  // Mutable so that the const accessors can lock it; they return copies, which stay valid while
  // further calls are recorded.
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> replies_;
  std::vector<std::string> calls_;
  std::vector<std::string> credentials_;
  std::set<std::string> repeating_;
};

class RenderWorkerTest : public test::WorkerFixture {
 protected:
  // Every test starts with a renderer and with RenderPage on; the tests of the other cases take
  // one of them away again.
  RenderWorkerTest() {
    env.renderer = &renderer;
    Item(c)->SetRenderPage(1);
  }
  std::vector<std::string> Gets() const {
    std::vector<std::string> gets;
    for (const auto& call : fetcher.calls())
      if (call.starts_with("GET ")) gets.push_back(call);
    return gets;
  }
  ScriptedRenderer renderer;
};

// Twenty numbered paragraphs make pages with different words differ clearly, and a search for
// "first 3" finds one paragraph of the first page.
std::string Words(const std::string& word) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "<p>" + word + " " + std::to_string(i) + "</p>\n";
  return text;
}

TEST_F(RenderWorkerTest, RenderedPagesAreStoredComparedAndAlwaysRetrieved) {
  // This GET reply is a trap: if the worker fetched the page as well, the call list checked below
  // would hold a GET.
  fetcher.OnGet(kLocation, {Header(kMonday), Page("Shell", "<div id=app></div>")});
  fetcher.OnHead(kLocation, {Header(kMonday), ""});
  renderer.On(kLocation, "", Page("Built", Words("first")));
  renderer.On(kLocation, "", Page("Built", Words("second")));

  Update(c);
  Done();
  EXPECT_EQ(Item(c)->GetKind(), kind::kUnseen);
  EXPECT_NE(ReadFile(Version(c, 0)).find("first 3"), std::string::npos);
  // Nothing to compare a header with next time: the stamp stays empty.
  EXPECT_EQ(Item(c)->GetCheckStamp(), "");

  // The check still runs (it finds logins and missing pages), but an
  // unchanged header does not stop the renderer.
  Item(c)->SetKind(kind::kSeen);
  Update(c);
  Done();
  // Two updates leave a single HEAD: the first retrieval goes straight to the renderer, the second
  // checks first.
  EXPECT_EQ(fetcher.calls(), std::vector<std::string>{std::string("HEAD ") + kLocation});
  EXPECT_EQ(renderer.calls(), (std::vector<std::string>{kLocation, kLocation}));
  EXPECT_EQ(Item(c)->GetKind(), kind::kUnseen);
  EXPECT_NE(ReadFile(Version(c, 0)).find("second 3"), std::string::npos);
  // The second document differs from the first, so the first was moved to version 1.
  EXPECT_NE(ReadFile(Version(c, 1)).find("first 3"), std::string::npos);
  EXPECT_EQ(Item(c)->GetLastError(), "");
}

TEST_F(RenderWorkerTest, WithoutTheOptionTheShellIsFetched) {
  Item(c)->SetRenderPage(0);
  fetcher.OnGet(kLocation, {Header(), Page("Shell", "<div id=app></div>")});
  Update(c);
  Done();
  EXPECT_TRUE(renderer.calls().empty());
  EXPECT_EQ(Gets().size(), 1u);
  EXPECT_NE(ReadFile(Version(c, 0)).find("app"), std::string::npos);
}

TEST_F(RenderWorkerTest, ATextLocationIsPreparedAsTheHtmlTheEngineBuilt) {
  const std::string location = "http://www.site.test/notes.txt";
  Item(c)->SetLocation(location);
  // The location ends in .txt, but the engine hands over HTML with the text already escaped.
  // Treating it as text would escape it again and turn &amp; into &amp;amp;.
  renderer.On(location, "", "<html><body><pre>plain &amp; simple</pre></body></html>");
  Update(c);
  Done();
  const std::string stored = ReadFile(Version(c, 0));
  EXPECT_NE(stored.find("plain &amp; simple"), std::string::npos);
  EXPECT_EQ(stored.find("<pre><html>"), std::string::npos);  // not wrapped as a text page
}

TEST_F(RenderWorkerTest, FailuresBecomeTheLastError) {
  // Attempts follow from the stars: three stars are tried again up to env.retries, which is 3,
  // while four stars end after one attempt and are stored with three.
  struct Case {
    std::string result;
    std::string last_error;
    std::size_t attempts;
  } cases[] = {
      {"*** Error - The browser engine could not load the page: net::ERR_CONNECTION_REFUSED",
       "*** Error - The browser engine could not load the page: net::ERR_CONNECTION_REFUSED", 3},
      {"**** Error - The page did not finish loading within 30 seconds",
       "*** Error - The page did not finish loading within 30 seconds", 1},
      {"*** Error - The page renderer ended unexpectedly (signal 11)",
       "*** Error - The page renderer ended unexpectedly (signal 11)", 3},
  };
  std::size_t calls = 0;
  for (const Case& row : cases) {
    // The reply of the row before is already repeating, so this one replaces it and every attempt
    // of the row gets the same result.
    renderer.On(kLocation, row.result);
    Update(c);
    Done();
    EXPECT_EQ(Item(c)->GetLastError(), row.last_error);
    // The renderer's list grows over the rows, so the calls made before this row are taken off:
    // after 3 and 1 calls the last row goes from 4 to 7.
    EXPECT_EQ(renderer.calls().size() - calls, row.attempts) << row.result;
    calls = renderer.calls().size();
    EXPECT_EQ(Item(c)->GetUpdateState(), state::kIdle);
  }
  EXPECT_EQ(Item(c)->GetConsecutiveFailures(), 3);
  EXPECT_TRUE(Gets().empty());
}

TEST_F(RenderWorkerTest, WithoutARendererTheUpdateFailsWithAText) {
  // The option stays on while the renderer is gone. The worker must fail with a text and must not
  // fall back to storing the unrendered shell.
  env.renderer = nullptr;
  Update(c);
  Done();
  EXPECT_EQ(Item(c)->GetLastError(),
            "*** Error - The browser engine is not available to render the page");
  EXPECT_TRUE(Gets().empty());
}

TEST_F(RenderWorkerTest, ALoginAskedForByTheRendererIsPromptedAndRepeated) {
  Item(c)->SetPromptForLogin(1);
  renderer.On(kLocation, "*** UserID and Password required for this Channel - HTTP status 401");
  renderer.On(kLocation, "", Page("Members", Words("members")));
  ui.QueueLogin(LoginAnswer{"joe", "secret"});
  Update(c);
  Done();
  EXPECT_EQ(ui.logins().size(), 1u);
  // The first call has no credentials; the second carries the answer from the dialog within the
  // same update.
  EXPECT_EQ(renderer.credentials(), (std::vector<std::string>{":", "joe:secret"}));
  EXPECT_NE(ReadFile(Version(c, 0)).find("members 3"), std::string::npos);
}

TEST_F(RenderWorkerTest, LinksAreFollowedInTheRenderedDocument) {
  // The fields are set under one lock, so the kind and the link options change together.
  Item(c)->WithLock([](ProfileValues& v) {
    v.Kind = kind::kChannelFollowing;
    v.FollowLinks = 1;
    v.LinkDepth = 1;
  });
  // The shell has no links; only the scripts add them.
  fetcher.OnGet(kLocation, {Header(), Page("Shell", "")});
  renderer.On(kLocation, "", Page("Index", "<a href=\"built.htm\">built</a>"));
  const std::string built = "http://www.site.test/news/built.htm";
  renderer.On(built, "", Page("Built page", Words("built")));
  Update(c);
  Done();
  // The address of the second call is the relative link built.htm resolved against the Channel's
  // location.
  EXPECT_EQ(renderer.calls(), (std::vector<std::string>{kLocation, built}));
  // The linked page gets an item of its own, found here by its location; the pointer stays null if
  // none was added.
  std::shared_ptr<CProfile> page;
  for (const auto& item : doc.Items())
    if (item->GetLocation() == built) page = item;
  ASSERT_TRUE(page);
  EXPECT_EQ(page->GetRenderPage(), 1);  // the page item renders its page too
  EXPECT_NE(ReadFile(VersionPath(cache, *page, 0)).find("built 3"), std::string::npos);
  EXPECT_TRUE(Gets().empty());
}

}  // namespace
}  // namespace tl
