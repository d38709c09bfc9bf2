// The threads of the update workers, one per connection slot. The scheduler
// starts workers through Start; a slot's previous thread has posted its end
// message before the slot is handed out again, so joining it costs nothing.
//
// Threads: Start and JoinAll on the front end's thread; the workers run on
// their own.
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

  // Starts UpdateWorkerMain for the item in the slot; false when the slot is
  // out of range or no thread could be made.
  bool Start(std::shared_ptr<CProfile> item, int slot);
  // Waits for every worker thread to end.
  void JoinAll();

  const UpdateWorkerEnv& env() const { return env_; }

 private:
  UpdateWorkerEnv env_;
  std::mutex tree_lock_;
  std::vector<std::jthread> threads_;
};

}  // namespace tl
