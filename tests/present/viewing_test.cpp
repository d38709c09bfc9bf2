/*
 * Checks which page the viewing commands pick for an item, what they tell the user when they show
 * nothing, and which marks they change. A test builds a small tree with AddSubject and then Add,
 * since a child copies its parent's directory, and writes version files with Versions only where a
 * comparison has to read them. It then calls ShowStored, ShowUpdates, ViewChannel or
 * ViewNextUpdated through the shared environment. The outcome is read from the returned display,
 * the texts gathered in `ui`, the messages gathered in `sink` and the items themselves. Texts and
 * messages pile up over calls, so a test with several steps clears them in between.
 */
#include "present/viewing.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/cache_layout.h"
#include "present/version_fixture.h"
#include "support/fake_clock.h"
#include "support/plain_secret_box.h"
#include "support/recording_sink.h"
#include "support/sandbox.h"
#include "support/scripted_ui.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

class ViewingTest : public ::testing::Test {
 protected:
  ViewingTest()
      : doc(ui, sink, clock, secrets, sandbox.dir() + "Cache/"),
        env{doc, sandbox.dir(), ViewOptions{}} {
    // Made up front because the document is only given this path; version files and their Subject
    // directories go below it.
    fs::create_directories(doc.cache_dir());
  }

  // Adds a top-level Subject. `unseen` is stored as given and Add never raises it, so a test that
  // checks the counter has to pass the starting value it wants.
  int AddSubject(int unseen = 0) {
    const int id = doc.NewItem();
    auto s = doc.FindItem(id);
    // A Subject is its own parent, while the tree order places it under the root.
    s->SetParentId(id);
    s->SetKind(kind::kSubject);
    s->SetSubjectDir("Subj" + std::to_string(id) + "/");
    s->SetUnseenChildren(unseen);
    doc.tree_order().Insert(id, TreeOrder::kRoot, false);
    return id;
  }

  // A Channel, page or older version below `parent`, sharing its parent's
  // directory and file prefix for older versions.
  int Add(int parent, int item_kind, const std::string& tag = "00",
          const std::string& last = "00") {
    const int id = doc.NewItem();
    auto p = doc.FindItem(parent);
    auto c = doc.FindItem(id);
    c->SetParentId(parent);
    c->SetKind(item_kind);
    c->SetSubjectDir(p->GetSubjectDir());
    // An older version takes over its Channel's prefix, so their file names differ only in the
    // tag. Any other item gets a prefix of its own: item 2 below Subject 1 has "Subj1/" and "ch2",
    // and its files start with "Subj1/ch2".
    c->SetChannelDir(kind::IsOlderVersion(item_kind) ? p->GetChannelDir()
                                                     : "ch" + std::to_string(id));
    c->SetFileExt(".htm");
    c->SetVersionTag(tag);
    c->SetLastVersionTag(last);
    c->SetName("Item " + std::to_string(id));
    // Siblings stay in the order they were added; the tests for the first page and for the next
    // update rely on it.
    doc.tree_order().Insert(id, parent, false);
    return id;
  }

  // Only works out the path. Many tests never write this file and compare the path alone.
  std::string Stored(int id) {
    return StoredFilePath(doc.cache_dir(), doc.FindItem(id)->Snapshot());
  }

  // Writes versions 00..count-1 of the item from the given pages, newest first.
  void Versions(int id, const std::vector<std::string>& pages) {
    // The item's last version tag is not touched, so the caller must have set it to match: two
    // pages go with "01", five with "04". A failed assertion in WriteVersion leaves that helper
    // only, and the loop goes on.
    auto item = doc.FindItem(id);
    for (std::size_t n = 0; n < pages.size(); ++n)
      test::WriteVersion(sandbox, doc.cache_dir(), *item, static_cast<int>(n), pages[n],
                         test::DateOf(static_cast<int>(n)));
  }

  int Kind(int id) { return doc.FindItem(id)->GetKind(); }
  int Unseen(int id) { return doc.FindItem(id)->GetUnseenChildren(); }

  // Members are built in this order, and it matters: the document takes the sandbox path, `ui`,
  // `sink`, `clock` and `secrets`, and the environment takes the document. Moving `doc` or `env`
  // up would use members before they exist.
  test::Sandbox sandbox;
  test::ScriptedUi ui;
  test::RecordingSink sink;
  test::FakeClock clock{867000000};
  test::PlainSecretBox secrets;
  CWathDoc doc;
  ViewEnvironment env;
};

// The two pages share Alpha and differ in the second paragraph, so Beta counts as deleted and
// Gamma as new.
const std::string kOldPage = "<html><body><p>Alpha paragraph.<p>Beta paragraph.</body></html>";
const std::string kNewPage = "<html><body><p>Alpha paragraph.<p>Gamma paragraph.</body></html>";

TEST_F(ViewingTest, ChannelWithoutOlderVersion) {
  const int s = AddSubject();
  const int c = Add(s, kind::kSeen);
  // Highlights are preferred, but the last version tag is still "00", so there is no older version
  // to compare with.
  env.options.preference = ViewMode::Highlighted;

  // "View Channel" falls back to the stored page without a word.
  auto shown = ViewChannel(env, c);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->file, Stored(c));
  EXPECT_EQ(shown->url, "file://" + Stored(c));
  EXPECT_EQ(shown->item_id, c);
  EXPECT_TRUE(ui.texts().empty());

  // The pop-up menu's "Highlighted Updates" says why nothing is shown.
  EXPECT_FALSE(ShowUpdates(env, c, ViewMode::Highlighted, false));
  EXPECT_EQ(ui.texts(), std::vector<std::string>{view_text::kNoOlderVersions});
}

TEST_F(ViewingTest, CommandsThatCannotActSayWhy) {
  struct Case {
    const char* name;
    int item_kind;
    int update_state;
    ViewMode mode;
    std::vector<std::string> messages;
  };
  // A Channel that is following links but has no pages is the one case that stays silent; the
  // others each give one message, which for an item never retrieved depends on the mode.
  const std::vector<Case> cases = {
      {"never retrieved, stored",
       kind::kNeverRetrieved,
       0,
       ViewMode::NoHighlights,
       {view_text::kNothingRetrievedStored}},
      {"never retrieved, updates",
       kind::kNeverRetrieved,
       0,
       ViewMode::OnlyUpdates,
       {view_text::kNothingRetrievedUpdates}},
      {"following links without pages", kind::kChannelFollowing, 0, ViewMode::Highlighted, {}},
      {"updating, stored",
       kind::kSeen,
       state::kUpdating,
       ViewMode::NoHighlights,
       {view_text::kBeingUpdated}},
      {"updating, updates",
       kind::kUnseen,
       state::kUpdating,
       ViewMode::AllUpdates,
       {view_text::kBeingUpdated}},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    // The cases share one `ui`, so a text left from the case before would spoil the comparison.
    ui.Clear();
    const int s = AddSubject();
    const int c = Add(s, test_case.item_kind);
    doc.FindItem(c)->SetUpdateState(test_case.update_state);
    // The last argument asks for the stored page as a fallback, yet in these states even that is
    // not shown.
    EXPECT_FALSE(ShowUpdates(env, c, test_case.mode, true));
    EXPECT_EQ(ui.texts(), test_case.messages);
    EXPECT_EQ(Kind(c), test_case.item_kind);  // nothing marked seen
  }
}

TEST_F(ViewingTest, EmptyTree) {
  EXPECT_FALSE(ShowStored(env, CWathDoc::kNoItem));
  EXPECT_TRUE(ui.texts().empty());
  EXPECT_FALSE(ShowUpdates(env, CWathDoc::kNoItem, ViewMode::OnlyUpdates, false));
  EXPECT_EQ(ui.texts(), std::vector<std::string>{view_text::kNothingToView});
  ui.Clear();
  // With no items at all the search ends silently. The message about no updated Channels belongs
  // to a tree that has items but none unseen.
  auto outcome = ViewNextUpdated(env, CWathDoc::kNoItem);
  EXPECT_EQ(outcome.id, CWathDoc::kNoItem);
  EXPECT_TRUE(ui.texts().empty());
}

TEST_F(ViewingTest, ViewingAnUnseenUpdateMarksItSeenOnce) {
  const int s = AddSubject(/*unseen=*/2);
  const int c = Add(s, kind::kUnseen);
  // Clears the flag after the tree is built, so that finding it set later proves the viewing
  // changed the document.
  doc.SetModified(false);

  auto shown = ShowStored(env, c);
  ASSERT_TRUE(shown);
  EXPECT_EQ(Kind(c), kind::kSeen);
  EXPECT_EQ(Unseen(s), 1);
  EXPECT_TRUE(doc.IsModified());
  auto images = sink.All<MsgSetImage>();
  // The counter went from 2 to 1, so the Subject still has an unseen child and its image is not
  // sent again.
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].id, c);
  EXPECT_EQ(images[0].image, kind::kSeen);

  // Empties the sink before the second viewing. The item is already seen by then, so neither the
  // counter nor an image may change.
  sink.Take();
  ShowStored(env, c);
  EXPECT_EQ(Unseen(s), 1);
  EXPECT_TRUE(sink.All<MsgSetImage>().empty());
}

// The counter belongs to the Subject, two levels above the older version, and not to the Channel
// between them.
TEST_F(ViewingTest, UnseenOlderVersionCountsInItsChannelsParent) {
  const int s = AddSubject(/*unseen=*/1);
  const int c = Add(s, kind::kSeen, "00", "01");
  const int older = Add(c, kind::kOlderUnseen, "01");
  doc.FindItem(older)->SetUpdateState(state::kWaiting);

  ASSERT_TRUE(ShowStored(env, older));
  EXPECT_EQ(Kind(older), kind::kOlderSeen);
  EXPECT_EQ(Unseen(s), 0);
  const auto images = sink.All<MsgSetImage>();
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].id, older);
  // An item with an update state does not use its bare kind as the image; the state is added on
  // top of the kind and a fixed offset.
  EXPECT_EQ(images[0].image, kind::kOlderSeen + 13 + state::kWaiting);
  EXPECT_EQ(images[1].id, s);  // the Subject has no unseen child left
  EXPECT_EQ(images[1].image, kind::kSubject);
}

TEST_F(ViewingTest, ChannelWithPagesShowsItsFirstPage) {
  const int s = AddSubject();
  const int c = Add(s, kind::kChannelWithPages);
  const int page = Add(c, kind::kSeen);
  // A second page, so that taking the first one is a real choice.
  Add(c, kind::kSeen);

  auto shown = ShowStored(env, c);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->item_id, page);
  EXPECT_EQ(shown->file, Stored(page));
  // The selection has to move as well, because the page shown is not the item that was asked for.
  const auto selections = sink.All<MsgSelectEntry>();
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_EQ(selections[0].id, page);
}

TEST_F(ViewingTest, CommandFileDisplay) {
  struct Case {
    std::string display;
    std::string url;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"/srv/pages/news.htm", "file:///srv/pages/news.htm", "/srv/pages/news.htm"},
      {"www.example.test/index.htm", "http://www.example.test/index.htm", ""},
      {"http://example.test/", "http://example.test/", ""},
      {"file:///tmp/a.htm", "file:///tmp/a.htm", ""},
  };
  for (const Case& test_case : cases) {
    auto shown = ShowStored(env, CWathDoc::kNoItem, "Admin", test_case.display);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->url, test_case.url);
    EXPECT_EQ(shown->file, test_case.file);
    EXPECT_EQ(shown->item_id, CWathDoc::kNoItem);
  }
  // No item is involved, so nothing is marked seen or selected.
  EXPECT_TRUE(sink.Take().empty());
}

TEST_F(ViewingTest, HighlightedUpdatesOfAnUnseenChannel) {
  const int s = AddSubject(/*unseen=*/1);
  const int c = Add(s, kind::kUnseen, "00", "01");
  Versions(c, {kNewPage, kOldPage});
  env.options.show_deleted = true;

  auto shown = ShowUpdates(env, c, ViewMode::Highlighted, false);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->file, sandbox.dir() + "Highlite.htm");
  EXPECT_EQ(shown->url, "file://" + sandbox.dir() + "Highlite.htm");
  const std::string page = ReadFile(shown->file);
  EXPECT_NE(page.find("Gamma paragraph."), std::string::npos);
  EXPECT_NE(page.find("Beta paragraph."), std::string::npos);   // deleted text included
  EXPECT_NE(page.find("Alpha paragraph."), std::string::npos);  // whole page
  EXPECT_EQ(Kind(c), kind::kSeen);
  EXPECT_EQ(Unseen(s), 0);
  EXPECT_TRUE(ui.texts().empty());

  // The same two versions in another mode and another output file: unchanged Alpha drops out, and
  // Beta goes with the deleted text, which leaves Gamma.
  env.options.show_deleted = false;
  shown = ShowUpdates(env, c, ViewMode::OnlyUpdates, false);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->file, sandbox.dir() + "DiffOnly.htm");
  const std::string only = ReadFile(shown->file);
  EXPECT_NE(only.find("Gamma paragraph."), std::string::npos);
  EXPECT_EQ(only.find("Beta paragraph."), std::string::npos);
  EXPECT_EQ(only.find("Alpha paragraph."), std::string::npos);
}

TEST_F(ViewingTest, OlderVersionWithAllUpdatesComparesDownToTheLastVersion) {
  const int s = AddSubject();
  // The tag "04" names the last of the five files 00 to 04 and is where the chain of comparisons
  // ends.
  const int c = Add(s, kind::kSeen, "00", "04");
  std::vector<std::string> pages;
  for (int n = 0; n <= 4; ++n)
    pages.push_back("<html><body><p>Paragraph of version " + std::to_string(n) + ".</body></html>");
  Versions(c, pages);
  const int older = Add(c, kind::kOlderUnseen, "02");
  // The older version's own record does not decide where the files are.
  doc.FindItem(older)->SetChannelDir("elsewhere");

  auto shown = ShowUpdates(env, older, ViewMode::AllUpdates, false);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->file, sandbox.dir() + "DiffAll.htm");
  const std::string page = ReadFile(shown->file);
  // 02 against 03, 03 against 04: two sections, each ending with the rule.
  EXPECT_NE(page.find(test::DateOf(2) + "</FONT> -- <FONT SIZE=-1>" + test::DateOf(3)),
            std::string::npos);
  EXPECT_NE(page.find(test::DateOf(3) + "</FONT> -- <FONT SIZE=-1>" + test::DateOf(4)),
            std::string::npos);
  // Version 01 is newer than 02, so its date, "1997/05/02 - 10:30 AM", must not appear.
  EXPECT_EQ(page.find(test::DateOf(1)), std::string::npos);
  // One rule closes each comparison, so the count gives the number of pairs: from 02 down to 04
  // there are two.
  std::size_t rules = 0;
  for (auto at = page.find("<HR> \n \n"); at != std::string::npos;
       at = page.find("<HR> \n \n", at + 1))
    ++rules;
  EXPECT_EQ(rules, 2u);
  EXPECT_EQ(Kind(older), kind::kOlderSeen);
}

TEST_F(ViewingTest, OlderVersionOfAChannelBeingUpdated) {
  const int s = AddSubject();
  const int c = Add(s, kind::kSeen, "00", "01");
  const int older = Add(c, kind::kOlderUnseen, "01");
  // Only the Channel is marked as updating. Its older version has no such state of its own but is
  // refused all the same, even with the fallback allowed.
  doc.FindItem(c)->SetUpdateState(state::kUpdating);
  EXPECT_FALSE(ShowUpdates(env, older, ViewMode::OnlyUpdates, true));
  EXPECT_EQ(ui.texts(), std::vector<std::string>{view_text::kBeingUpdated});
  EXPECT_EQ(Kind(older), kind::kOlderUnseen);
}

TEST_F(ViewingTest, OnlyRelevantOnAChannelWithoutKeywordsShowsTheStoredPage) {
  const int s = AddSubject();
  const int c = Add(s, kind::kSeen, "00", "01");
  // Both versions exist, so a comparison would be possible; the missing keywords alone lead to the
  // stored page, although no fallback is asked for.
  Versions(c, {kNewPage, kOldPage});
  env.options.show_relevant = true;
  auto shown = ShowUpdates(env, c, ViewMode::Highlighted, false);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->file, Stored(c));
  EXPECT_TRUE(ui.texts().empty());
}

TEST_F(ViewingTest, FollowedPageWithoutOlderVersion) {
  const int s = AddSubject();
  const int c = Add(s, kind::kChannelWithPages);
  const int page = Add(c, kind::kUnseen);
  doc.FindItem(c)->SetKeywords("gamma");
  doc.FindItem(page)->SetKeywords("gamma");
  Versions(page, {"<html><body><p>Alpha paragraph.<p>Gamma paragraph.</body></html>"});

  auto shown = ShowUpdates(env, page, ViewMode::AllUpdates, false);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->file, sandbox.dir() + "DiffAll.htm");
  const std::string out = ReadFile(shown->file);
  // Only the relevant block, in a table; one date, no comparison.
  EXPECT_NE(out.find("<tr><td>\n<!--mV"), std::string::npos);
  EXPECT_NE(out.find("Gamma paragraph."), std::string::npos);
  EXPECT_EQ(out.find("Alpha paragraph."), std::string::npos);
  // The dates of two compared versions are joined by " -- ", so its absence shows that a single
  // version was used.
  EXPECT_EQ(out.find(" -- "), std::string::npos);
  EXPECT_NE(out.find("<table bgcolor=\"#FFFFCC\""), std::string::npos);
  EXPECT_EQ(Kind(page), kind::kSeen);

  // Without keywords on the Channel there is nothing to compare: silently
  // nothing, or the stored page when asked to fall back.
  doc.FindItem(c)->SetKeywords("");
  // The page still has its own keyword "gamma"; the Channel's empty keywords decide.
  EXPECT_FALSE(ShowUpdates(env, page, ViewMode::OnlyUpdates, false));
  EXPECT_TRUE(ui.texts().empty());
  auto stored = ShowUpdates(env, page, ViewMode::OnlyUpdates, true);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->file, Stored(page));
}

TEST_F(ViewingTest, MissingVersionFilesCannotBeShown) {
  const int s = AddSubject();
  // The tag "01" promises an older version, but no file is written for either one.
  const int c = Add(s, kind::kUnseen, "00", "01");
  EXPECT_FALSE(ShowUpdates(env, c, ViewMode::OnlyUpdates, false));
  EXPECT_EQ(ui.texts(), std::vector<std::string>{view_text::kCannotCreate});
  // An update that could not be shown stays unseen.
  EXPECT_EQ(Kind(c), kind::kUnseen);

  ui.Clear();
  auto stored = ShowUpdates(env, c, ViewMode::OnlyUpdates, true);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->file, Stored(c));
  // The fallback does not silence the message: the user is told, and then gets the stored page.
  EXPECT_EQ(ui.texts(), std::vector<std::string>{view_text::kCannotCreate});
}

TEST_F(ViewingTest, NextUpdatedWrapsAroundToTheTop) {
  const int s1 = AddSubject(1);
  const int c1 = Add(s1, kind::kUnseen);
  const int s2 = AddSubject();
  Add(s2, kind::kSeen);
  const int last = Add(s2, kind::kSeen);

  // The search starts at the last item of the tree, so it can reach `c1` only by going on from the
  // top.
  auto outcome = ViewNextUpdated(env, last);
  EXPECT_EQ(outcome.id, c1);
  ASSERT_TRUE(outcome.display);
  EXPECT_EQ(outcome.display->file, Stored(c1));
  EXPECT_EQ(Kind(c1), kind::kSeen);
  const auto selections = sink.All<MsgSelectEntry>();
  ASSERT_FALSE(selections.empty());
  EXPECT_EQ(selections.back().id, c1);
  // s1 holds the update and is opened; s2 holds none and is closed.
  ASSERT_EQ(outcome.expansions.size(), 2u);
  EXPECT_EQ(outcome.expansions[0].id, s1);
  EXPECT_TRUE(outcome.expansions[0].expanded);
  EXPECT_EQ(outcome.expansions[1].id, s2);
  EXPECT_FALSE(outcome.expansions[1].expanded);
  EXPECT_TRUE(ui.texts().empty());

  // Nothing unseen is left.
  outcome = ViewNextUpdated(env, c1);
  // Viewing `c1` above marked it seen, and it was the only unseen item.
  EXPECT_EQ(outcome.id, CWathDoc::kNoItem);
  EXPECT_FALSE(outcome.display);
  EXPECT_EQ(ui.texts(), std::vector<std::string>{view_text::kNoUpdatedChannels});
}

TEST_F(ViewingTest, NextUpdatedPrefersTheCurrentVersionAndSkipsUpdatingOnes) {
  const int s = AddSubject(3);
  const int busy = Add(s, kind::kUnseen);
  doc.FindItem(busy)->SetUpdateState(state::kUpdating);
  const int c = Add(s, kind::kUnseen, "00", "01");
  const int older = Add(c, kind::kOlderUnseen, "01");
  const int later = Add(s, kind::kUnseen);

  // Walk: busy, older, c, later. The busy one is passed over, the older
  // version is taken and then replaced by its Channel.
  auto outcome = ViewNextUpdated(env, CWathDoc::kNoItem);
  EXPECT_EQ(outcome.id, c);
  // Taking the Channel instead leaves the older version unseen, so a later search can still find
  // it.
  EXPECT_EQ(Kind(older), kind::kOlderUnseen);
  EXPECT_EQ(Kind(later), kind::kUnseen);

  // From c on, the next is `later`; after it the walk wraps to the older
  // version (the busy Channel still being passed over).
  EXPECT_EQ(ViewNextUpdated(env, c).id, later);
  // The Channel has been seen by now, so this time the older version is not replaced by it.
  EXPECT_EQ(ViewNextUpdated(env, later).id, older);
  EXPECT_EQ(Kind(older), kind::kOlderSeen);
}

}  // namespace
}  // namespace tl
