// A thread-safe queue of tree messages: workers post into it from any
// thread, the front end takes them out on its own thread and applies them.
//
// Threads: Post from any thread; Take/WaitAndTake from the consuming thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "model/ports.h"

namespace tl {

class TreeMessageQueue final : public TreeMessageSink {
 public:
  void Post(TreeMessage message) override;

  // Called after every Post, on the posting thread, without the queue's lock:
  // an event loop that cannot wait on the queue (the desktop's) schedules a
  // ProcessPending from here. Set it before any thread posts.
  void SetWakeup(std::function<void()> wakeup) { wakeup_ = std::move(wakeup); }

  // Every message posted so far, oldest first; empty when none waits.
  std::vector<TreeMessage> Take();
  // Waits up to `timeout` for a first message, then takes everything.
  std::vector<TreeMessage> WaitAndTake(std::chrono::milliseconds timeout);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<TreeMessage> messages_;
  std::function<void()> wakeup_;
};

}  // namespace tl
