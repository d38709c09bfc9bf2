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

// The image an entry shows: its Kind; while a visible item waits or updates,
// Kind + 13 + UpdateState (Kind + 12 + UpdateState for Kind 4); a Subject or a
// Channel with links that has unseen children shows the unseen picture.
inline int TreeImageOf(const ProfileValues& v) {
  const bool busy = v.UpdateState == 1 || v.UpdateState == 2;
  if (v.Visible && busy)
    return v.Kind + (v.Kind == kind::kChannelFollowing ? 12 : 13) + v.UpdateState;
  if (v.UnseenChildren > 0) {
    if (v.Kind == kind::kSubject) return image::kSubjectWithUnseen;
    if (v.Kind == kind::kChannelWithPages || v.Kind == kind::kChannelFollowing)
      return image::kChannelWithUnseen;
  }
  return v.Kind;
}

int WaitingImage(int kind);   // Kind + 14, 17 for Kind 4
int UpdatingImage(int kind);  // Kind + 15, 18 for Kind 4
// The image of an item at rest: its Kind, 28 for a Subject and 25 for a
// Channel with Links (Kind 3 or 4) while it has unseen children.
int IdleImage(int kind, int unseen_children);
// The image a worker leaves behind: the Kind, or 25 for a Channel with Links
// with unseen children; `subject_rule` adds 28 for a Subject (stop path).
int RestingImage(int kind, int unseen_children, bool subject_rule);

}  // namespace tl
