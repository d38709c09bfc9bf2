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
#include <string>
#include <string_view>

namespace tl {

class ArchiveWriter {
 public:
  // Appends to `out`; the string must outlive the writer.
  explicit ArchiveWriter(std::string& out) : out_(out) {}

  void WriteInt32(std::int32_t value);
  void WriteTime(std::int32_t seconds) { WriteInt32(seconds); }
  void WriteString(std::string_view text);
  void WriteCount(std::uint32_t count);

 private:
  void WriteUint16(std::uint16_t value);
  void WriteUint32(std::uint32_t value);
  std::string& out_;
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
  bool ReadInt32(std::int32_t& value);
  bool ReadTime(std::int32_t& seconds) { return ReadInt32(seconds); }
  bool ReadString(std::string& text);
  bool ReadCount(std::uint32_t& count);

  std::size_t remaining() const { return bytes_.size() - position_; }
  bool AtEnd() const { return remaining() == 0; }
  Fault fault() const { return fault_; }

 private:
  bool Take(std::size_t size, const char*& data);
  bool ReadUint8(std::uint8_t& value);
  bool ReadUint16(std::uint16_t& value);
  bool ReadUint32(std::uint32_t& value);

  std::string_view bytes_;
  std::size_t position_ = 0;
  Fault fault_ = Fault::kNone;
};

}  // namespace tl
