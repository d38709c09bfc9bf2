/*
 * Passes updates to the slot threads through slot.item: Start fills it, RunSlot runs the update
 * and empties it, and both sides wait on slot.changed.
 */
#include "update/update_worker_pool.h"

#include <system_error>

namespace tl {

UpdateWorkerPool::UpdateWorkerPool(UpdateWorkerEnv env) : env_(std::move(env)) {
  env_.tree_lock = &tree_lock_;
}

UpdateWorkerPool::~UpdateWorkerPool() { JoinAll(); }

bool UpdateWorkerPool::Start(std::shared_ptr<CProfile> item, int number) {
  if (number < 0 || number >= kSlots || !item) return false;
  Slot& slot = slots_[number];
  std::unique_lock lock(slot.mutex);
  // The previous update has posted its end; let it leave UpdateWorkerMain.
  slot.changed.wait(lock, [&] { return !slot.item; });
  if (!slot.thread.joinable()) {
    slot.quit = false;
    try {
      slot.thread = std::jthread([this, &slot, number] { RunSlot(slot, number); });
    } catch (const std::system_error&) {
      // The item has not been stored yet, so the slot stays idle and can be tried again.
      return false;
    }
  }
  slot.item = std::move(item);
  lock.unlock();
  slot.changed.notify_all();
  return true;
}

void UpdateWorkerPool::RunSlot(Slot& slot, int number) {
  std::unique_lock lock(slot.mutex);
  for (;;) {
    slot.changed.wait(lock, [&] { return slot.item || slot.quit; });
    if (!slot.item) return;
    // Copied, not moved: slot.item must stay set while the update runs, as Start and JoinAll take
    // an empty one for idle.
    std::shared_ptr<CProfile> record = slot.item;
    lock.unlock();
    UpdateWorkerMain(UpdateWorkerStart{&env_, std::move(record), number});
    lock.lock();
    slot.item.reset();
    slot.changed.notify_all();
  }
}

void UpdateWorkerPool::JoinAll() {
  for (Slot& slot : slots_) {
    {
      std::unique_lock lock(slot.mutex);
      if (!slot.thread.joinable()) continue;
      slot.changed.wait(lock, [&] { return !slot.item; });
      slot.quit = true;
    }
    slot.changed.notify_all();
    // Joined with the mutex released, because RunSlot must lock it again to see quit.
    slot.thread.join();
  }
}

}  // namespace tl
