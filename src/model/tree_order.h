// The order of the tree as the tree control shows it: the ordered children of
// every entry, after inserts after the last or before the first sibling.
// Entries are item Ids; Subjects hang below the root.
//
// Threads: every member takes the tree-order lock; callable from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tl {

class TreeOrder {
 public:
  static constexpr int kRoot = -1;

  // False when the entry exists already or the parent has no entry.
  bool Insert(int id, int parent, bool first);
  // Removes the entry and every entry below it.
  void Remove(int id);
  void Clear();

  bool Contains(int id) const;
  std::optional<int> Parent(int id) const;
  std::vector<int> Children(int parent) const;
  std::size_t ChildCount(int parent) const;
  // Every entry, parents before children, siblings in order.
  std::vector<int> Walk() const;
  std::size_t size() const;

 private:
  void RemoveLocked(int id);
  void WalkLocked(int parent, std::vector<int>& out) const;

  mutable std::mutex lock_;
  std::unordered_map<int, int> parent_;
  std::unordered_map<int, std::vector<int>> children_;
};

}  // namespace tl
