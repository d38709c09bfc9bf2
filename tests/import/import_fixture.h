// A document in a sandbox for the import suites, and a check of the items an
// import made against a table.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/doc.h"
#include "support/fake_clock.h"
#include "support/plain_secret_box.h"
#include "support/recording_sink.h"
#include "support/sandbox.h"
#include "support/scripted_ui.h"

namespace tl::test {

struct ExpectedItem {
  int id;
  int parent;  // the item's own Id for a Subject
  std::string name;
  std::string location;     // Channels only
  std::string subject_dir;  // a Channel's is its Subject's
  std::string channel_dir;  // Channels only
};

class ImportTest : public ::testing::Test {
 protected:
  static constexpr std::time_t kNow = 867000000;

  ImportTest() : clock(kNow), doc(ui, sink, clock, secrets, sandbox.dir() + "Cache/") {
    std::filesystem::create_directories(doc.cache_dir());
  }

  std::string Data(const std::string& name) const { return std::string(TL_TEST_DATA_DIR) + name; }

  // The table holds every item there is, in Id order. Each was made as a new
  // top-level Subject or never retrieved Channel, and announced to the tree.
  void ExpectItems(const std::vector<ExpectedItem>& expected) {
    ASSERT_EQ(doc.ItemCount(), expected.size());
    std::vector<int> inserted;
    for (const auto& insert : sink.All<MsgInsertItem>()) {
      inserted.push_back(insert.id);
      EXPECT_FALSE(insert.insert_first);
    }
    std::vector<int> ids;
    for (const auto& e : expected) ids.push_back(e.id);
    EXPECT_EQ(inserted, ids);
    EXPECT_EQ(sink.All<MsgRefreshStatus>().size(), expected.size());
    if (!expected.empty()) {
      EXPECT_TRUE(doc.IsModified());
    }

    const CProfile fresh(0);
    const ProfileValues defaults = fresh.Snapshot();
    for (const auto& e : expected) {
      SCOPED_TRACE("item " + std::to_string(e.id) + " " + e.name);
      auto item = doc.FindItem(e.id);
      ASSERT_TRUE(item);
      auto v = item->Snapshot();
      const bool subject = e.parent == e.id;
      EXPECT_EQ(v.ParentId, e.parent);
      EXPECT_EQ(v.Kind, subject ? kind::kSubject : kind::kNeverRetrieved);
      EXPECT_EQ(v.Name, e.name);
      EXPECT_EQ(v.Location, e.location);
      EXPECT_EQ(v.SubjectDir, e.subject_dir);
      EXPECT_EQ(v.ChannelDir, e.channel_dir);
      EXPECT_EQ(v.UpdateState, state::kIdle);
      EXPECT_EQ(v.NotifyPending, 0);
      EXPECT_EQ(v.CreatedTime, kNow);
      EXPECT_EQ(v.UnseenChildren, 0);
      EXPECT_EQ(v.LastChangeTime, 0);
      EXPECT_EQ(v.LastError, "");
      EXPECT_EQ(v.VersionTag, subject ? "" : "00");
      EXPECT_EQ(v.LastVersionTag, subject ? "" : "00");
      // Everything else as in a fresh record.
      EXPECT_EQ(v.KeepVersions, defaults.KeepVersions);
      EXPECT_EQ(v.Scheduled, defaults.Scheduled);
      EXPECT_EQ(v.Visible, 1);
      EXPECT_EQ(v.FollowLinks, 0);
      EXPECT_EQ(v.RecordVersion, defaults.RecordVersion);
      if (subject) {
        EXPECT_TRUE(std::filesystem::is_directory(doc.cache_dir() + e.subject_dir));
      }
    }
  }

  Sandbox sandbox;
  ScriptedUi ui;
  RecordingSink sink;
  FakeClock clock;
  PlainSecretBox secrets;
  CWathDoc doc;
};

}  // namespace tl::test
