// "Mark as Seen" and "Mark as Unseen": the item and everything below it in
// the tree change between unseen and seen, and the unseen counts of the
// ancestors follow, with their images.
//
// Threads: the front end's thread (they post image messages to the tree).
#pragma once

namespace tl {

class CWathDoc;

// Both act on the item with that Id and, first, on every tree entry below it
// (depth first). An Id without a tree entry still marks the item itself and
// its older versions. Unknown Ids change nothing.
void MarkSeen(CWathDoc& doc, int id);
void MarkUnseen(CWathDoc& doc, int id);

}  // namespace tl
