#include "present/view_marking.h"

#include "model/doc.h"
#include "schedule/tree_images.h"

namespace tl {

namespace {

// The count of unseen items below an item covers every level (an update is
// counted in each ancestor up to the Subject), so it comes off each of them;
// a parent whose count reaches 0 gets its resting picture back.
void LoseUnseen(CWathDoc& doc, int start) {
  int id = start;
  for (int depth = 0; depth < 64; ++depth) {
    auto parent = doc.FindItem(id);
    if (!parent) return;
    int before = 0, after = 0, parent_kind = 0, next = 0;
    parent->WithLock([&](ProfileValues& v) {
      before = v.UnseenChildren;
      if (v.UnseenChildren > 0) --v.UnseenChildren;
      after = v.UnseenChildren;
      parent_kind = v.Kind;
      next = v.ParentId;
    });
    if (before > 0 && after == 0) {
      const int image = IdleImage(parent_kind, 0);
      doc.tree().Post(MsgSetImage{image, image, id});
    }
    if (parent_kind == kind::kSubject || next == id) return;
    id = next;
  }
}

}  // namespace

bool MarkViewedSeen(CWathDoc& doc, int id) {
  auto item = doc.FindItem(id);
  if (!item) return false;
  int old_kind = 0, new_kind = 0, update_state = 0, parent_id = 0;
  item->WithLock([&](ProfileValues& v) {
    old_kind = v.Kind;
    if (v.Kind == kind::kUnseen) v.Kind = kind::kSeen;
    if (v.Kind == kind::kOlderUnseen) v.Kind = kind::kOlderSeen;
    new_kind = v.Kind;
    update_state = v.UpdateState;
    parent_id = v.ParentId;
  });
  if (old_kind == new_kind) return false;

  const bool busy = update_state == state::kWaiting || update_state == state::kUpdating;
  const int image = busy ? new_kind + 13 + update_state : new_kind;
  doc.tree().Post(MsgSetImage{image, image, id});

  if (old_kind == kind::kUnseen) {
    if (parent_id != id) LoseUnseen(doc, parent_id);
  } else if (auto parent = doc.FindItem(parent_id)) {
    const int grandparent = parent->GetParentId();
    if (grandparent != parent_id) LoseUnseen(doc, grandparent);
  }
  doc.SetModified();
  return true;
}

}  // namespace tl
