/*
 * Reads and writes pages through in-memory buffers, so that scanners and writers seldom need a
 * system call. Reading drains the bytes between cur_ and end_, and Refill loads the next chunk,
 * folding line ends in text mode. Writing fills the buffer; what does not fit goes through
 * WriteLarge, which either grows a held buffer or flushes to the file, made at that moment if need
 * be. Write errors are kept in flags, which Close turns into its answer.
 */
#include "analysis/page_files.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "base/atomic_file.h"

namespace tl {

namespace {

// CR LF becomes LF; a CR not followed by LF stays. Answers the new size.
std::size_t FoldCrLf(char* data, std::size_t size) {
  // Works in place: out never passes in, but the two ranges can overlap, hence memmove. CR CR LF
  // becomes CR LF, since only the CR directly before the LF is dropped.
  char* out = data;
  const char* in = data;
  const char* const stop = data + size;
  while (in < stop) {
    const char* cr = static_cast<const char*>(std::memchr(in, '\r', stop - in));
    if (!cr) cr = stop;
    if (out != in) std::memmove(out, in, cr - in);
    out += cr - in;
    in = cr;
    if (in == stop) break;
    if (in + 1 < stop && in[1] == '\n') ++in;  // drop the CR, keep the LF
    *out++ = *in++;
  }
  return static_cast<std::size_t>(out - data);
}

}  // namespace

InputFile::InputFile(const std::string& path, bool text_mode) : text_mode_(text_mode) {
  buffer_ = new char[kSize];
  cur_ = end_ = buffer_;
  if (path.empty()) return;
  do {
    fd_.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  } while (!fd_.valid() && errno == EINTR);
}

InputFile::~InputFile() {
  Close();
  delete[] buffer_;
}

void InputFile::Close() {
  fd_.Reset();
  at_end_ = true;
  cur_ = end_ = buffer_;
}

bool InputFile::Refill() {
  if (cur_ != end_) return true;
  while (true) {
    std::size_t have = 0;
    // The CR held back goes in front of the new chunk, so that FoldCrLf sees it next to the byte
    // that follows.
    if (carry_cr_) {
      buffer_[have++] = '\r';
      carry_cr_ = false;
    }
    if (!at_end_ && fd_.valid()) {
      ssize_t got;
      do {
        got = ::read(fd_.get(), buffer_ + have, kSize - have);
      } while (got < 0 && errno == EINTR);
      if (got <= 0)
        at_end_ = true;  // a read error ends the page like its end
      else
        have += static_cast<std::size_t>(got);
    }
    if (text_mode_) {
      // A CR at the end of a chunk waits for the next byte, which decides it.
      if (have > 0 && buffer_[have - 1] == '\r' && !at_end_) {
        carry_cr_ = true;
        --have;
      }
      have = FoldCrLf(buffer_, have);
    }
    cur_ = buffer_;
    end_ = buffer_ + have;
    if (have > 0) return true;
    // A chunk that was just a CR leaves nothing to hand out yet; reading on keeps this from
    // looking like the end.
    if (!carry_cr_) return false;
  }
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  buffer_ = new char[size_];
  Open();
}

OutputFile::OutputFile(const std::string& path, std::size_t hold)
    : path_(path), hold_(hold), spilled_(false) {
  buffer_ = new char[size_];
}

void OutputFile::Open() {
  // Set before the open, so a failed one is not tried again and held() is empty from here on.
  spilled_ = true;
  fd_.Reset(OpenFreshFile(path_));
  if (!fd_.valid()) NoteError(errno);
  path_ = std::string();
}

OutputFile::~OutputFile() {
  Close();
  delete[] buffer_;
}

void OutputFile::NoteError(int error) {
  failed_ = true;
  // EFBIG: the file may grow no further (a size limit), as good as full.
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) disk_full_ = true;
}

void OutputFile::WriteAll(const char* data, std::size_t size) {
  if (!fd_.valid() || disk_full_) return;
  while (size > 0) {
    const ssize_t put = ::write(fd_.get(), data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      NoteError(errno);
      return;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

void OutputFile::Flush() {
  if (!spilled_) Open();
  if (used_ > 0) WriteAll(buffer_, used_);
  // Reset even after a failed write, so the buffer has room again; the failure stays in failed_.
  used_ = 0;
}

void OutputFile::Grow(std::size_t size) {
  // Doubling spares a copy at each small write: 70,000 bytes needed with 65,536 at hand gives
  // 131,072, cut to hold_ if that is less.
  const std::size_t grown = std::min(std::max(size, 2 * size_), hold_);
  char* buffer = new char[grown];
  std::memcpy(buffer, buffer_, used_);
  delete[] buffer_;
  buffer_ = buffer;
  size_ = grown;
}

void OutputFile::WriteLarge(std::string_view bytes) {
  if (!spilled_ && used_ + bytes.size() <= hold_) {
    Grow(used_ + bytes.size());
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return;
  }
  Flush();
  if (bytes.size() < size_) {
    std::memcpy(buffer_, bytes.data(), bytes.size());
    used_ = bytes.size();
  } else {
    WriteAll(bytes.data(), bytes.size());
  }
}

void OutputFile::CopyFrom(int from, std::uint64_t size) {
  // Puts earlier bytes ahead of the copy and frees buffer_ for the read loop below. Both loops use
  // the descriptors' own positions, so the second resumes where the first stopped.
  Flush();
  if (!fd_.valid() || disk_full_) return;
  // In the kernel where it can (no copy through user space), else by reads.
  while (size > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 30));
    const ssize_t moved = ::copy_file_range(from, nullptr, fd_.get(), nullptr, chunk, 0);
    if (moved > 0) {
      size -= static_cast<std::uint64_t>(moved);
      continue;
    }
    if (moved == 0) return;
    if (errno == EINTR) continue;
    if (errno == ENOSPC || errno == EDQUOT) {
      NoteError(errno);
      return;
    }
    break;  // not supported between these files: fall back
  }
  while (size > 0) {
    const ssize_t got =
        ::read(from, buffer_, static_cast<std::size_t>(std::min<std::uint64_t>(size, size_)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      NoteError(errno);
      return;
    }
    if (got == 0) return;
    size -= static_cast<std::uint64_t>(got);
    WriteAll(buffer_, static_cast<std::size_t>(got));
    if (disk_full_) return;
  }
}

bool OutputFile::Close() {
  // Must come before Flush, which would make the file for bytes still held in memory.
  if (!fd_.valid()) return !failed_;  // never made (the held bytes stay), or closed
  Flush();
  if (const int error = fd_.Close(); error != 0 && error != EINTR) NoteError(error);
  return !failed_;
}

}  // namespace tl
