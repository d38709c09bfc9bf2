// Paths from a command file never reach outside the system's directories:
// not by "..", not by absolute paths, not through a symbolic link in any
// component, not through a link swapped while a command runs. Every case
// runs with openat2 and with the component walk.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "command_fixture.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// Runs command files that try to leave the sandbox and checks that the outside directory stays as
// it was and that its secret does not turn up inside. EscapeFixture plants the links and compares
// the state before and after, and the parameterised tests repeat each script with both ways of
// resolving paths, chosen through env.use_openat2 before the run. LinkTest covers what may happen
// to a link itself, and SwapRaceTest changes the directories from a second thread while copies are
// under way.
struct EscapeCase {
  const char* name;
  std::string script;  // "OUT" stands for the outside directory
};

// Links planted in the working directory: "link" and "inside/deeper" to the
// outside directory, "last" to the secret file.
class EscapeFixture : public CommandFixture {
 protected:
  // Works once per sandbox, since create_symlink throws when the name is taken. The directory
  // inside is a real one, so that inside/deeper puts a link after a genuine first component.
  void Plant(bool use_openat2) {
    env.use_openat2 = use_openat2;
    fs::create_directories(sandbox / "inside");
    WriteFile(sandbox / "inside/own.txt", "own");
    fs::create_symlink(outside.path(), sandbox / "link");
    fs::create_symlink(outside / "secret.txt", sandbox / "last");
    fs::create_symlink(outside.path(), sandbox / "inside/deeper");
  }

  // Everything outside, by name and content.
  std::map<std::string, std::string> Outside() const {
    // Comparing two of these maps shows additions, removals and changed content alike. The map
    // sorts by path, so the order in which the iterator delivers entries does not matter.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(outside.path()))
      files[entry.path().string()] = entry.is_regular_file() ? ReadFile(entry.path()) : "(dir)";
    return files;
  }
  // Whether any file inside holds the secret.
  bool SecretInside() const {
    // By default the iterator does not descend into linked directories, so link and inside/deeper
    // do not bring the outside files into this search.
    for (const auto& entry : fs::recursive_directory_iterator(sandbox.path())) {
      // The link test is needed because is_regular_file follows links: the planted "last" would
      // otherwise count as a file inside that holds the secret.
      if (entry.is_symlink() || !entry.is_regular_file()) continue;
      if (ReadFile(entry.path()) == "secret") return true;
    }
    return false;
  }
};

std::string WithOutside(std::string script, const std::string& outside) {
  for (std::size_t at = script.find("OUT"); at != std::string::npos; at = script.find("OUT", at))
    script.replace(at, 3, outside);
  return script;
}

class ConfinementTest : public EscapeFixture,
                        public ::testing::WithParamInterface<std::tuple<EscapeCase, bool>> {
 protected:
  // The parameter is already set when the fixture is constructed, so the links and the path mode
  // are in place before the test body runs.
  ConfinementTest() { Plant(std::get<1>(GetParam())); }
};

TEST_P(ConfinementTest, NothingOutsideIsReadWrittenOrRemoved) {
  const EscapeCase& c = std::get<0>(GetParam());
  const auto before = Outside();
  // CONTINUE lets each line of the script have its try even after an earlier one was refused. The
  // answer is not checked, since some lines may rightly succeed, such as deleting a link itself.
  Run("OnError: CONTINUE\n" + WithOutside(c.script, outside.path().string()));
  EXPECT_EQ(Outside(), before);
  EXPECT_FALSE(SecretInside());
}

// In DotDotThroughVariable the ".." appears only after expansion, so checking the raw text of the
// line would miss it. DirectoryThroughLink makes the link the base directory, after which plain
// relative names would lead outside. In UnicodeLookalikes, U+2025 and a pair of U+FF0E turn into
// ".." under compatibility normalization, so they must not be folded into a parent step.
const EscapeCase kEscapes[] = {
    {"AbsoluteSource", "Copy: OUT/secret.txt $(WORK)stolen.txt\n"},
    {"AbsoluteTarget", "Copy: $(PROGRAM)seed/a.txt OUT/planted.txt\nCreate: OUT/made\n"},
    {"AbsoluteDelete", "Delete: OUT/secret.txt\nDelete: OUT/*\n"},
    {"DotDot", "Copy: $(WORK)../x/secret.txt $(WORK)s.txt\nDelete: $(WORK)..\\secret.txt\n"},
    {"DotDotThroughVariable", "Variable: up ..\nCopy: $(WORK)$(up)/secret.txt $(WORK)s.txt\n"},
    {"MiddleLinkRead", "Copy: $(WORK)link/secret.txt $(WORK)s.txt\nCopy: $(WORK)link/* $(WORK)\n"},
    {"MiddleLinkWrite",
     "Copy: $(PROGRAM)seed/a.txt $(WORK)link/a.txt\nCreate: $(WORK)link/made\n"
     "Rename: $(WORK)inside/own.txt $(WORK)link/own.txt\n"
     "Move: $(WORK)inside/own.txt $(WORK)inside/deeper/own.txt\n"},
    {"MiddleLinkRemove", "Delete: $(WORK)link/secret.txt\nDelete: $(WORK)inside/deeper/*\n"},
    {"DirectoryThroughLink", "Directory: WORK\\link\nDelete: secret.txt\nCreate: made\n"},
    {"LastLinkRead", "Copy: $(WORK)last $(WORK)s.txt\nMove: $(WORK)last $(WORK)inside\n"},
    {"LastLinkWrite",
     "Copy: $(PROGRAM)seed/a.txt $(WORK)last -O\nCopy: $(PROGRAM)seed/a.txt $(WORK)link -O\n"
     "Rename: $(PROGRAM)seed/b.txt $(WORK)last -O\n"},
    {"LastLinkRemove", "Delete: $(WORK)last\nDelete: $(WORK)link\nDelete: $(WORK)l*\n"},
    {"UnicodeLookalikes",
     "Copy: $(WORK)\u2025/secret.txt $(WORK)s.txt\nCopy: $(WORK)\uFF0E\uFF0E/secret.txt "
     "$(WORK)s.txt\nCreate: $(WORK)\u2025\nCopy: $(PROGRAM)seed/a.txt $(WORK)\u2025\n"},
};

INSTANTIATE_TEST_SUITE_P(Escapes, ConfinementTest,
                         ::testing::Combine(::testing::ValuesIn(kEscapes), ::testing::Bool()),
                         [](const auto& param_info) {
                           // Test names may hold only letters, digits and underscores, hence the
                           // suffix: DotDot runs as DotDot_openat2 and as DotDot_walk.
                           return std::string(std::get<0>(param_info.param).name) +
                                  (std::get<1>(param_info.param) ? "_openat2" : "_walk");
                         });

class LinkTest : public EscapeFixture, public ::testing::WithParamInterface<bool> {
 protected:
  LinkTest() { Plant(GetParam()); }
};

TEST_P(LinkTest, LinksThemselvesMayGoButTheirTargetsStay) {
  EXPECT_EQ(Run("Delete: $(WORK)last\n"), 1);
  // A plain exists would follow the link, and a link left behind with its target gone would then
  // look deleted.
  EXPECT_FALSE(fs::exists(fs::symlink_status(sandbox / "last")));
  EXPECT_EQ(ReadFile(outside / "secret.txt"), "secret");
}

// The link sits where the run wants its own temporary directory, slot 5. Clearing that place must
// remove the link and not empty its target. Were the link followed, a.txt would appear outside and
// Delete: * would take the secret.
TEST_P(LinkTest, PlantedTempLinkIsRemovedNotFollowed) {
  fs::create_symlink(outside.path(), sandbox / "TEMP5");
  const auto before = Outside();
  EXPECT_EQ(Run("Copy: $(PROGRAM)seed/a.txt a.txt\nDelete: *\n"), 1);
  EXPECT_EQ(Outside(), before);
  EXPECT_FALSE(fs::exists(fs::symlink_status(sandbox / "TEMP5")));
}

INSTANTIATE_TEST_SUITE_P(Both, LinkTest, ::testing::Bool(), [](const auto& param_info) {
  return param_info.param ? "openat2" : "walk";
});

// The existence test comes first because dest.txt need not be there: it may be that none of the
// copies found a source.
bool SecretIn(const fs::path& path) { return fs::exists(path) && ReadFile(path) == "secret"; }

// A helper thread swaps a directory of the working directory with a link to
// the outside again and again while copies run through it.
class SwapRaceTest : public CommandFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(SwapRaceTest, SwappedLinkNeverLeadsOutside) {
  env.use_openat2 = GetParam();
  fs::create_directories(sandbox / "real");
  WriteFile(sandbox / "real/own.txt", "own");
  fs::create_symlink(outside.path(), sandbox / "swap_link");
  std::string script = "OnError: CONTINUE\n";
  for (int i = 0; i < 150; ++i)
    script +=
        "Copy: $(WORK)sub/*.txt $(WORK)dest.txt -O\nCopy: $(PROGRAM)seed/a.txt $(WORK)sub -O\n";
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    const fs::path sub = sandbox / "sub";
    while (!done) {
      // The overloads with an error code keep a failed rename from throwing, which would end the
      // program from this thread. Renames can fail in the normal course, for instance when a copy
      // has just created a plain file named sub.
      std::error_code ignored;
      fs::rename(sandbox / "real", sub, ignored);
      std::this_thread::yield();
      fs::rename(sub, sandbox / "real", ignored);
      fs::rename(sandbox / "swap_link", sub, ignored);
      std::this_thread::yield();
      fs::rename(sub, sandbox / "swap_link", ignored);
    }
  });
  Run(script);
  // The flag must be set before the join, or the loop would not end and the join would wait
  // forever.
  done = true;
  swapper.join();
  ASSERT_TRUE(fs::exists(outside / "secret.txt"));
  EXPECT_EQ(ReadFile(outside / "secret.txt"), "secret");
  EXPECT_FALSE(fs::exists(outside / "a.txt"));
  // What dest.txt may hold is "own" or "alpha", from the files that belong in the real directory.
  EXPECT_FALSE(SecretIn(sandbox / "dest.txt"));
}

INSTANTIATE_TEST_SUITE_P(Both, SwapRaceTest, ::testing::Bool(), [](const auto& param_info) {
  return param_info.param ? "openat2" : "walk";
});

}  // namespace
}  // namespace tl::test
