/*
 * Moves unseen counts up the tree by one, starting at a given item and following parent Ids. Each
 * record is changed under its own lock, one at a time, so a walk as a whole is not atomic. Image
 * changes are posted to the document's tree as the walk goes.
 */
#include "model/unseen_count.h"

#include "model/doc.h"
#include "model/tree_images.h"

namespace tl {

namespace {

// Deeper trees than Subject, Channel, page and version do not occur; the
// bound only guards against a damaged profile whose parents form a loop.
constexpr int kMaxDepth = 16;

UnseenChain ChangeUnseen(CWathDoc& doc, int first, bool gain) {
  int id = first;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    auto item = doc.FindItem(id);
    if (!item) return depth == 0 ? UnseenChain::kFirstMissing : UnseenChain::kBroken;
    bool crossed = false;
    int parent = 0;
    int item_kind = 0;
    int unseen = 0;
    // The fields needed later are copied out, so the post and the next lookup run after the
    // record's lock is released.
    item->WithLock([&](ProfileValues& v) {
      const int before = v.UnseenChildren;
      if (gain)
        ++v.UnseenChildren;
      else if (v.UnseenChildren > 0)
        --v.UnseenChildren;
      // True for 0 to 1 and 1 to 0; false for 1 to 2, or when a count at 0 stays there.
      crossed = (before == 0) != (v.UnseenChildren == 0);
      parent = v.ParentId;
      item_kind = v.Kind;
      unseen = v.UnseenChildren;
    });
    if (crossed && (item_kind == kind::kSubject || kind::IsChannelWithLinks(item_kind))) {
      const int image = IdleImage(item_kind, unseen);
      doc.tree().Post(MsgSetImage{image, image, id});
    }
    // A Subject is its own parent, which ends the climb.
    if (parent == id) return UnseenChain::kDone;  // the Subject
    id = parent;
  }
  return UnseenChain::kDone;
}

}  // namespace

UnseenChain GainUnseen(CWathDoc& doc, int first) { return ChangeUnseen(doc, first, true); }
UnseenChain LoseUnseen(CWathDoc& doc, int first) { return ChangeUnseen(doc, first, false); }

int UnseenHolderOf(const CWathDoc& doc, int item) {
  auto record = doc.FindItem(item);
  if (!record) return CWathDoc::kNoItem;
  auto v = record->Snapshot();
  if (v.ParentId == v.Id) return CWathDoc::kNoItem;
  if (!kind::IsOlderVersion(v.Kind)) return v.ParentId;
  auto parent = doc.FindItem(v.ParentId);
  // A parent that is its own parent is the top of the tree, so there is no grandparent to count
  // in.
  if (!parent || parent->GetParentId() == v.ParentId) return CWathDoc::kNoItem;
  return parent->GetParentId();
}

}  // namespace tl
