#include "model/unseen_count.h"

#include "model/doc.h"
#include "model/tree_images.h"

namespace tl {

namespace {

// Deeper trees than Subject, Channel, page and version do not occur; the
// bound only guards against a damaged profile whose parents form a loop.
constexpr int kMaxDepth = 16;

void ChangeUnseen(CWathDoc& doc, int first, bool gain) {
  int id = first;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    auto item = doc.FindItem(id);
    if (!item) return;
    bool crossed = false;
    int parent = 0;
    int image = 0;
    item->WithLock([&](ProfileValues& v) {
      const int before = v.UnseenChildren;
      if (gain)
        ++v.UnseenChildren;
      else if (v.UnseenChildren > 0)
        --v.UnseenChildren;
      crossed = (before == 0) != (v.UnseenChildren == 0);
      parent = v.ParentId;
      image = TreeImageOf(v);
    });
    if (crossed) doc.tree().Post(MsgSetImage{image, image, id});
    if (parent == id) return;  // the Subject
    id = parent;
  }
}

}  // namespace

void GainUnseen(CWathDoc& doc, int first) { ChangeUnseen(doc, first, true); }
void LoseUnseen(CWathDoc& doc, int first) { ChangeUnseen(doc, first, false); }

int UnseenHolderOf(const CWathDoc& doc, int item) {
  auto record = doc.FindItem(item);
  if (!record) return CWathDoc::kNoItem;
  auto v = record->Snapshot();
  if (v.ParentId == v.Id) return CWathDoc::kNoItem;
  if (!kind::IsOlderVersion(v.Kind)) return v.ParentId;
  auto parent = doc.FindItem(v.ParentId);
  if (!parent || parent->GetParentId() == v.ParentId) return CWathDoc::kNoItem;
  return parent->GetParentId();
}

}  // namespace tl
