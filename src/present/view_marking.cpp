/*
 * Marks a viewed item seen: the kind changes under the item's lock, then the tree gets the new
 * image and the unseen counts drop.
 */
#include "present/view_marking.h"

#include "model/doc.h"
#include "model/tree_images.h"
#include "model/unseen_count.h"

namespace tl {

bool MarkViewedSeen(CWathDoc& doc, int id) {
  auto item = doc.FindItem(id);
  if (!item) return false;
  bool marked = false;
  int image = 0;
  item->WithLock([&](ProfileValues& v) {
    if (v.Kind == kind::kUnseen) v.Kind = kind::kSeen;
    else if (v.Kind == kind::kOlderUnseen) v.Kind = kind::kOlderSeen;
    else return;
    marked = true;
    image = TreeImageOf(v);
  });
  // An already seen item stops here, so a repeated view lowers no count.
  if (!marked) return false;
  doc.tree().Post(MsgSetImage{image, image, id});

  LoseUnseen(doc, UnseenHolderOf(doc, id));
  doc.SetModified();
  return true;
}

}  // namespace tl
