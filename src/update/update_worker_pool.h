// The threads of the update workers, one per connection slot. The scheduler
// starts workers through Start; a slot's thread is made on the slot's first
// update and then takes every later update of that slot, so a cycle over many
// Channels makes no more threads than there are connections. A slot's previous
// update has posted its end message before the slot is handed out again, so
// waiting for it costs nothing.
//
// Threads: Start and JoinAll on the front end's thread; the workers run on
// their own.
#pragma once

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "update/update_worker.h"

namespace tl {

class UpdateWorkerPool {
 public:
  static constexpr int kSlots = 18;  // 16 connections, the fetch slot, one spare

  // `env.tree_lock` is replaced by the pool's own lock.
  explicit UpdateWorkerPool(UpdateWorkerEnv env);
  ~UpdateWorkerPool();
  UpdateWorkerPool(const UpdateWorkerPool&) = delete;
  UpdateWorkerPool& operator=(const UpdateWorkerPool&) = delete;

  // Hands the item to the slot's thread, which runs UpdateWorkerMain for it;
  // false when the slot is out of range or no thread could be made.
  bool Start(std::shared_ptr<CProfile> item, int slot);
  // Waits for every update to end and ends the slots' threads; a later Start
  // makes them anew.
  void JoinAll();

  const UpdateWorkerEnv& env() const { return env_; }

 private:
  // One slot's thread and the update handed to it.
  struct Slot {
    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<CProfile> item;  // the update to run; empty when idle
    bool quit = false;
    std::jthread thread;
  };
  void RunSlot(Slot& slot, int number);

  UpdateWorkerEnv env_;
  std::mutex tree_lock_;
  std::array<Slot, kSlots> slots_;
};

}  // namespace tl
