// The byte encodings of the profile stream: little-endian 32-bit integers and
// times, strings with a growing length prefix, and the record count.
//
//   string: length < 255        -> 1 byte length
//           length < 0xFFFE     -> 0xFF, 16-bit length
//           otherwise           -> 0xFF, 16-bit 0xFFFF, 32-bit length
//   count:  count < 0xFFFF      -> 16-bit count
//           otherwise           -> 16-bit 0xFFFF, 32-bit count
//
// Threads: an ArchiveWriter or ArchiveReader belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tl {

namespace archive_prefix {
inline constexpr std::uint8_t kLongStringByte = 0xFF;
inline constexpr std::uint16_t kLongestShortString = 0xFFFE;  // first length that needs 32 bits
inline constexpr std::uint16_t kWideMarker = 0xFFFF;
}  // namespace archive_prefix

// Encodes into a buffer of its own and hands it on in large blocks, so that
// a value costs a few stores and a whole file need not be held in memory.
class ArchiveWriter {
 public:
  // Takes the next bytes of the stream; false when they could not be taken
  // (a failed write), after which the writer hands on nothing more.
  using Sink = std::function<bool(std::string_view)>;

  explicit ArchiveWriter(Sink sink);
  // Appends to `out`; the string must outlive the writer and holds every
  // value once the writer is flushed or gone.
  explicit ArchiveWriter(std::string& out);
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;
  ~ArchiveWriter() { Flush(); }

  void WriteInt32(std::int32_t value) { StoreUint32(Room(4), static_cast<std::uint32_t>(value)); }
  void WriteTime(std::int32_t seconds) { WriteInt32(seconds); }
  void WriteString(std::string_view text);
  void WriteCount(std::uint32_t count);

  // Hands on what is buffered. False once the sink has refused bytes.
  bool Flush();

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 18;

  static void StoreUint16(char* at, std::uint16_t value) {
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>(value >> 8);
  }
  static void StoreUint32(char* at, std::uint32_t value) {
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>((value >> 8) & 0xFF);
    at[2] = static_cast<char>((value >> 16) & 0xFF);
    at[3] = static_cast<char>(value >> 24);
  }
  // `size` bytes at the end of the buffer (at most a few, for one value's
  // fixed part), flushing first when they do not fit.
  char* Room(std::size_t size) {
    if (static_cast<std::size_t>(end_ - next_) < size) Flush();
    char* at = next_;
    next_ += size;
    return at;
  }

  Sink sink_;
  std::unique_ptr<char[]> buffer_;
  char* next_;
  char* end_;
  bool refused_ = false;
};

class ArchiveReader {
 public:
  enum class Fault {
    kNone,
    kEndOfData,      // a value runs past the end of the bytes
    kUnknownPrefix,  // a string prefix this format never writes (16-bit 0xFFFE)
  };

  // Reads from `bytes`, which must outlive the reader.
  explicit ArchiveReader(std::string_view bytes) : bytes_(bytes) {}

  // Each Read returns false and leaves `value` untouched once a fault has
  // happened; the first fault sticks, so a caller may check after a run of
  // reads. A string length is checked against the bytes left before anything
  // is allocated.
  bool ReadInt32(std::int32_t& value) {
    const char* data = nullptr;
    if (!Take(4, data)) return false;
    value = static_cast<std::int32_t>(LoadUint32(data));
    return true;
  }
  bool ReadTime(std::int32_t& seconds) { return ReadInt32(seconds); }
  // Into a std::string or a CompactString.
  template <class Text>
  bool ReadString(Text& text) {
    const char* data = nullptr;
    std::uint32_t length = 0;
    if (!TakeString(data, length)) return false;
    text.assign(data, length);
    return true;
  }
  bool ReadCount(std::uint32_t& count);
  // Passes over `size` bytes, or over a string, as the Reads do.
  bool Skip(std::size_t size) {
    const char* data = nullptr;
    return Take(size, data);
  }
  bool SkipString() {
    const char* data = nullptr;
    std::uint32_t length = 0;
    return TakeString(data, length);
  }

  std::size_t remaining() const { return bytes_.size() - position_; }
  bool AtEnd() const { return remaining() == 0; }
  Fault fault() const { return fault_; }

 private:
  static std::uint16_t LoadUint16(const char* data) {
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  }
  static std::uint32_t LoadUint32(const char* data) {
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  }
  bool Take(std::size_t size, const char*& data) {
    if (size > remaining()) return Fail(Fault::kEndOfData);
    data = bytes_.data() + position_;
    position_ += size;
    return true;
  }
  // A string's characters, after its prefix.
  bool TakeString(const char*& data, std::uint32_t& length) {
    if (!Take(1, data)) return false;
    length = static_cast<unsigned char>(data[0]);
    if (length == archive_prefix::kLongStringByte) return TakeLongString(data, length);
    return Take(length, data);
  }
  // The same after the byte 0xFF.
  bool TakeLongString(const char*& data, std::uint32_t& length);
  // Keeps the first fault and leaves nothing more to read, so every later
  // value fails too.
  bool Fail(Fault fault);

  std::string_view bytes_;
  std::size_t position_ = 0;
  Fault fault_ = Fault::kNone;
};

}  // namespace tl
