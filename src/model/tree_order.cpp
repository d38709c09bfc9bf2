/*
 * Keeps the tree in two maps, from entry to parent and from parent to its ordered children. Insert
 * and Remove change both under one lock, so readers never see them disagree. The recursive helpers
 * expect that lock to be held already, since std::mutex cannot be taken twice by one thread.
 */
#include "model/tree_order.h"

#include <algorithm>

namespace tl {

bool TreeOrder::Insert(int id, int parent, bool first) {
  std::lock_guard guard(lock_);
  if (id == kRoot || parent_.count(id)) return false;
  // The root has no entry in parent_, so it is let through by its value.
  if (parent != kRoot && !parent_.count(parent)) return false;
  auto& siblings = children_[parent];
  if (first)
    siblings.insert(siblings.begin(), id);
  else
    siblings.push_back(id);
  parent_[id] = parent;
  return true;
}

void TreeOrder::Remove(int id) {
  std::lock_guard guard(lock_);
  auto it = parent_.find(id);
  if (it == parent_.end()) return;
  auto& siblings = children_[it->second];
  // RemoveLocked clears only the entry and what lies below it; the link from the parent's list has
  // to be cut here.
  siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
  RemoveLocked(id);
}

void TreeOrder::RemoveLocked(int id) {
  auto kids = children_.find(id);
  if (kids != children_.end()) {
    // The list is moved out and its key erased before descending, so the loop runs over a vector
    // that no recursive call touches.
    std::vector<int> below = std::move(kids->second);
    children_.erase(kids);
    for (int child : below) RemoveLocked(child);
  }
  parent_.erase(id);
}

void TreeOrder::Clear() {
  std::lock_guard guard(lock_);
  parent_.clear();
  children_.clear();
}

bool TreeOrder::Contains(int id) const {
  std::lock_guard guard(lock_);
  return parent_.count(id) != 0;
}

std::optional<int> TreeOrder::Parent(int id) const {
  std::lock_guard guard(lock_);
  auto it = parent_.find(id);
  if (it == parent_.end()) return std::nullopt;
  return it->second;
}

// Returns a copy, which stays valid while other threads change the tree. An unknown id and a
// childless entry both give an empty list.
std::vector<int> TreeOrder::Children(int parent) const {
  std::lock_guard guard(lock_);
  auto it = children_.find(parent);
  return it == children_.end() ? std::vector<int>{} : it->second;
}

std::size_t TreeOrder::ChildCount(int parent) const {
  std::lock_guard guard(lock_);
  auto it = children_.find(parent);
  return it == children_.end() ? 0 : it->second.size();
}

// The tree may change between a ChildCount call and this one, so the row is checked again under
// the lock.
std::optional<int> TreeOrder::ChildAt(int parent, std::size_t row) const {
  std::lock_guard guard(lock_);
  auto it = children_.find(parent);
  if (it == children_.end() || row >= it->second.size()) return std::nullopt;
  return it->second[row];
}

std::optional<int> TreeOrder::RowOf(int id) const {
  std::lock_guard guard(lock_);
  auto parent = parent_.find(id);
  if (parent == parent_.end()) return std::nullopt;
  auto siblings = children_.find(parent->second);
  if (siblings == children_.end()) return std::nullopt;
  const auto& list = siblings->second;
  // A linear search, so the cost grows with the number of siblings.
  const auto at = std::find(list.begin(), list.end(), id);
  if (at == list.end()) return std::nullopt;
  return static_cast<int>(at - list.begin());
}

// With 1 and 2 below the root and 5 below 1, the result is 1, 5, 2.
std::vector<int> TreeOrder::Walk() const {
  std::lock_guard guard(lock_);
  std::vector<int> out;
  out.reserve(parent_.size());
  WalkLocked(kRoot, out);
  return out;
}

void TreeOrder::WalkLocked(int parent, std::vector<int>& out) const {
  auto it = children_.find(parent);
  if (it == children_.end()) return;
  for (int child : it->second) {
    out.push_back(child);
    WalkLocked(child, out);
  }
}

std::size_t TreeOrder::size() const {
  std::lock_guard guard(lock_);
  return parent_.size();
}

}  // namespace tl
