// Start-up after an improper end and with damaged profiles: the newest whole
// data is kept, a damaged file is kept aside and never becomes the backup,
// and the cache is made to agree with the records.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "model/cache_layout.h"
#include "model/doc.h"
#include "model/profile_file.h"
#include "support/fake_clock.h"
#include "support/plain_secret_box.h"
#include "support/recording_sink.h"
#include "support/sandbox.h"
#include "support/scripted_ui.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;
using namespace std::string_literals;

constexpr const char* kWarning =
    "Tidelantern was improperly shut down. Your cache has been recovered, but if you experience "
    "problems when you send a Channel to the browser (it displays a message that it cannot find "
    "the Channel), just update the Channel again.";

class DocRecovery : public ::testing::Test {
 protected:
  // 1997-06-23 12:00:00 UTC; the tests run with TZ=UTC.
  DocRecovery() : clock(867067200) { fs::create_directories(cache_dir()); }

  std::string cache_dir() const { return sandbox.dir() + "Cache/"; }
  std::string profile() const { return cache_dir() + "Marrowv.prf"; }
  std::string backup() const { return cache_dir() + "Marrowv.prb"; }

  std::string Profile(int count) const {
    std::vector<std::shared_ptr<CProfile>> records;
    for (int id = 0; id < count; ++id) {
      auto record = std::make_shared<CProfile>(id);
      record->SetName("Item " + std::to_string(id));
      records.push_back(record);
    }
    return WriteProfile(records, secrets);
  }

  // One start-up as the front ends run it; answers the number of items.
  std::size_t Start() {
    doc = std::make_unique<CWathDoc>(ui, sink, clock, secrets, cache_dir());
    doc->RecoverFromBackup();
    EXPECT_TRUE(doc->OpenProfile());
    return doc->ItemCount();
  }

  std::vector<std::string> DamagedCopies() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(cache_dir())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("Marrowv.prf.damaged-")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test::Sandbox sandbox;
  test::ScriptedUi ui;
  test::RecordingSink sink;
  test::FakeClock clock;
  test::PlainSecretBox secrets;
  std::unique_ptr<CWathDoc> doc;
};

TEST_F(DocRecovery, ImproperEndKeepsAWholeNewerProfileAsTheNewBackup) {
  WriteFile(backup(), Profile(2));   // taken when the crashed run started
  WriteFile(profile(), Profile(5));  // saved by that run later on
  EXPECT_EQ(Start(), 5u);
  EXPECT_EQ(ui.texts(), std::vector<std::string>{kWarning});
  EXPECT_TRUE(doc->LoadedWhole());
  EXPECT_EQ(ReadFile(backup()), Profile(5));
  EXPECT_TRUE(DamagedCopies().empty());
}

// Only a fresh start makes an empty profile: after an improper end beside a
// backup with records it was emptied by the crash, and there is nothing in
// it to keep aside.
TEST_F(DocRecovery, ImproperEndRestoresAnEmptiedProfileFromTheBackup) {
  WriteFile(backup(), Profile(3));
  WriteFile(profile(), "");
  EXPECT_EQ(Start(), 3u);
  EXPECT_EQ(ui.texts(), std::vector<std::string>{kWarning});
  EXPECT_EQ(ReadFile(profile()), Profile(3));
  EXPECT_TRUE(DamagedCopies().empty());
}

// The same damage with and without an improper end before it.
TEST_F(DocRecovery, DamagedProfileIsKeptAsideAndNeverBecomesTheBackup) {
  const std::string whole = Profile(4);
  std::string count_one_short = whole;
  count_one_short[0] = 3;
  const struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut inside a record", whole.substr(0, whole.size() / 2)},
      {"zero-filled", std::string(whole.size(), '\0')},
      {"record count one short", count_one_short},
  };
  for (const Case& c : cases) {
    for (const bool improper_end : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (improper_end ? ", after an improper end" : ""));
      for (const auto& entry : fs::directory_iterator(cache_dir())) fs::remove(entry.path());
      ui.Clear();
      WriteFile(profile(), c.bytes);
      if (improper_end) WriteFile(backup(), Profile(2));

      const std::size_t loaded = Start();
      const auto copies = DamagedCopies();
      ASSERT_EQ(copies, std::vector<std::string>{"Marrowv.prf.damaged-19970623-120000"});
      EXPECT_EQ(ReadFile(cache_dir() + copies[0]), c.bytes);
      EXPECT_EQ(fs::status(cache_dir() + copies[0]).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
      if (improper_end) {
        // The whole backup replaces the damaged file and stays as it was.
        EXPECT_EQ(loaded, 2u);
        EXPECT_TRUE(doc->LoadedWhole());
        EXPECT_EQ(ui.texts(), std::vector<std::string>{kWarning});
        EXPECT_EQ(ReadFile(profile()), Profile(2));
        EXPECT_EQ(ReadFile(backup()), Profile(2));
      } else {
        EXPECT_FALSE(doc->LoadedWhole());
        EXPECT_LE(loaded, 4u);
        EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Cannot Load Profile",
                                                        "The damaged profile is kept as " +
                                                            cache_dir() + copies[0] + "."}));
        EXPECT_FALSE(fs::exists(backup()));
        EXPECT_EQ(ReadFile(profile()), c.bytes);
        // Going on with what was read, as the desktop does: once saved it
        // is whole again and marks the running system.
        doc->SetModified();
        ASSERT_TRUE(doc->SaveProfile());
        EXPECT_TRUE(doc->LoadedWhole());
        EXPECT_EQ(ReadFile(backup()), ReadFile(profile()));
      }
    }
  }
}

TEST_F(DocRecovery, DamagedCopiesAreNeverOverwrittenNorRepeated) {
  WriteFile(profile(), "\x05\x00garbage"s);
  Start();
  Start();  // the same damage met again: no second copy
  EXPECT_EQ(DamagedCopies().size(), 1u);
  WriteFile(profile(), "\x05\x00other garbage"s);
  Start();  // other bytes in the same second get a name of their own
  EXPECT_EQ(DamagedCopies(), (std::vector<std::string>{"Marrowv.prf.damaged-19970623-120000",
                                                       "Marrowv.prf.damaged-19970623-120000-2"}));
  EXPECT_EQ(ReadFile(cache_dir() + DamagedCopies()[0]), "\x05\x00garbage"s);
}

TEST_F(DocRecovery, ProfileThatIsNotARegularFileIsRefused) {
  ASSERT_EQ(::mkfifo(profile().c_str(), 0600), 0);
  doc = std::make_unique<CWathDoc>(ui, sink, clock, secrets, cache_dir());
  doc->RecoverFromBackup();
  EXPECT_FALSE(doc->OpenProfile());
  EXPECT_EQ(ui.texts(),
            std::vector<std::string>{"An Error has occurred when creating the user profile"});
  EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(DocRecovery, ImproperEndReconcilesTheCacheWithTheRecords) {
  auto subject = std::make_shared<CProfile>(0);
  subject->SetKind(kind::kSubject);
  subject->SetSubjectDir("News00/");
  auto channel = std::make_shared<CProfile>(1);
  channel->SetParentId(0);
  channel->SetKind(kind::kSeen);
  channel->SetSubjectDir("News00/");
  channel->SetChannelDir("abc000");
  channel->SetVersionTag("00");
  channel->SetFileExt(".htm");
  channel->SetLastVersionTag("01");
  channel->SetCheckStamp("HTTP/1.0 200 OK\nLast-Modified: Mon, 23 Jun 1997\n");
  auto older = std::make_shared<CProfile>(2);
  CopyProfileProperties(*channel, *older);
  older->SetParentId(1);
  older->SetKind(kind::kOlderSeen);
  older->SetVersionTag("01");
  auto seen = std::make_shared<CProfile>(3);
  CopyProfileProperties(*channel, *seen);
  seen->SetChannelDir("def000");
  const std::string profile_bytes = WriteProfile({subject, channel, older, seen}, secrets);
  WriteFile(profile(), profile_bytes);
  WriteFile(backup(), profile_bytes);

  const std::string dir = cache_dir() + "News00/";
  fs::create_directories(dir);
  fs::create_directories(cache_dir() + "Other00/");
  // abc00000.htm, the Channel's current version, is missing.
  const std::vector<std::string> kept = {
      dir + "abc00001.htm",              // the older version's file
      dir + "def00000.htm",              // the current version of item 3
      dir + "notes.txt",                 // not one of our names
      cache_dir() + "xyz00000.htm",      // not inside a Subject's directory
      cache_dir() + "Other00/q0000.htm"  // a directory no Subject names
  };
  const std::vector<std::string> orphans = {dir + "abc00002.htm", dir + "xyz00000.htm",
                                            dir + "p0a00100.gif"};
  for (const auto& path : kept) WriteFile(path, "kept");
  for (const auto& path : orphans) WriteFile(path, "orphan");

  EXPECT_EQ(Start(), 4u);
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  for (const auto& path : orphans) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_EQ(doc->FindItem(1)->GetCheckStamp(), "");
  EXPECT_NE(doc->FindItem(3)->GetCheckStamp(), "");
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{
                            kWarning,
                            "The cache was checked after the improper shutdown: 1 current "
                            "versions are missing and will be retrieved again at the next "
                            "update; 3 version files that no item names were removed."}));

  // After a proper end nothing is checked.
  for (const auto& path : orphans) WriteFile(path, "orphan");
  fs::remove(backup());
  ui.Clear();
  Start();
  for (const auto& path : orphans) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(ui.texts().empty());
}

}  // namespace
}  // namespace tl
