// Buffered files for page preparation: large reads and writes over POSIX
// descriptors, one character at a time for the scanners without a call per
// character.
//
// Threads: an object belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/file_holders.h"

namespace tl {

class InputFile {
 public:
  // `text_mode`: CR LF is read as LF, a CR not followed by LF stays (how a
  // retrieved page is read).
  InputFile(const std::string& path, bool text_mode);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool is_open() const { return fd_.valid(); }
  void Close();

  // The next byte, or -1 at the end of the file (or on a read error).
  int Get() {
    if (cur_ == end_ && !Refill()) return -1;
    return static_cast<unsigned char>(*cur_++);
  }

  // Direct access for scanning runs: the bytes buffered so far. Consume()
  // moves past bytes taken from there; Refill() loads more (false at the end).
  const char* cur() const { return cur_; }
  const char* end() const { return end_; }
  void Consume(std::size_t n) { cur_ += n; }
  // Steps back over the byte the last Get answered (only right after one).
  void Unget() { --cur_; }
  bool Refill();

 private:
  static constexpr std::size_t kSize = 64 * 1024;
  UniqueFd fd_;
  bool text_mode_;
  bool at_end_ = false;
  bool carry_cr_ = false;  // a CR ended the last chunk; its LF may follow
  char* buffer_;
  char* cur_;
  char* end_;
};

class OutputFile {
 public:
  // Creates or truncates `path`.
  explicit OutputFile(const std::string& path);
  // Holds up to `hold` bytes in memory and creates or truncates `path` only
  // when more are written; a file that stays that small is never made (see
  // spilled and held). The buffer grows with what it holds.
  OutputFile(const std::string& path, std::size_t hold);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool is_open() const { return fd_.valid() || !spilled_; }
  int fd() const { return fd_.get(); }

  // With a hold: whether the file was made; until then the written bytes
  // are in held(), also after Close.
  bool spilled() const { return spilled_; }
  std::string_view held() const { return {buffer_, spilled_ ? 0 : used_}; }

  void Write(std::string_view bytes) {
    if (bytes.size() <= size_ - used_) {
      std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      WriteLarge(bytes);
    }
  }
  // Room for `n` more bytes in the buffer as it is, or null when it lacks
  // them (Write then takes the bytes). What is put there counts once Commit
  // is given its end; in between nothing else may be written.
  char* Room(std::size_t n) { return n <= size_ - used_ ? buffer_ + used_ : nullptr; }
  void Commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_); }
  void Flush();
  // Copies `size` bytes from `from` (an open descriptor, at its start)
  // after what was written; less when `from` ends first.
  void CopyFrom(int from, std::uint64_t size);
  // Flushes and closes; answers whether every write succeeded.
  bool Close();

  // The disk (or the user's quota) is full; writing stopped.
  bool disk_full() const { return disk_full_; }
  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t kSize = 64 * 1024;
  void Open();
  void WriteLarge(std::string_view bytes);
  // Makes the held buffer at least `size` bytes (at most the hold),
  // keeping what it holds.
  void Grow(std::size_t size);
  void WriteAll(const char* data, std::size_t size);
  void NoteError(int error);

  std::string path_;  // with a hold, until the file is made
  std::size_t size_ = kSize;
  std::size_t hold_ = 0;  // the most held before the file is made
  bool spilled_ = true;
  UniqueFd fd_;
  bool failed_ = false;
  bool disk_full_ = false;
  char* buffer_;
  std::size_t used_ = 0;
};

}  // namespace tl
