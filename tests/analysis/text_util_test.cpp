#include "analysis/text_util.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(AppendLowerAscii, FoldsOnlyAsciiCapitalsWhateverTheLengthAndPlace) {
  // Every byte value, in runs that start at every offset of an eight-byte
  // step and end anywhere in one, after text already there.
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  for (std::size_t start = 0; start < 8; ++start) {
    for (std::size_t length = 0; start + length <= all.size(); length += 1 + length / 4) {
      const std::string_view raw = std::string_view(all).substr(start, length);
      std::string expected = "Kept";
      for (char c : raw) expected.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
      std::string folded = "Kept";
      AppendLowerAscii(folded, raw);
      ASSERT_EQ(folded, expected) << "start " << start << ", length " << length;
    }
  }
}

}  // namespace
}  // namespace tl
