// Byte-level helpers of the change analysis. Pages are byte strings in any
// encoding, so only ASCII letters are folded and only ASCII counts as a
// letter or digit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tl {

inline constexpr std::array<unsigned char, 256> kLowerAscii = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return table;
}();

inline char LowerAscii(char c) {
  return static_cast<char>(kLowerAscii[static_cast<unsigned char>(c)]);
}

inline bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// White space as the C locale knows it.
inline bool IsSpaceChar(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline void LowerAsciiInPlace(std::string& text) {
  for (char& c : text) c = LowerAscii(c);
}

// A-Z folded in the eight bytes of `word` at once; every other byte, those
// of 128 and above included, stays.
inline std::uint64_t LowerAsciiWord(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t low7 = word & kLow7;
  // A byte's high bit: its low seven bits are above 'Z', or at least 'A'.
  const std::uint64_t above_z = low7 + 0x2525252525252525ull;  // 0x7F - 'Z'
  const std::uint64_t from_a = low7 + 0x3F3F3F3F3F3F3F3Full;   // 0x80 - 'A'
  const std::uint64_t upper = (from_a ^ above_z) & ~word & kHigh;
  return word | (upper >> 2);  // 0x80 >> 2 is the 0x20 that lowers a letter
}

inline void AppendLowerAscii(std::string& to, std::string_view raw) {
  const std::size_t start = to.size();
  to.resize(start + raw.size());
  const char* from = raw.data();
  char* out = to.data() + start;
  std::size_t i = 0;
  // Eight bytes a step; the compiler turns the copies into single moves.
  for (; i + 8 <= raw.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, from + i, 8);
    word = LowerAsciiWord(word);
    std::memcpy(out + i, &word, 8);
  }
  for (; i < raw.size(); ++i) out[i] = LowerAscii(from[i]);
}

inline std::string LowerAsciiCopy(std::string_view raw) {
  std::string out;
  AppendLowerAscii(out, raw);
  return out;
}

// What one character adds to a block checksum: its code, with A-Z folded to
// lower case and taken as a signed byte, minus 32.
inline constexpr std::array<std::int32_t, 256> kChecksumWeight = [] {
  std::array<std::int32_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const int lowered = c >= 'A' && c <= 'Z' ? c + 32 : c;
    table[c] = (lowered >= 128 ? lowered - 256 : lowered) - 32;
  }
  return table;
}();

// The same for text runs, where a LF adds nothing.
inline constexpr std::array<std::int32_t, 256> kTextChecksumWeight = [] {
  std::array<std::int32_t, 256> table = kChecksumWeight;
  table['\n'] = 0;
  return table;
}();

// What a run of text adds to a block checksum. Long runs go in fixed steps
// whose weights are worked out rather than looked up, so that the compiler
// sums many bytes at once; the rest goes through the table.
inline std::int32_t TextRunWeight(const char* p, const char* stop) {
  constexpr std::size_t kStep = 16;
  std::uint32_t sum = 0;
  while (static_cast<std::size_t>(stop - p) >= kStep) {
    std::uint32_t step = 0;
    for (std::size_t i = 0; i < kStep; ++i) {
      const auto c = static_cast<unsigned char>(p[i]);
      const auto lowered =
          static_cast<unsigned char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0));
      step += c == '\n' ? 0u : static_cast<std::uint32_t>(static_cast<signed char>(lowered) - 32);
    }
    sum += step;
    p += kStep;
  }
  for (; p < stop; ++p)
    sum += static_cast<std::uint32_t>(kTextChecksumWeight[static_cast<unsigned char>(*p)]);
  return static_cast<std::int32_t>(sum);
}

// A signed 32-bit sum that wraps instead of overflowing.
class Checksum {
 public:
  void Add(char c) {
    sum_ += static_cast<std::uint32_t>(kChecksumWeight[static_cast<unsigned char>(c)]);
  }
  void AddRaw(std::int32_t weight) { sum_ += static_cast<std::uint32_t>(weight); }
  std::int32_t value() const { return static_cast<std::int32_t>(sum_); }
  void Reset() { sum_ = 0; }

 private:
  std::uint32_t sum_ = 0;
};

}  // namespace tl
