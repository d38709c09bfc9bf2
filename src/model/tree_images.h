// Tree image indexes of an entry: from its record, and the images the
// scheduler and the workers give entries as their state changes.
//
// Threads: pure functions, callable from any thread.
#pragma once

#include "model/profile.h"

namespace tl {

namespace image {
inline constexpr int kChannelWithUnseen = 25;  // Kind 3 or 4 with unseen children
inline constexpr int kSubjectWithUnseen = 28;
}  // namespace image

int WaitingImage(int kind);   // Kind + 14, 17 for Kind 4
int UpdatingImage(int kind);  // Kind + 15, 18 for Kind 4
// The waiting or the updating image, by the UpdateState (1 or 2).
int BusyImage(int kind, int update_state);
// The image of an item at rest: its Kind, 28 for a Subject and 25 for a
// Channel with Links (Kind 3 or 4) while it has unseen children.
int IdleImage(int kind, int unseen_children);
// The image a worker leaves behind: the Kind, or 25 for a Channel with Links
// with unseen children; `subject_rule` adds 28 for a Subject (stop path).
int RestingImage(int kind, int unseen_children, bool subject_rule);

// The image an entry shows: its Kind; while a visible item waits or updates,
// Kind + 13 + UpdateState (Kind + 12 + UpdateState for Kind 4); a Subject or a
// Channel with links that has unseen children shows the unseen picture.
inline int TreeImageOf(const ProfileValues& v) {
  const bool busy = v.UpdateState == state::kWaiting || v.UpdateState == state::kUpdating;
  if (v.Visible && busy) return BusyImage(v.Kind, v.UpdateState);
  return IdleImage(v.Kind, v.UnseenChildren);
}

}  // namespace tl
