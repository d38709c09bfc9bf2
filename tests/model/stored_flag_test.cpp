/*
 * Checks that StoredFlag, one byte in size, still gives back any 32-bit value put into it. The
 * values tried include many that cannot fit in a byte, and they must survive construction,
 * assignment, copying, moving and relocation inside a vector.
 */
#include "model/stored_flag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace tl {
namespace {

// The usual values, the ends of the byte (one of them its marker) and values
// far outside it.
const std::int32_t kValues[] = {0,
                                1,
                                -1,
                                127,
                                -127,
                                -128,
                                128,
                                255,
                                1015,
                                std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max()};

// Pairing each value with each other one covers all changes between values that fit the byte and
// values that do not.
TEST(StoredFlag, KeepsEveryValueThroughAssignmentsCopiesAndMoves) {
  static_assert(sizeof(StoredFlag) == 1);
  for (const std::int32_t first : kValues) {
    for (const std::int32_t second : kValues) {
      StoredFlag flag(first);
      EXPECT_EQ(flag, first);
      StoredFlag copy(flag);
      flag = second;
      EXPECT_EQ(flag, second);
      EXPECT_EQ(copy, first) << "a copy keeps its own value";
      copy = flag;
      EXPECT_EQ(copy, second);
      copy = StoredFlag(first);
      EXPECT_EQ(copy, first);
      StoredFlag moved(std::move(copy));
      EXPECT_EQ(moved, first);
      // Assigning through a reference to itself must not discard the old value before it is read.
      const StoredFlag& itself = moved;
      moved = itself;
      EXPECT_EQ(moved, first);
    }
  }
}

TEST(StoredFlag, FlagsInAGrowingVectorKeepTheirValues) {
  std::vector<StoredFlag> flags;
  // Every third value is too large for a byte: 3 gives 1000003, 4 gives 0, 5 gives 1. Growth
  // relocates both kinds.
  for (int i = 0; i < 1000; ++i) flags.emplace_back(i % 3 == 0 ? 1'000'000 + i : i % 2);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(flags[i], i % 3 == 0 ? 1'000'000 + i : i % 2) << i;
  flags.erase(flags.begin(), flags.begin() + 500);
  for (int i = 500; i < 1000; ++i) EXPECT_EQ(flags[i - 500], i % 3 == 0 ? 1'000'000 + i : i % 2);
}

}  // namespace
}  // namespace tl
