// RecordChanges: the Ids of the records whose schedule fields changed, for
// the readers that keep a copy of those fields (the scheduler's table). The
// document gives every record of its table the same RecordChanges and notes
// the records it adds and removes; each reader subscribes and takes what
// was noted since its last look.
//
// Threads: every call may come from any thread. Records note under their own
// lock, so a reader that takes an Id and then reads the record under its lock
// sees every change that was noted.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace tl {

class RecordChanges {
 public:
  // What one reader has not looked at yet.
  class Log {
   public:
    struct Taken {
      bool everything = false;  // read every record again; ids is then empty
      std::vector<int> ids;     // in the order noted, possibly repeated
    };
    // Takes what was noted and starts an empty list. A new reader's first
    // take answers everything.
    Taken Take();

   private:
    friend class RecordChanges;
    void Note(int id) noexcept;
    void NoteEverything() noexcept;
    void NoteEverythingLocked() noexcept;

    std::mutex lock_;
    bool everything_ = true;
    std::vector<int> ids_;
  };

  // A reader that nobody takes from for long costs no more than this many
  // Ids: beyond it the list becomes "everything".
  static constexpr std::size_t kMaxNoted = std::size_t{1} << 16;

  std::shared_ptr<Log> Subscribe();
  void Note(int id) noexcept;
  void NoteEverything() noexcept;

 private:
  template <class F>
  void ForEachReader(F&& f) noexcept;

  std::mutex lock_;
  std::vector<std::weak_ptr<Log>> readers_;
};

}  // namespace tl
