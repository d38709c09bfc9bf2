/*
 * Switches an item and the entries below it between seen and unseen. The ids are gathered first,
 * then each record's Kind is swapped under its lock. Only a record whose Kind really changed gets
 * an image posted and its holder's count moved, so marking an item twice counts it once.
 */
#include "schedule/marking.h"

#include <vector>

#include "model/doc.h"
#include "model/tree_images.h"
#include "model/unseen_count.h"

namespace tl {

namespace {

bool Busy(int update_state) {
  return update_state == state::kWaiting || update_state == state::kUpdating;
}

void PostImage(CWathDoc& doc, int id, int image) { doc.tree().Post(MsgSetImage{image, image, id}); }

// The entries below `id`, children before their parent, ending with `id`.
void CollectDepthFirst(CWathDoc& doc, int id, std::vector<int>& out, int depth) {
  std::vector<int> children;
  if (doc.tree_order().Contains(id)) {
    children = doc.tree_order().Children(id);
  } else {
    // Not shown (an Administrative item): its children in the table.
    for (const auto& item : doc.Items())
      if (item->GetParentId() == id && item->GetId() != id) children.push_back(item->GetId());
  }
  // The depth limit ends the walk when parent links form a loop. An id listed twice still counts
  // once, because its Kind has already changed by the second visit.
  if (depth < 64)
    for (int child : children) CollectDepthFirst(doc, child, out, depth + 1);
  out.push_back(id);
}

// The update of `item` is counted above it, or taken off.
void ChangeUnseen(CWathDoc& doc, int item, bool seen) {
  // The count is kept at a holder found from the item; without one there is nothing to adjust.
  const int holder = UnseenHolderOf(doc, item);
  if (holder == CWathDoc::kNoItem) return;
  if (seen)
    LoseUnseen(doc, holder);
  else
    GainUnseen(doc, holder);
}

void Mark(CWathDoc& doc, int id, bool seen) {
  if (!doc.FindItem(id)) return;
  std::vector<int> order;
  CollectDepthFirst(doc, id, order, 0);
  const int from_current = seen ? kind::kUnseen : kind::kSeen;
  const int to_current = seen ? kind::kSeen : kind::kUnseen;
  const int from_older = seen ? kind::kOlderUnseen : kind::kOlderSeen;
  const int to_older = seen ? kind::kOlderSeen : kind::kOlderUnseen;
  for (int each : order) {
    auto item = doc.FindItem(each);
    if (!item) continue;
    int old_kind = 0, update_state = 0;
    // Kind and UpdateState are read in the same locked step as the swap, so the image chosen below
    // fits both. old_kind keeps the value from before the swap, which decides whether anything is
    // posted.
    item->WithLock([&](ProfileValues& v) {
      old_kind = v.Kind;
      update_state = v.UpdateState;
      if (v.Kind == from_current) v.Kind = to_current;
      if (v.Kind == from_older) v.Kind = to_older;
    });
    if (old_kind == from_current) {
      PostImage(doc, each, Busy(update_state) ? BusyImage(to_current, update_state) : to_current);
      ChangeUnseen(doc, each, seen);
    } else if (old_kind == from_older) {
      PostImage(doc, each, Busy(update_state) ? BusyImage(to_older, update_state) : to_older);
      ChangeUnseen(doc, each, seen);
    }
  }
  doc.SetModified();
}

}  // namespace

void MarkSeen(CWathDoc& doc, int id) { Mark(doc, id, true); }
void MarkUnseen(CWathDoc& doc, int id) { Mark(doc, id, false); }

}  // namespace tl
