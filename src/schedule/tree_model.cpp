/*
 * Keeps the label and images of the tree's entries by Id, while their parents and order live in
 * the document's tree order. Apply sends each tree message to the method that changes them, and
 * inserts and removals update both stores under lock_. Observer calls are made with lock_
 * released, because an observer that reads back through Entry or Contains takes the same lock.
 */
#include "schedule/tree_model.h"

#include <unordered_set>
#include <utility>

#include "base/text_limit.h"
#include "model/doc.h"
#include "model/tree_images.h"

namespace tl {

TreeModel::TreeModel(CWathDoc& doc) : doc_(doc) {}

// False means the message is not a tree change and nothing was done, so the caller can offer it to
// another handler.
bool TreeModel::Apply(const TreeMessage& message) {
  if (const auto* image = std::get_if<MsgSetImage>(&message)) {
    SetImage(*image);
  } else if (const auto* label = std::get_if<MsgSetLabel>(&message)) {
    SetLabel(*label);
  } else if (const auto* insert = std::get_if<MsgInsertItem>(&message)) {
    InsertEntry(*insert);
  } else if (const auto* select = std::get_if<MsgSelectEntry>(&message)) {
    SelectEntry(select->id);
  } else if (const auto* remove = std::get_if<MsgRemoveItem>(&message)) {
    RemoveEntry(remove->id);
  } else {
    return false;
  }
  return true;
}

void TreeModel::InsertEntry(const MsgInsertItem& record) { InsertEntries({&record, 1}); }

// Groups neighbouring records with the same parent and insert_first into one block, so the
// observer hears of one insertion instead of one per entry. Records are taken in order, so a
// parent must come before its children, unless it is already in the tree.
void TreeModel::InsertEntries(std::span<const MsgInsertItem> records) {
  std::vector<PendingEntry> block;
  std::unordered_set<int> in_block;
  for (const MsgInsertItem& record : records) {
    auto item = doc_.FindItem(record.id);
    if (!item) continue;
    // What the entry needs, read under one hold of the record's lock.
    PendingEntry pending = std::as_const(*item).WithLock([&record](const ProfileValues& v) {
      const int image = TreeImageOf(v);
      // An item that names itself as parent goes to the root. The label is cut to kLabelCharacters
      // here, as in SetLabel.
      return PendingEntry{
          v.ParentId == v.Id ? TreeOrder::kRoot : v.ParentId, record.insert_first, record.select,
          TreeEntry{v.Id, CompactString(CutToCharacters(v.Name, kLabelCharacters)), image, image}};
    });
    if (!block.empty() &&
        (pending.parent != block.front().parent || pending.first != block.front().first)) {
      // Its parent may be in the block: the block goes in first.
      InsertBlock(block);
      in_block.clear();
    }
    {
      std::lock_guard guard(lock_);
      // An Id already in the tree or waiting in the block is skipped, as is one whose parent has
      // no entry. With item 1 at the root and then item 2 under it, the change of parent has just
      // flushed the block, so 1 is found here.
      if (entries_.count(pending.entry.id) || in_block.count(pending.entry.id)) continue;
      if (pending.parent != TreeOrder::kRoot && !entries_.count(pending.parent)) continue;
    }
    in_block.insert(pending.entry.id);
    block.push_back(std::move(pending));
  }
  if (!block.empty()) InsertBlock(block);
}

void TreeModel::InsertBlock(std::vector<PendingEntry>& block) {
  const int parent = block.front().parent;
  const bool first = block.front().first;
  TreeOrder& order = doc_.tree_order();
  const int row = first ? 0 : static_cast<int>(order.ChildCount(parent));
  // The observer is told the rows before they exist: two entries appended under a parent with
  // three children start at row 3.
  if (observer_) observer_->BeforeInsert(parent, row, static_cast<int>(block.size()));
  std::vector<int> selected;
  {
    std::lock_guard guard(lock_);
    for (PendingEntry& pending : block) {
      const int id = pending.entry.id;
      order.Insert(id, parent, first);
      // An Id the order did not take gets no entry either, which keeps the two stores in step.
      if (!order.Contains(id)) continue;
      entries_[id] = std::move(pending.entry);
      if (pending.select) selected.push_back(id);
    }
  }
  block.clear();
  if (observer_) observer_->AfterInsert();
  // Selection is asked for by message, after the entries are in place and the lock is released.
  for (int id : selected) doc_.tree().Post(MsgSelectEntry{id});
}

void TreeModel::SetImage(const MsgSetImage& record) {
  {
    std::lock_guard guard(lock_);
    auto it = entries_.find(record.id);
    if (it == entries_.end()) return;
    // Reposting the images already shown ends here, so the observer is not made to redraw for
    // nothing.
    if (it->second.image == record.image && it->second.selected_image == record.selected_image)
      return;
    it->second.image = record.image;
    it->second.selected_image = record.selected_image;
  }
  if (observer_) observer_->EntryChanged(record.id);
}

void TreeModel::SetLabel(const MsgSetLabel& record) {
  {
    std::lock_guard guard(lock_);
    auto it = entries_.find(record.id);
    if (it == entries_.end()) return;
    it->second.label = CutToCharacters(record.text, kLabelCharacters);
  }
  if (observer_) observer_->EntryChanged(record.id);
}

void TreeModel::RemoveEntry(int id) {
  TreeOrder& order = doc_.tree_order();
  std::optional<int> parent;
  int row = 0;
  {
    std::lock_guard guard(lock_);
    if (!entries_.count(id)) return;
    // Parent and row must be read before the removal, as the observer needs them; an entry without
    // a parent in the order is removed without row notices.
    parent = order.Parent(id);
    if (parent) row = order.RowOf(id).value_or(static_cast<int>(order.ChildCount(*parent)));
  }
  if (observer_ && parent) observer_->BeforeRemove(*parent, row);
  bool selection_lost = false;
  {
    std::lock_guard guard(lock_);
    // The entries below go with it, as in a tree control.
    std::vector<int> doomed{id};
    // The list grows while it is walked, hence the index. If 5 has child 7 and 7 has child 9, it
    // becomes 5, 7, 9. This must come before the order's Remove, while the children can still be
    // looked up.
    for (std::size_t i = 0; i < doomed.size(); ++i)
      for (int child : order.Children(doomed[i])) doomed.push_back(child);
    order.Remove(id);
    for (int gone : doomed) {
      entries_.erase(gone);
      if (selected_ == gone) selection_lost = true;
    }
    if (selection_lost) selected_.reset();
  }
  if (observer_ && parent) observer_->AfterRemove();
  // -1 tells the observer that nothing is selected, and comes after the rows are gone.
  if (observer_ && selection_lost) observer_->SelectionChanged(-1);
}

void TreeModel::SelectEntry(int id) {
  {
    std::lock_guard guard(lock_);
    // An Id without an entry leaves the present selection as it was.
    if (!entries_.count(id)) return;
    selected_ = id;
  }
  if (observer_) observer_->SelectionChanged(id);
}

void TreeModel::Clear() {
  std::lock_guard guard(lock_);
  // The Ids to take out of the document's order are read from entries_, so that is emptied only
  // afterwards.
  for (const auto& [id, entry] : entries_) doc_.tree_order().Remove(id);
  entries_.clear();
  selected_.reset();
}

// Returns a copy, which stays valid when the entry is later changed or removed.
std::optional<TreeEntry> TreeModel::Entry(int id) const {
  std::lock_guard guard(lock_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

bool TreeModel::Contains(int id) const {
  std::lock_guard guard(lock_);
  return entries_.count(id) != 0;
}

std::size_t TreeModel::size() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

std::optional<int> TreeModel::selected() const {
  std::lock_guard guard(lock_);
  return selected_;
}

}  // namespace tl
