// The tree as the front end shows it: one entry per visible item whose parent
// is visible, with its label and image, built only by applying the tree
// messages. It keeps the document's TreeOrder in step, so tree-order walks
// see what the user sees. The desktop wraps it in a QAbstractItemModel; the
// command line drains the same messages into it.
//
// Threads: the Apply/InsertEntry/SetImage/SetLabel/RemoveEntry/SelectEntry
// members run on the front end's thread. The readers take the model's lock
// and may be called from any thread. Observers are called on the front end's
// thread with the lock released.
#pragma once

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/compact_string.h"
#include "model/ports.h"

namespace tl {

class CWathDoc;

struct TreeEntry {
  int id = 0;
  CompactString label;  // compact: a large tree holds tens of thousands
  int image = 0;
  int selected_image = 0;
};

// Hooks for a view adapter (begin/end row changes of a QAbstractItemModel).
// `parent` is TreeOrder::kRoot for a Subject. An insert brings `count`
// entries at rows `row` to `row` + `count` - 1 of the same parent.
class TreeModelObserver {
 public:
  virtual ~TreeModelObserver() = default;
  virtual void BeforeInsert(int parent, int row, int count) = 0;
  virtual void AfterInsert() = 0;
  virtual void BeforeRemove(int parent, int row) = 0;
  virtual void AfterRemove() = 0;
  virtual void EntryChanged(int id) = 0;
  virtual void SelectionChanged(int id) = 0;
};

class TreeModel {
 public:
  static constexpr std::size_t kLabelCharacters = 79;

  explicit TreeModel(CWathDoc& doc);

  void SetObserver(TreeModelObserver* observer) { observer_ = observer; }

  // Applies a tree-changing message (set image, set label, insert, select,
  // remove). False for every other kind of message, which is left to the
  // caller.
  bool Apply(const TreeMessage& message);

  void InsertEntry(const MsgInsertItem& record);
  // Inserts as InsertEntry for each record in turn would; records that
  // follow each other to the same parent and the same end reach the
  // observer as one block (the load pass brings thousands in a row).
  void InsertEntries(std::span<const MsgInsertItem> records);
  void SetImage(const MsgSetImage& record);
  void SetLabel(const MsgSetLabel& record);
  void RemoveEntry(int id);
  void SelectEntry(int id);
  void Clear();

  std::optional<TreeEntry> Entry(int id) const;
  bool Contains(int id) const;
  std::size_t size() const;
  // The selected entry's Id, or nullopt when nothing is selected.
  std::optional<int> selected() const;

 private:
  struct PendingEntry {
    int parent = 0;
    bool first = false;
    bool select = false;
    TreeEntry entry;
  };
  void InsertBlock(std::vector<PendingEntry>& block);

  CWathDoc& doc_;
  TreeModelObserver* observer_ = nullptr;
  mutable std::mutex lock_;  // the tree view's lock
  std::unordered_map<int, TreeEntry> entries_;
  std::optional<int> selected_;
};

}  // namespace tl
