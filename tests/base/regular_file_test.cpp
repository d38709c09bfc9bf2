/*
 * Checks ReadRegularFile against a ten-byte page, a symlink to it, a FIFO, a directory and a
 * missing name, all in one sandbox, where a refusal shows as nullopt.
 */
#include "base/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/sandbox.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

TEST(ReadRegularFile, ReadsRegularFilesOnly) {
  test::Sandbox sandbox;
  const std::string file = (sandbox / "page.html").string();
  test::WriteFile(file, "0123456789");
  fs::create_symlink("page.html", sandbox / "link.html");
  ASSERT_EQ(::mkfifo((sandbox / "pipe.html").c_str(), 0600), 0);

  EXPECT_EQ(ReadRegularFile(AT_FDCWD, file, 10, true), "0123456789");
  // The limit is inclusive: ten bytes pass with 10, while 9 refuses the whole file instead of
  // returning nine bytes.
  EXPECT_EQ(ReadRegularFile(AT_FDCWD, file, 9, true), std::nullopt);
  EXPECT_EQ(ReadRegularFile(AT_FDCWD, (sandbox / "link.html").string(), 10, true), "0123456789");
  // Same link and limit as above, so the last argument alone decides whether a symlink is
  // followed.
  EXPECT_EQ(ReadRegularFile(AT_FDCWD, (sandbox / "link.html").string(), 10, false), std::nullopt);
  // A FIFO without a writer would block a plain open for ever.
  EXPECT_EQ(ReadRegularFile(AT_FDCWD, (sandbox / "pipe.html").string(), 10, true), std::nullopt);
  EXPECT_EQ(ReadRegularFile(AT_FDCWD, sandbox.dir(), 10, true), std::nullopt);
  EXPECT_EQ(ReadRegularFile(AT_FDCWD, (sandbox / "missing").string(), 10, true), std::nullopt);
}

}  // namespace
}  // namespace tl
