// StoredFlag: a Bool field of an item record in one byte.
//
// The profile file keeps a Bool as a 32-bit value, and a file may hold
// values other than 0 and 1 there. Such a value is kept exactly, so a save
// writes it back and `show` prints it: one that does not fit the byte lives
// in a table shared by every flag, keyed by the flag's address, and the byte
// holds kOutside. Copies, assignments and destruction keep that table in
// step; the common values never touch it.
//
// Threads: a flag is guarded as the value holding it is (a record's flags
// by the record's lock); the shared table has a lock of its own.
#pragma once

#include <cstdint>
#include <limits>

namespace tl {

class StoredFlag {
 public:
  StoredFlag() = default;
  explicit StoredFlag(std::int32_t value) { Store(value); }
  StoredFlag(const StoredFlag& other) { Store(other); }
  StoredFlag& operator=(const StoredFlag& other) {
    if (this != &other) Store(other);
    return *this;
  }
  StoredFlag& operator=(std::int32_t value) {
    Store(value);
    return *this;
  }
  ~StoredFlag() {
    if (byte_ == kOutside) Forget();
  }

  operator std::int32_t() const { return byte_ == kOutside ? Outside() : byte_; }

 private:
  static constexpr std::int8_t kOutside = std::numeric_limits<std::int8_t>::min();

  void Store(std::int32_t value) {
    if (value > kOutside && value <= std::numeric_limits<std::int8_t>::max()) {
      if (byte_ == kOutside) Forget();
      byte_ = static_cast<std::int8_t>(value);
    } else {
      KeepOutside(value);
      byte_ = kOutside;
    }
  }
  // The value of a flag held in the shared table, and its upkeep.
  std::int32_t Outside() const;
  void KeepOutside(std::int32_t value);
  void Forget() noexcept;

  std::int8_t byte_ = 0;
};

}  // namespace tl
