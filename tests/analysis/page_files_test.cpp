#include "analysis/page_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/sandbox.h"

namespace tl {
namespace {

std::string ReadThrough(const std::string& path, bool text_mode) {
  InputFile in(path, text_mode);
  std::string read;
  for (int c = in.Get(); c >= 0; c = in.Get()) read.push_back(static_cast<char>(c));
  return read;
}

// What text mode makes of `raw`: CR LF is LF, any other CR stays.
std::string Folded(const std::string& raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i)
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) out.push_back(raw[i]);
  return out;
}

TEST(InputFile, FoldsCrLfAcrossBufferBoundaries) {
  test::Sandbox sandbox;
  const std::size_t chunk = 64 * 1024;
  // CRs right at, before and after the ends of the read buffer, a CR CR LF,
  // and a CR as the very last byte.
  for (std::size_t at : {chunk - 2, chunk - 1, chunk, 2 * chunk - 1, 3 * chunk - 2}) {
    std::string raw(3 * chunk, 'a');
    raw[at] = '\r';
    raw[at + 1] = '\n';
    raw[chunk / 2] = '\r';
    raw[chunk / 2 + 1] = '\r';
    raw[chunk / 2 + 2] = '\n';
    raw += "\r\r";
    test::WriteFile(sandbox / "page", raw);
    const std::string path = (sandbox / "page").string();
    EXPECT_EQ(ReadThrough(path, true), Folded(raw)) << "CR LF at " << at;
    EXPECT_EQ(ReadThrough(path, false), raw);
  }
  test::WriteFile(sandbox / "cr", "\r");
  EXPECT_EQ(ReadThrough((sandbox / "cr").string(), true), "\r");
  EXPECT_FALSE(InputFile((sandbox / "none").string(), true).is_open());
}

TEST(OutputFile, HeldBytesMakeNoFileUntilTheHoldIsPassed) {
  test::Sandbox sandbox;
  const std::string path = (sandbox / "held").string();
  const std::size_t hold = 128 * 1024;
  {
    OutputFile out(path, hold);
    EXPECT_TRUE(out.is_open());
    out.Write("abc");
    out.Write(std::string(hold - 3, 'x'));
    EXPECT_TRUE(out.Close());
    EXPECT_FALSE(out.spilled());
    EXPECT_EQ(out.held(), "abc" + std::string(hold - 3, 'x'));
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  // One byte more: the file holds everything, in order; nothing stays held.
  for (const std::size_t tail : {std::size_t{1}, 3 * hold}) {
    OutputFile out(path, hold);
    out.Write("abc");
    out.Write(std::string(hold - 3, 'x'));
    out.Write(std::string(tail, 'y'));
    EXPECT_TRUE(out.spilled());
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(out.held(), "");
    EXPECT_EQ(test::ReadFile(sandbox / "held"),
              "abc" + std::string(hold - 3, 'x') + std::string(tail, 'y'));
  }

  // A file that cannot be made when the hold is passed fails the writes.
  OutputFile lost((sandbox / "no" / "dir").string(), hold);
  lost.Write(std::string(hold + 1, 'z'));
  EXPECT_FALSE(lost.Close());
}

}  // namespace
}  // namespace tl
