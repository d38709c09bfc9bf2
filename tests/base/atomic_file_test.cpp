#include "base/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/file_holders.h"
#include "support/file_size_limit.h"
#include "support/sandbox.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Nothing but the file itself is left in the directory.
void ExpectOnly(const test::Sandbox& sandbox, const std::string& name) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(sandbox.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{name});
}

TEST(AtomicFile, MadeContentReplacesTheFileOrLeavesItWhole) {
  test::Sandbox sandbox;
  const std::string path = (sandbox / "Marrowv.prf").string();
  test::WriteFile(path, "old");
  const std::string block(4096, 'x');
  const auto produce = [&](const ByteSink& sink) {
    for (int n = 0; n < 64; ++n)
      if (!sink(block)) return;
  };
  {
    // The disk fills up in the middle of the content.
    test::FileSizeLimit full(10 * block.size());
    EXPECT_EQ(ReplaceFileAtomically(path, produce), EFBIG);
  }
  EXPECT_EQ(test::ReadFile(path), "old");
  ExpectOnly(sandbox, "Marrowv.prf");

  EXPECT_EQ(ReplaceFileAtomically(path, produce), 0);
  EXPECT_EQ(test::ReadFile(path).size(), 64 * block.size());
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  ExpectOnly(sandbox, "Marrowv.prf");
}

// The copy is of what the descriptor holds, from its start: the file as it
// was read, even after another one took its name.
TEST(AtomicFile, CopyFromADescriptorTakesTheWholeFileItHolds) {
  test::Sandbox sandbox;
  const std::string from = (sandbox / "Marrowv.prf").string();
  const std::string to = (sandbox / "Marrowv.prb").string();
  std::string content;
  for (int n = 0; n < 100000; ++n) content += std::to_string(n) + ',';
  test::WriteFile(from, content);
  const UniqueFd fd(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.valid());
  char some[100];
  ASSERT_EQ(::read(fd.get(), some, sizeof some), 100);
  test::WriteFile(from + ".new", "newer");
  fs::rename(from + ".new", from);

  EXPECT_EQ(CopyFileAtomically(fd.get(), to), 0);
  EXPECT_EQ(test::ReadFile(to), content);
  EXPECT_EQ(fs::status(to).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(CopyFileAtomically(from, to), 0);
  EXPECT_EQ(test::ReadFile(to), "newer");
  EXPECT_EQ(CopyFileAtomically(sandbox.dir() + "missing", to), ENOENT);
  EXPECT_EQ(test::ReadFile(to), "newer");
}

}  // namespace
}  // namespace tl
