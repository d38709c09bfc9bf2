/*
 * Checks the owners of descriptors and temporary files by asking the system as well as the objects
 * what is still open or on disk. Inner blocks end the owners' lifetimes, so the effect of
 * destruction shows after them.
 */
#include "base/file_holders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "support/sandbox.h"

namespace tl {
namespace {

// F_GETFD fails on a closed number, but one reused by a later open counts as open, so check before
// opening more.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesWhatItHoldsExactlyOnce) {
  int first = ::open("/dev/null", O_RDONLY);
  int second = ::open("/dev/null", O_RDONLY);
  {
    UniqueFd a(first);
    UniqueFd b(second);
    a = std::move(b);  // the descriptor a held is closed, b's moves over
    EXPECT_FALSE(IsOpen(first));
    EXPECT_TRUE(IsOpen(second));
    EXPECT_FALSE(b.valid());
    EXPECT_EQ(a.get(), second);
  }
  EXPECT_FALSE(IsOpen(second));

  UniqueFd released(::open("/dev/null", O_RDONLY));
  // Ownership passes to the test here, which must close the descriptor itself.
  const int kept = released.Release();
  EXPECT_TRUE(IsOpen(kept));
  ::close(kept);

  UniqueFd closed(::open("/dev/null", O_RDONLY));
  EXPECT_EQ(closed.Close(), 0);
  EXPECT_FALSE(closed.valid());
  EXPECT_EQ(closed.Close(), 0);
}

TEST(TempFile, IsRemovedUnlessKept) {
  test::Sandbox sandbox;
  std::string dropped;
  std::string kept;
  {
    TempFile a((sandbox / "a.tmp-").string());
    TempFile b((sandbox / "b.tmp-").string());
    ASSERT_TRUE(a.valid() && b.valid());
    dropped = a.path();
    kept = b.path();
    // The 6 characters of "a.tmp-" gain 6 more, giving 12.
    EXPECT_EQ(std::filesystem::path(dropped).filename().string().size(), 12u);
    EXPECT_EQ(std::filesystem::status(dropped).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(::write(a.fd().get(), "x", 1), 1);
    b.Keep();
  }
  EXPECT_FALSE(std::filesystem::exists(dropped));
  EXPECT_TRUE(std::filesystem::exists(kept));

  // The parent directories do not exist, so creation fails and error() keeps the cause.
  TempFile missing((sandbox / "no" / "such" / "x.tmp-").string());
  EXPECT_FALSE(missing.valid());
  EXPECT_EQ(missing.error(), ENOENT);
}

}  // namespace
}  // namespace tl
