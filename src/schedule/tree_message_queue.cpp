/*
 * Post appends under the mutex and signals after releasing it; both take methods move the whole
 * backlog out under one hold, keeping its order.
 */
#include "schedule/tree_message_queue.h"

namespace tl {

void TreeMessageQueue::Post(TreeMessage message) {
  {
    std::lock_guard guard(mutex_);
    messages_.push_back(std::move(message));
  }
  ready_.notify_one();
  if (wakeup_) wakeup_();
}

std::vector<TreeMessage> TreeMessageQueue::Take() {
  std::lock_guard guard(mutex_);
  std::vector<TreeMessage> out(std::make_move_iterator(messages_.begin()),
                               std::make_move_iterator(messages_.end()));
  messages_.clear();
  return out;
}

std::vector<TreeMessage> TreeMessageQueue::WaitAndTake(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The condition is tested before waiting and after each wake-up, so an earlier post is not
  // missed; a timeout gives an empty vector.
  ready_.wait_for(lock, timeout, [&] { return !messages_.empty(); });
  std::vector<TreeMessage> out(std::make_move_iterator(messages_.begin()),
                               std::make_move_iterator(messages_.end()));
  messages_.clear();
  return out;
}

std::size_t TreeMessageQueue::size() const {
  std::lock_guard guard(mutex_);
  return messages_.size();
}

}  // namespace tl
