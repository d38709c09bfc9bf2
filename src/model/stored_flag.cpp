/*
 * Holds the flag values that do not fit a flag's byte in one mutex-guarded map keyed by the flag's
 * address.
 */
#include "model/stored_flag.h"

#include <mutex>
#include <unordered_map>

namespace tl {

namespace {

struct OutsideValues {
  std::mutex lock;
  std::unordered_map<const StoredFlag*, std::int32_t> values;  // guarded by lock
};

OutsideValues& Shared() {
  static OutsideValues* const shared = new OutsideValues;  // outlives every static record
  return *shared;
}

}  // namespace

std::int32_t StoredFlag::Outside() const {
  OutsideValues& shared = Shared();
  std::lock_guard guard(shared.lock);
  // at() throws without an entry, so the byte may say kOutside only after KeepOutside has run, the
  // order Store follows.
  return shared.values.at(this);
}

void StoredFlag::KeepOutside(std::int32_t value) {
  OutsideValues& shared = Shared();
  std::lock_guard guard(shared.lock);
  // The flag may already have an entry, when one outside value replaces another.
  shared.values.insert_or_assign(this, value);
}

void StoredFlag::Forget() noexcept {
  OutsideValues& shared = Shared();
  std::lock_guard guard(shared.lock);
  shared.values.erase(this);
}

}  // namespace tl
