/*
 * Runs CompactString through construction, copying, moving, assignment, comparison and joining,
 * with std::string as the reference for the expected text. The first three tests share one table
 * of texts, so assignments cross between inline and heap storage in both directions, and the entry
 * with zero bytes catches code that takes the first zero for the end.
 */
#include "base/compact_string.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tl {
namespace {

// Lengths on both sides of the inline limit, and one with zero bytes inside.
const std::string kTexts[] = {"",
                              "a",
                              std::string(14, 'b'),
                              std::string(15, 'c'),
                              std::string(16, 'd'),
                              std::string(300, 'e'),
                              std::string("n\0ul\0", 5)};

TEST(CompactString, HoldsEveryLengthWithATerminatingZero) {
  static_assert(sizeof(CompactString) == 16);
  for (const std::string& text : kTexts) {
    const CompactString s(text);
    EXPECT_EQ(s.size(), text.size());
    EXPECT_EQ(s.view(), text);
    // For the five-byte entry, index 5 is the terminator; the zeros at 1 and 4 are content and
    // count towards size().
    EXPECT_EQ(s.c_str()[text.size()], '\0');
    EXPECT_EQ(s.OnHeap(), text.size() > CompactString::kInlineCapacity);
    EXPECT_EQ(s.empty(), text.empty());
  }
}

TEST(CompactString, AssignsBetweenEveryPairOfLengths) {
  for (const std::string& from : kTexts) {
    for (const std::string& to : kTexts) {
      CompactString s(from);
      s = to;
      EXPECT_EQ(s.view(), to);
      CompactString copy(s);
      copy = CompactString(from);
      EXPECT_EQ(s.view(), to) << "a copy shares nothing";
      EXPECT_EQ(copy.view(), from);
      CompactString moved(std::move(copy));
      EXPECT_EQ(moved.view(), from);
      EXPECT_TRUE(copy.empty());  // a moved-from string is left empty
      s = std::move(moved);
      EXPECT_EQ(s.view(), from);
    }
  }
}

TEST(CompactString, AssignsAPartOfItself) {
  for (const std::string& text : kTexts) {
    for (std::size_t cut = 0; cut <= text.size(); cut += 7) {
      CompactString s(text);
      // The view points into the buffer being assigned to, so its bytes must be read before that
      // buffer is freed or overwritten: 300 characters cut at 294 leave the last 6.
      s = s.view().substr(cut);
      EXPECT_EQ(s.view(), text.substr(cut));
      CompactString same(text);
      const CompactString& itself = same;
      same = itself;
      EXPECT_EQ(same.view(), text);
    }
  }
}

TEST(CompactString, ComparesAndJoinsAsItsText) {
  const CompactString a("alpha"), b(std::string(20, 'b'));
  EXPECT_TRUE(a == "alpha");
  EXPECT_TRUE(std::string("alpha") == a);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b > "a");
  EXPECT_EQ(a + "/" + b, "alpha/" + std::string(20, 'b'));
  EXPECT_EQ("x" + a, "xalpha");
  const std::string copy = b;
  EXPECT_EQ(copy, std::string(20, 'b'));
}

}  // namespace
}  // namespace tl
