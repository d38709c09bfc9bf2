// Viewing an update marks that one item seen: unlike "Mark as Seen" it leaves
// the older versions below a viewed current version as they are.
//
// Threads: the front end's thread (it posts an image message to the tree).
#pragma once

namespace tl {

class CWathDoc;

// Kind 7 becomes 9 and Kind 11 becomes 13, with the new tree image; the
// containing item (the parent of a current version, the parent's parent of
// an older one) and its ancestors lose one unseen child. Any other Kind, or
// an unknown Id, changes nothing. Answers whether the item was marked.
bool MarkViewedSeen(CWathDoc& doc, int id);

}  // namespace tl
