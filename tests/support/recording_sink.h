// A tree message sink for tests: keeps every posted message in order.
#pragma once

#include <mutex>
#include <vector>

#include "model/ports.h"

namespace tl::test {

class RecordingSink : public TreeMessageSink {
 public:
  // The message is taken by value and moved into the vector under the lock, so several threads may
  // post at once and the stored order is the order in which they got the lock.
  void Post(TreeMessage message) override {
    std::lock_guard guard(mutex_);
    messages_.push_back(std::move(message));
  }
  std::vector<TreeMessage> Take() {
    std::lock_guard guard(mutex_);
    // Swapping in an empty vector under the same lock hands each message out once; All() below
    // only copies and leaves the record as it was.
    return std::exchange(messages_, {});
  }
  template <class T>
  std::vector<T> All() const {
    std::lock_guard guard(mutex_);
    std::vector<T> out;
    for (const auto& m : messages_)
      if (const T* typed = std::get_if<T>(&m)) out.push_back(*typed);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<TreeMessage> messages_;
};

}  // namespace tl::test
