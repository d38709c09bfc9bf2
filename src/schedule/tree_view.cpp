/*
 * Feeds the front end from two inputs, posted commands and tree messages, and builds the run,
 * monitor and shutdown loops on top. ProcessPending and WaitAndProcess run the waiting commands
 * and pass what the queue gives to Apply, which offers a message to the model, then the scheduler,
 * then the presenter. The loops must keep doing this while they wait, because the ends of
 * background runs reach the scheduler as messages.
 */
#include "schedule/tree_view.h"

#include <algorithm>

namespace tl {

std::size_t TreeView::Apply(std::vector<TreeMessage> messages) {
  // Inserts in a row go to the model together, so that a view takes them as
  // blocks of rows.
  std::vector<MsgInsertItem> inserts;
  const auto insert_waiting = [&] {
    if (inserts.empty()) return;
    model_.InsertEntries(inserts);
    inserts.clear();
  };
  for (const auto& message : messages) {
    if (const auto* insert = std::get_if<MsgInsertItem>(&message)) {
      inserts.push_back(*insert);
      continue;
    }
    // Waiting inserts go in before any other message, as it may name an entry they bring. Insert,
    // insert, set label, insert becomes a block of two, the label, then a block of one, and the
    // count is 4.
    insert_waiting();
    if (model_.Apply(message)) continue;
    if (scheduler_.HandleMessage(message)) continue;
    if (presenter_) presenter_(message);
  }
  insert_waiting();
  return messages.size();
}

void TreeView::PostCommand(std::function<void()> command) {
  {
    std::lock_guard guard(commands_mutex_);
    commands_.push_back(std::move(command));
  }
  queue_.Post(MsgRefreshStatus{});  // wakes a loop waiting for messages
}

std::size_t TreeView::RunCommands() {
  std::deque<std::function<void()>> commands;
  {
    std::lock_guard guard(commands_mutex_);
    commands.swap(commands_);
  }
  // Run without the lock, so a command may itself call PostCommand; what it posts waits for the
  // next RunCommands.
  for (auto& command : commands) command();
  return commands.size();
}

std::size_t TreeView::ProcessPending() {
  std::size_t total = RunCommands();
  // Applying a message may post more (an insert that selects); take those too.
  for (int round = 0; round < 8; ++round) {
    // The round limit gives control back even when applying keeps posting messages.
    const std::size_t applied = Apply(queue_.Take());
    total += applied;
    if (applied == 0) break;
  }
  return total;
}

std::size_t TreeView::WaitAndProcess(std::chrono::milliseconds timeout) {
  std::size_t applied = RunCommands() + Apply(queue_.WaitAndTake(timeout));
  return applied + ProcessPending();
}

void RunUpdatesUntilIdle(TreeView& view, std::stop_token stop) {
  UpdateScheduler& scheduler = view.scheduler();
  view.ProcessPending();
  scheduler.Dispatch();
  while (!stop.stop_requested()) {
    view.ProcessPending();
    if (scheduler.running_workers() == 0 && !scheduler.admin_fetch_running()) {
      // Ended runs may have freed slots, so this extra dispatch must start nothing before the loop
      // counts as idle.
      scheduler.Dispatch();
      view.ProcessPending();
      if (scheduler.running_workers() == 0 && !scheduler.admin_fetch_running()) return;
    }
    if (view.WaitAndProcess(std::chrono::milliseconds(200)) > 0) scheduler.Dispatch();
  }
}

void RunMonitor(TreeView& view, std::stop_token stop, std::chrono::milliseconds period) {
  using steady = std::chrono::steady_clock;
  auto next_tick = steady::now();
  while (!stop.stop_requested()) {
    if (steady::now() >= next_tick) {
      view.scheduler().PeriodicStep();
      next_tick += period;
      // Missed ticks are dropped, not caught up. With a 60 s period, a tick due at 0 but run at
      // 150 gives 60, already past, so the next is due at 210.
      if (next_tick < steady::now()) next_tick = steady::now() + period;
    }
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - steady::now());
    view.WaitAndProcess(
        std::clamp(wait, std::chrono::milliseconds(0), std::chrono::milliseconds(200)));
  }
}

bool StopAndWait(TreeView& view, std::chrono::milliseconds max_wait) {
  UpdateScheduler& scheduler = view.scheduler();
  view.ProcessPending();
  scheduler.StopForShutdown();
  const auto deadline = std::chrono::steady_clock::now() + max_wait;
  while (scheduler.running_workers() > 0 || scheduler.admin_fetch_running()) {
    const auto now = std::chrono::steady_clock::now();
    // With a `max_wait` of zero this answers at once when something still runs.
    if (now >= deadline) return false;
    view.WaitAndProcess(
        std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                 std::chrono::milliseconds(200)));
  }
  return true;
}

}  // namespace tl
