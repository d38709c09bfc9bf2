#include "model/archive.h"

#include <cstring>

namespace tl {

using archive_prefix::kLongestShortString;
using archive_prefix::kLongStringByte;
using archive_prefix::kWideMarker;

ArchiveWriter::ArchiveWriter(Sink sink)
    : sink_(std::move(sink)),
      buffer_(new char[kBufferSize]),
      next_(buffer_.get()),
      end_(buffer_.get() + kBufferSize) {}

ArchiveWriter::ArchiveWriter(std::string& out)
    : ArchiveWriter([&out](std::string_view bytes) {
        out.append(bytes);
        return true;
      }) {}

bool ArchiveWriter::Flush() {
  const std::string_view bytes(buffer_.get(), static_cast<std::size_t>(next_ - buffer_.get()));
  next_ = buffer_.get();
  if (!refused_ && !bytes.empty()) refused_ = !sink_(bytes);
  return !refused_;
}

void ArchiveWriter::WriteString(std::string_view text) {
  // Nothing in memory comes near 4 GiB; the 32-bit form is the widest there is.
  const auto length = static_cast<std::uint32_t>(text.size());
  if (length < kLongStringByte) {
    *Room(1) = static_cast<char>(length);
  } else if (length < kLongestShortString) {
    char* at = Room(3);
    at[0] = static_cast<char>(kLongStringByte);
    StoreUint16(at + 1, static_cast<std::uint16_t>(length));
  } else {
    char* at = Room(7);
    at[0] = static_cast<char>(kLongStringByte);
    StoreUint16(at + 1, kWideMarker);
    StoreUint32(at + 3, length);
  }
  if (text.size() <= static_cast<std::size_t>(end_ - next_)) {
    std::memcpy(next_, text.data(), text.size());
    next_ += text.size();
    return;
  }
  // Longer than the room left: what is buffered goes first, then the text
  // itself, without a copy when it would not fit the buffer anyway.
  Flush();
  if (text.size() < kBufferSize) {
    std::memcpy(next_, text.data(), text.size());
    next_ += text.size();
  } else if (!refused_) {
    refused_ = !sink_(text);
  }
}

void ArchiveWriter::WriteCount(std::uint32_t count) {
  if (count < kWideMarker) {
    StoreUint16(Room(2), static_cast<std::uint16_t>(count));
  } else {
    char* at = Room(6);
    StoreUint16(at, kWideMarker);
    StoreUint32(at + 2, count);
  }
}

bool ArchiveReader::Fail(Fault fault) {
  if (fault_ == Fault::kNone) fault_ = fault;
  position_ = bytes_.size();
  return false;
}

bool ArchiveReader::TakeLongString(const char*& data, std::uint32_t& length) {
  if (!Take(2, data)) return false;
  const std::uint16_t medium_length = LoadUint16(data);
  length = medium_length;
  if (medium_length == kWideMarker) {
    if (!Take(4, data)) return false;
    length = LoadUint32(data);
  } else if (medium_length == kLongestShortString) {
    return Fail(Fault::kUnknownPrefix);
  }
  // Take checks the length against what is left, so a hostile prefix never
  // makes us allocate more than the input holds.
  return Take(length, data);
}

bool ArchiveReader::ReadCount(std::uint32_t& count) {
  const char* data = nullptr;
  if (!Take(2, data)) return false;
  const std::uint16_t short_count = LoadUint16(data);
  if (short_count != kWideMarker) {
    count = short_count;
    return true;
  }
  if (!Take(4, data)) return false;
  count = LoadUint32(data);
  return true;
}

}  // namespace tl
