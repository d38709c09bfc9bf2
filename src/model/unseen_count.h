// The unseen counts. An unseen update (a current version of Kind 7, an older
// version of Kind 11) is counted in every item above it up to its Subject, as
// the update worker counts it when it stores the update; marking, viewing and
// deleting take it off the same way. An item whose count moves between 0 and
// 1 gets its image refreshed.
//
// Threads: any; each count changes under its record's lock; images go to the
// document's tree sink.
#pragma once

namespace tl {

class CWathDoc;

// Counts one unseen update in `first` and each item above it.
void GainUnseen(CWathDoc& doc, int first);
// Takes one unseen update off `first` and each item above it (a count at 0
// stays 0).
void LoseUnseen(CWathDoc& doc, int first);

// Where an unseen update of the item counts first: the parent of a current
// version, the parent's parent of an older one; kNoItem when there is none.
int UnseenHolderOf(const CWathDoc& doc, int item);

}  // namespace tl
