// The images the scheduler and the workers give entries as their state
// changes; a new entry's image is TreeImageOf (model/tree_images.h).
//
// Threads: pure functions, callable from any thread.
#pragma once

#include "model/tree_images.h"

namespace tl {

int WaitingImage(int kind);   // Kind + 14, 17 for Kind 4
int UpdatingImage(int kind);  // Kind + 15, 18 for Kind 4
// The image of an item at rest: its Kind, 28 for a Subject and 25 for a
// Channel with Links (Kind 3 or 4) while it has unseen children.
int IdleImage(int kind, int unseen_children);
// The image a worker leaves behind: the Kind, or 25 for a Channel with Links
// with unseen children; `subject_rule` adds 28 for a Subject (stop path).
int RestingImage(int kind, int unseen_children, bool subject_rule);

}  // namespace tl
