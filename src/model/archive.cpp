#include "model/archive.h"

namespace tl {

namespace {

constexpr std::uint8_t kLongStringByte = 0xFF;
constexpr std::uint16_t kLongestShortString = 0xFFFE;  // first length that needs 32 bits
constexpr std::uint16_t kWideMarker = 0xFFFF;

}  // namespace

void ArchiveWriter::WriteUint16(std::uint16_t value) {
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  out_.append(bytes, 2);
}

void ArchiveWriter::WriteUint32(std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                         static_cast<char>((value >> 16) & 0xFF),
                         static_cast<char>((value >> 24) & 0xFF)};
  out_.append(bytes, 4);
}

void ArchiveWriter::WriteInt32(std::int32_t value) {
  WriteUint32(static_cast<std::uint32_t>(value));
}

void ArchiveWriter::WriteString(std::string_view text) {
  // Nothing in memory comes near 4 GiB; the 32-bit form is the widest there is.
  const auto length = static_cast<std::uint32_t>(text.size());
  if (length < kLongStringByte) {
    out_.push_back(static_cast<char>(length));
  } else if (length < kLongestShortString) {
    out_.push_back(static_cast<char>(kLongStringByte));
    WriteUint16(static_cast<std::uint16_t>(length));
  } else {
    out_.push_back(static_cast<char>(kLongStringByte));
    WriteUint16(kWideMarker);
    WriteUint32(length);
  }
  out_.append(text.data(), length);
}

void ArchiveWriter::WriteCount(std::uint32_t count) {
  if (count < kWideMarker) {
    WriteUint16(static_cast<std::uint16_t>(count));
  } else {
    WriteUint16(kWideMarker);
    WriteUint32(count);
  }
}

bool ArchiveReader::Take(std::size_t size, const char*& data) {
  if (fault_ != Fault::kNone) return false;
  if (size > remaining()) {
    fault_ = Fault::kEndOfData;
    return false;
  }
  data = bytes_.data() + position_;
  position_ += size;
  return true;
}

bool ArchiveReader::ReadUint8(std::uint8_t& value) {
  const char* data = nullptr;
  if (!Take(1, data)) return false;
  value = static_cast<std::uint8_t>(data[0]);
  return true;
}

bool ArchiveReader::ReadUint16(std::uint16_t& value) {
  const char* data = nullptr;
  if (!Take(2, data)) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(data);
  value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool ArchiveReader::ReadUint32(std::uint32_t& value) {
  const char* data = nullptr;
  if (!Take(4, data)) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(data);
  value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
          (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

bool ArchiveReader::ReadInt32(std::int32_t& value) {
  std::uint32_t raw = 0;
  if (!ReadUint32(raw)) return false;
  value = static_cast<std::int32_t>(raw);
  return true;
}

bool ArchiveReader::ReadString(std::string& text) {
  std::uint8_t short_length = 0;
  if (!ReadUint8(short_length)) return false;
  std::uint32_t length = short_length;
  if (short_length == kLongStringByte) {
    std::uint16_t medium_length = 0;
    if (!ReadUint16(medium_length)) return false;
    length = medium_length;
    if (medium_length == kWideMarker) {
      if (!ReadUint32(length)) return false;
    } else if (medium_length == kLongestShortString) {
      fault_ = Fault::kUnknownPrefix;
      return false;
    }
  }
  // Take checks the length against what is left, so a hostile prefix never
  // makes us allocate more than the input holds.
  const char* data = nullptr;
  if (!Take(length, data)) return false;
  text.assign(data, length);
  return true;
}

bool ArchiveReader::ReadCount(std::uint32_t& count) {
  std::uint16_t short_count = 0;
  if (!ReadUint16(short_count)) return false;
  if (short_count != kWideMarker) {
    count = short_count;
    return true;
  }
  return ReadUint32(count);
}

}  // namespace tl
