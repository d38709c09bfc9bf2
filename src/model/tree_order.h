// The order of the tree as the tree control shows it: the ordered children of
// every entry, after inserts after the last or before the first sibling.
// Entries are item Ids; Subjects hang below the root.
//
// Threads: every member takes the tree-order lock; callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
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
  // One child without copying the list: the count, the child at `row`
  // (nullopt past the end) and an entry's row among its siblings (nullopt
  // without an entry).
  std::size_t ChildCount(int parent) const;
  std::optional<int> ChildAt(int parent, std::size_t row) const;
  std::optional<int> RowOf(int id) const;
  // Every entry, parents before children, siblings in order.
  std::vector<int> Walk() const;
  std::size_t size() const;

 private:
  void RemoveLocked(int id);
  void WalkLocked(int parent, std::vector<int>& out) const;

  // Spreads the parents' Ids over the buckets. The standard hash of an int
  // is the int itself, and parents come at regular steps (Subjects of equal
  // size): with a step equal to the bucket count, every parent met in one
  // bucket. Every Id is a key of parent_, where the standard hash suits.
  struct IdHash {
    std::size_t operator()(int id) const noexcept {
      return static_cast<std::size_t>(static_cast<std::uint32_t>(id)) * 0x9E3779B97F4A7C15ULL >> 16;
    }
  };

  mutable std::mutex lock_;
  std::unordered_map<int, int> parent_;
  std::unordered_map<int, std::vector<int>, IdHash> children_;
};

}  // namespace tl
