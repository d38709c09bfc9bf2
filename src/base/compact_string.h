// CompactString: a byte string in 16 bytes, for the many short texts a large
// table holds (an item record has fifteen). Up to 15 bytes are kept inside
// the object; a longer text lives in one heap block of exactly its size plus
// the terminating zero. It makes no more allocations than std::string for the
// same values, and never more than one per assignment.
//
// Layout: byte 15 is the tag. Held inside, the tag is 15 - size, so a
// 15-byte text ends with the tag itself as its terminating zero. Held on the
// heap, the tag is kHeapTag and bytes 0-7 hold the block, bytes 8-11 the
// size.
#pragma once

#include <compare>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tl {

class CompactString {
 public:
  static constexpr std::size_t kInlineCapacity = 15;

  CompactString() noexcept { SetEmpty(); }
  explicit CompactString(std::string_view text) { Init(text.data(), text.size()); }
  CompactString(const CompactString& other) { Init(other.data(), other.size()); }
  CompactString(CompactString&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.SetEmpty();
  }
  ~CompactString() { Release(); }

  CompactString& operator=(const CompactString& other) {
    if (this != &other) assign(other.data(), other.size());
    return *this;
  }
  CompactString& operator=(CompactString&& other) noexcept {
    if (this != &other) {
      Release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.SetEmpty();
    }
    return *this;
  }
  CompactString& operator=(std::string_view text) { return assign(text.data(), text.size()); }
  CompactString& operator=(const std::string& text) { return assign(text.data(), text.size()); }
  CompactString& operator=(const char* text) { return *this = std::string_view(text); }

  // `text` may point into this string's own bytes.
  CompactString& assign(const char* text, std::size_t size);

  bool OnHeap() const { return Tag() == kHeapTag; }
  std::size_t size() const { return OnHeap() ? HeapSize() : kInlineCapacity - Tag(); }
  bool empty() const { return size() == 0; }
  const char* data() const { return OnHeap() ? HeapBlock() : bytes_; }
  char* data() { return OnHeap() ? HeapBlock() : bytes_; }
  const char* c_str() const { return data(); }
  char operator[](std::size_t at) const { return data()[at]; }
  char front() const { return data()[0]; }
  char back() const { return data()[size() - 1]; }
  char* begin() { return data(); }
  char* end() { return data() + size(); }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size(); }

  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }
  // A copy, as the std::string the text was before it was kept compact.
  operator std::string() const { return str(); }
  std::string str() const { return std::string(view()); }

  bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
  bool ends_with(std::string_view suffix) const { return view().ends_with(suffix); }
  std::size_t find(std::string_view text, std::size_t from = 0) const {
    return view().find(text, from);
  }
  std::size_t find(char c, std::size_t from = 0) const { return view().find(c, from); }
  std::string substr(std::size_t from, std::size_t count = std::string::npos) const {
    return std::string(view().substr(from, count));
  }

  void clear() {
    Release();
    SetEmpty();
  }

  friend bool operator==(const CompactString& a, const CompactString& b) {
    return a.view() == b.view();
  }
  friend std::strong_ordering operator<=>(const CompactString& a, const CompactString& b) {
    return a.view() <=> b.view();
  }
  friend bool operator==(const CompactString& a, std::string_view b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const CompactString& a, std::string_view b) {
    return a.view() <=> b;
  }
  friend std::string operator+(const CompactString& a, std::string_view b) {
    return Joined(a.view(), b);
  }
  friend std::string operator+(std::string_view a, const CompactString& b) {
    return Joined(a, b.view());
  }
  friend std::string operator+(const CompactString& a, const CompactString& b) {
    return Joined(a.view(), b.view());
  }
  friend std::ostream& operator<<(std::ostream& out, const CompactString& text) {
    return out << text.view();
  }

 private:
  static constexpr unsigned char kHeapTag = 0x80;

  static std::string Joined(std::string_view a, std::string_view b) {
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined.append(a).append(b);
    return joined;
  }

  unsigned char Tag() const { return static_cast<unsigned char>(bytes_[kInlineCapacity]); }
  char* HeapBlock() const {
    char* block = nullptr;
    std::memcpy(&block, bytes_, sizeof block);
    return block;
  }
  std::size_t HeapSize() const {
    std::uint32_t size = 0;
    std::memcpy(&size, bytes_ + sizeof(char*), sizeof size);
    return size;
  }
  void SetEmpty() noexcept {
    std::memset(bytes_, 0, sizeof bytes_);
    bytes_[kInlineCapacity] = static_cast<char>(kInlineCapacity);
  }
  void SetInline(const char* text, std::size_t size) {
    if (size != 0) std::memmove(bytes_, text, size);
    std::memset(bytes_ + size, 0, kInlineCapacity - size);
    bytes_[kInlineCapacity] = static_cast<char>(kInlineCapacity - size);
  }
  void SetHeap(char* block, std::size_t size) {
    const auto stored = static_cast<std::uint32_t>(size);
    std::memcpy(bytes_, &block, sizeof block);
    std::memcpy(bytes_ + sizeof(char*), &stored, sizeof stored);
    bytes_[kInlineCapacity] = static_cast<char>(kHeapTag);
  }
  static char* NewBlock(const char* text, std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("CompactString too long");
    char* block = new char[size + 1];
    std::memcpy(block, text, size);
    block[size] = '\0';
    return block;
  }
  void Init(const char* text, std::size_t size) {
    if (size <= kInlineCapacity)
      SetInline(text, size);
    else
      SetHeap(NewBlock(text, size), size);
  }
  void Release() noexcept {
    if (OnHeap()) delete[] HeapBlock();
  }

  alignas(8) char bytes_[16];
};

inline CompactString& CompactString::assign(const char* text, std::size_t size) {
  if (size <= kInlineCapacity) {
    char copy[kInlineCapacity];
    if (size != 0) std::memcpy(copy, text, size);  // the text may be this string's own
    Release();
    SetInline(copy, size);
  } else if (OnHeap() && HeapSize() == size) {
    std::memmove(HeapBlock(), text, size);  // the block fits exactly: keep it
  } else {
    char* block = NewBlock(text, size);
    Release();
    SetHeap(block, size);
  }
  return *this;
}

}  // namespace tl
