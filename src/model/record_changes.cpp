/*
 * Passes changed record Ids to any number of readers, each with its own log. Noting holds the
 * reader list's lock and then each log's lock in turn, while taking needs only the log's own. When
 * a log cannot hold another Id it falls back to "everything", so no change is lost.
 */
#include "model/record_changes.h"

#include <algorithm>

namespace tl {

RecordChanges::Log::Taken RecordChanges::Log::Take() {
  Taken taken;
  std::lock_guard guard(lock_);
  taken.everything = everything_;
  taken.ids.swap(ids_);
  everything_ = false;
  return taken;
}

void RecordChanges::Log::Note(int id) noexcept {
  std::lock_guard guard(lock_);
  if (everything_) return;
  if (ids_.size() >= kMaxNoted) {
    NoteEverythingLocked();
    return;
  }
  try {
    // push_back may throw when memory runs out, which must not leave a noexcept function.
    ids_.push_back(id);
  } catch (...) {
    NoteEverythingLocked();
  }
}

void RecordChanges::Log::NoteEverything() noexcept {
  std::lock_guard guard(lock_);
  NoteEverythingLocked();
}

void RecordChanges::Log::NoteEverythingLocked() noexcept {
  everything_ = true;
  // Swapping with a temporary frees the memory; clear() would keep the capacity.
  std::vector<int>().swap(ids_);
}

std::shared_ptr<RecordChanges::Log> RecordChanges::Subscribe() {
  auto log = std::make_shared<Log>();
  std::lock_guard guard(lock_);
  // Logs dropped by their readers are removed here; until then noting skips them.
  std::erase_if(readers_, [](const auto& reader) { return reader.expired(); });
  readers_.push_back(log);
  return log;
}

template <class F>
void RecordChanges::ForEachReader(F&& f) noexcept {
  std::lock_guard guard(lock_);
  for (const auto& reader : readers_)
    if (auto log = reader.lock()) f(*log);
}

void RecordChanges::Note(int id) noexcept {
  ForEachReader([id](Log& log) { log.Note(id); });
}

void RecordChanges::NoteEverything() noexcept {
  ForEachReader([](Log& log) { log.NoteEverything(); });
}

}  // namespace tl
