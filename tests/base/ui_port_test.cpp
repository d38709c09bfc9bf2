/*
 * Checks with a table of texts that MessageLines turns each style of line break into a single line
 * feed.
 */
#include "base/ui_port.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

// A CR and an LF side by side make one break in either order, so the three characters of "\n\r\n"
// give two.
TEST(MessageLines, EachBreakBecomesOneLineFeed) {
  const struct {
    const char* text;
    const char* lines;
  } cases[] = {
      {"one\r\ntwo", "one\ntwo"},
      {"one\n\rtwo", "one\ntwo"},  // the restart notice's order
      {"one\rtwo\nthree", "one\ntwo\nthree"},
      {"one\r\n\r\ntwo\r\n", "one\n\ntwo\n"},
      {"one\n\r\ntwo", "one\n\ntwo"},
      {"", ""},
  };
  for (const auto& each : cases) EXPECT_EQ(MessageLines(each.text), each.lines) << each.text;
}

}  // namespace
}  // namespace tl
