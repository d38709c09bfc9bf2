// PositionBits against a plain set of positions, across word boundaries:
// setting, clearing, inserting a position and finding the next one.
#include "schedule/position_bits.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace tl {
namespace {

std::size_t NextIn(const std::set<std::size_t>& set, std::size_t from,
                   const std::set<std::size_t>* except) {
  for (auto it = set.lower_bound(from); it != set.end(); ++it)
    if (!except || !except->contains(*it)) return *it;
  return PositionBits::kNone;
}

TEST(PositionBitsTest, ActsAsASetOfPositions) {
  std::mt19937 rng(7);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  PositionBits bits, others;
  std::set<std::size_t> set, other_set;
  constexpr std::size_t kRange = 300;  // a few words, with a part-filled last one
  for (int step = 0; step < 20000; ++step) {
    const std::size_t position = pick(kRange);
    switch (pick(5)) {
      case 0:
        bits.Set(position);
        set.insert(position);
        break;
      case 1:
        bits.Reset(position);
        set.erase(position);
        break;
      case 2: {  // an entry inserted at `position`: the ones from there move up
        bits.InsertAt(position);
        std::set<std::size_t> moved;
        for (std::size_t p : set) moved.insert(p < position ? p : p + 1);
        set.swap(moved);
        break;
      }
      case 3:
        others.Set(position);
        other_set.insert(position);
        break;
      default:
        others.Reset(position);
        other_set.erase(position);
        break;
    }
    if (step % 1000 == 999) {  // now and then, all from empty again
      bits.Clear();
      set.clear();
    }
    const std::size_t from = pick(kRange + 70);
    ASSERT_EQ(bits.Next(from), NextIn(set, from, nullptr)) << step;
    ASSERT_EQ(bits.Next(from, &others), NextIn(set, from, &other_set)) << step;
    ASSERT_EQ(bits.Next(position) == position, set.contains(position)) << step;
    ASSERT_EQ(bits.Any(), !set.empty()) << step;
  }
}

}  // namespace
}  // namespace tl
