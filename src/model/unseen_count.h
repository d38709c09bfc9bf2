// The unseen counts. An unseen update (a current version of Kind 7, an older
// version of Kind 11) is counted in every item above it up to its Subject, as
// the update worker counts it when it stores the update; marking, viewing and
// deleting take it off the same way. A Subject or a Channel with Links whose
// count moves between 0 and 1 gets its resting image (28 or 25 while it has
// unseen updates, its Kind without), whether or not it is being updated.
//
// Threads: any; each count changes under its record's lock; images go to the
// document's tree sink.
#pragma once

namespace tl {

class CWathDoc;

// How far a count went up the tree.
enum class UnseenChain {
  kDone,          // up to and including the Subject
  kFirstMissing,  // there is no `first`: nothing was counted
  kBroken,        // an item further up is missing; the counts below it stay
};

// Counts one unseen update in `first` and each item above it.
UnseenChain GainUnseen(CWathDoc& doc, int first);
// Takes one unseen update off `first` and each item above it (a count at 0
// stays 0).
UnseenChain LoseUnseen(CWathDoc& doc, int first);

// Where an unseen update of the item counts first: the parent of a current
// version, the parent's parent of an older one; kNoItem when there is none.
int UnseenHolderOf(const CWathDoc& doc, int item);

}  // namespace tl
