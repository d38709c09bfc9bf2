#include "base/text_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace tl {
namespace {

TEST(TextLimit, NeverCutsInsideASequenceAndCountsStrayBytesAsCharacters) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string expected;
  };
  const Case cases[] = {
      {"abc", 5, "abc"},
      {"ab\xE2\x82\xAC"
       "cd",
       3, "ab\xE2\x82\xAC"},  // euro sign kept whole
      {"ab\xE2\x82\xAC"
       "cd",
       2, "ab"},
      {"\xF0\x9F\x98\x80x", 1, "\xF0\x9F\x98\x80"},  // four-byte sequence
      {"\x80\x80z", 2, "\x80\x80"},                  // stray continuation bytes
      {"\xE2\x82z", 1, "\xE2\x82"},                  // truncated sequence is one character
      {"\xFFy", 1, "\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(CutToCharacters(c.text, c.limit), c.expected) << c.text;
}

}  // namespace
}  // namespace tl
