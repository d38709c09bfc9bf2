#include "schedule/marking.h"

#include <vector>

#include "model/doc.h"
#include "schedule/tree_images.h"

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
  if (depth < 64)
    for (int child : children) CollectDepthFirst(doc, child, out, depth + 1);
  out.push_back(id);
}

// Changes the unseen count of `start` and of every ancestor up to and
// including the Subject (the count covers all unseen items below), with the
// image of each parent that reached or left 0.
void ChangeUnseen(CWathDoc& doc, int start, bool increment) {
  int id = start;
  for (int guard = 0; guard < 64; ++guard) {
    auto parent = doc.FindItem(id);
    if (!parent) return;
    int before = 0, after = 0, parent_kind = 0, parent_of_parent = 0;
    parent->WithLock([&](ProfileValues& v) {
      before = v.UnseenChildren;
      if (increment)
        ++v.UnseenChildren;
      else if (v.UnseenChildren > 0)
        --v.UnseenChildren;
      after = v.UnseenChildren;
      parent_kind = v.Kind;
      parent_of_parent = v.ParentId;
    });
    const bool links =
        parent_kind == kind::kChannelWithPages || parent_kind == kind::kChannelFollowing;
    if (!increment && before > 0 && after == 0)
      PostImage(doc, id, links ? kind::kChannelWithPages : kind::kSubject);
    if (increment && before == 0 && after > 0) {
      if (parent_kind == kind::kSubject) PostImage(doc, id, image::kSubjectWithUnseen);
      if (links) PostImage(doc, id, image::kChannelWithUnseen);
    }
    if (parent_kind == kind::kSubject || parent_of_parent == id) return;
    id = parent_of_parent;
  }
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
    int old_kind = 0, update_state = 0, parent_id = 0;
    item->WithLock([&](ProfileValues& v) {
      old_kind = v.Kind;
      update_state = v.UpdateState;
      parent_id = v.ParentId;
      if (v.Kind == from_current) v.Kind = to_current;
      if (v.Kind == from_older) v.Kind = to_older;
    });
    if (old_kind == from_current) {
      // 23/24 (seen) and 21/22 (unseen) are the waiting and updating images.
      PostImage(doc, each, Busy(update_state) ? update_state + (seen ? 22 : 20) : to_current);
      if (parent_id != each) ChangeUnseen(doc, parent_id, !seen);
    } else if (old_kind == from_older) {
      PostImage(doc, each, Busy(update_state) ? update_state + (seen ? 26 : 24) : to_older);
      auto parent = doc.FindItem(parent_id);
      if (parent) {
        const int grandparent = parent->GetParentId();
        if (grandparent != parent_id) ChangeUnseen(doc, grandparent, !seen);
      }
    }
  }
  doc.SetModified();
}

}  // namespace

void MarkSeen(CWathDoc& doc, int id) { Mark(doc, id, true); }
void MarkUnseen(CWathDoc& doc, int id) { Mark(doc, id, false); }

}  // namespace tl
