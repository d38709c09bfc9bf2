/*
 * Checks how UniqueName numbers a name already taken, starting from (2).
 */
#include "model/unique_name.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(UniqueNameTest, AppendsANumber) {
  EXPECT_EQ(UniqueName("News", {}), "News");
  EXPECT_EQ(UniqueName("News", {"News", "News (2)"}), "News (3)");
}

}  // namespace
}  // namespace tl
