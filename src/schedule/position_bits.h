// PositionBits: a set of table positions, one bit each. The schedule table
// marks its busy and quiet entries with it, so a walk over a large table
// finds the next marked entry 64 positions at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tl {

class PositionBits {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  void Clear() { words_.clear(); }
  void Set(std::size_t position) {
    if (position / 64 >= words_.size()) words_.resize(position / 64 + 1, 0);
    words_[position / 64] |= Bit(position);
  }
  void Reset(std::size_t position) {
    if (position / 64 < words_.size()) words_[position / 64] &= ~Bit(position);
  }
  bool Any() const {
    for (std::uint64_t word : words_)
      if (word != 0) return true;
    return false;
  }

  // Moves every position from `at` on up by one; `at` is left unset.
  void InsertAt(std::size_t at) {
    const std::size_t first = at / 64;
    if (first >= words_.size()) return;
    if (words_.back() >> 63) words_.push_back(0);  // room for the last one
    for (std::size_t k = words_.size() - 1; k > first; --k)
      words_[k] = (words_[k] << 1) | (words_[k - 1] >> 63);
    const std::uint64_t below = Bit(at) - 1;
    words_[first] = (words_[first] & below) | ((words_[first] & ~below) << 1);
  }

  // The first position from `from` on that is set here and not in
  // `except` (nullptr: every set one); kNone when there is none.
  std::size_t Next(std::size_t from, const PositionBits* except = nullptr) const {
    std::size_t k = from / 64;
    if (k >= words_.size()) return kNone;
    std::uint64_t word = Word(k, except) & (~std::uint64_t{0} << (from % 64));
    while (word == 0) {
      if (++k >= words_.size()) return kNone;
      word = Word(k, except);
    }
    return k * 64 + static_cast<std::size_t>(std::countr_zero(word));
  }

 private:
  static std::uint64_t Bit(std::size_t position) { return std::uint64_t{1} << (position % 64); }
  std::uint64_t Word(std::size_t k, const PositionBits* except) const {
    if (!except || k >= except->words_.size()) return words_[k];
    return words_[k] & ~except->words_[k];
  }

  std::vector<std::uint64_t> words_;
};

}  // namespace tl
