// The tree view's message loop without a window: takes the posted tree
// messages, applies the tree changes to the model and hands the ends of
// background runs to the scheduler. The desktop calls ProcessPending from
// its event loop; the command line uses the loops below.
//
// Threads: the front end's thread only, except PostCommand.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>

#include "schedule/scheduler.h"
#include "schedule/tree_message_queue.h"
#include "schedule/tree_model.h"

namespace tl {

class TreeView {
 public:
  TreeView(TreeMessageQueue& queue, TreeModel& model, UpdateScheduler& scheduler)
      : queue_(queue), model_(model), scheduler_(scheduler) {}

  // Receives the messages that neither the model nor the scheduler handle
  // (show selected, show mode, show channel, refresh status).
  void SetPresenter(std::function<void(const TreeMessage&)> presenter) {
    presenter_ = std::move(presenter);
  }

  // Applies every pending message, oldest first; the count applied.
  std::size_t ProcessPending();
  // Waits up to `timeout` for messages, then applies them.
  std::size_t WaitAndProcess(std::chrono::milliseconds timeout);

  // Any thread: runs `command` on the front end's thread before the next
  // messages are applied (and wakes a waiting loop).
  void PostCommand(std::function<void()> command);

  TreeModel& model() { return model_; }
  UpdateScheduler& scheduler() { return scheduler_; }

 private:
  std::size_t Apply(std::vector<TreeMessage> messages);
  std::size_t RunCommands();

  TreeMessageQueue& queue_;
  TreeModel& model_;
  UpdateScheduler& scheduler_;
  std::function<void(const TreeMessage&)> presenter_;
  std::mutex commands_mutex_;
  std::deque<std::function<void()>> commands_;
};

// `update`: runs the dispatch, without waiting for the timer, until no update
// runs and no waiting item can start, or until `stop` is requested (the
// updates still running are then left to StopAndWait); freed slots are
// refilled at once.
void RunUpdatesUntilIdle(TreeView& view, std::stop_token stop = {});

// `run`: a periodic step every `period` (and at once) until `stop` is
// requested; messages are applied as they come.
void RunMonitor(TreeView& view, std::stop_token stop,
                std::chrono::milliseconds period = std::chrono::milliseconds(60000));

// Shutdown: every waiting item goes idle, every updating one is asked to
// stop; waits up to `max_wait` for the workers. True when all have ended.
bool StopAndWait(TreeView& view, std::chrono::milliseconds max_wait);

}  // namespace tl
