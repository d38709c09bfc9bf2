// One text segment on its way into a highlight page, holding at most a fixed
// number of characters: what comes after the limit is dropped as it arrives,
// so a huge segment costs no memory. Characters are counted as UTF-8
// characters (a byte that starts no valid sequence counts as one), and a
// multi-byte character is kept or dropped whole.
//
// Threads: a value type; one generation owns its buffers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tl {

class StagingBuffer {
 public:
  explicit StagingBuffer(std::size_t limit) : limit_(limit) {}

  void Append(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (continuation_ > 0 && (byte & 0xC0) == 0x80) {
      --continuation_;  // belongs to the last character taken
      text_.push_back(c);
      return;
    }
    continuation_ = 0;
    if (characters_ >= limit_) return;
    ++characters_;
    text_.push_back(c);
    continuation_ = SequenceLength(byte) - 1;
  }

  void Append(std::string_view text) {
    for (char c : text) Append(c);
  }

  void Clear() {
    text_.clear();
    characters_ = 0;
    continuation_ = 0;
  }

  std::string_view view() const { return text_; }
  bool empty() const { return text_.empty(); }

 private:
  static int SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
  }

  std::size_t limit_;
  std::string text_;
  std::size_t characters_ = 0;
  int continuation_ = 0;
};

}  // namespace tl
