#include "update/update_worker_pool.h"

#include <system_error>

namespace tl {

UpdateWorkerPool::UpdateWorkerPool(UpdateWorkerEnv env) : env_(std::move(env)), threads_(kSlots) {
  env_.tree_lock = &tree_lock_;
}

UpdateWorkerPool::~UpdateWorkerPool() { JoinAll(); }

bool UpdateWorkerPool::Start(std::shared_ptr<CProfile> item, int slot) {
  if (slot < 0 || slot >= kSlots || !item) return false;
  auto& thread = threads_[slot];
  if (thread.joinable()) thread.join();
  try {
    thread = std::jthread(
        [this, slot](std::shared_ptr<CProfile> record) {
          UpdateWorkerMain(UpdateWorkerStart{&env_, std::move(record), slot});
        },
        std::move(item));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void UpdateWorkerPool::JoinAll() {
  for (auto& thread : threads_)
    if (thread.joinable()) thread.join();
}

}  // namespace tl
