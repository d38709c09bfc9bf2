/*
 * Maps an entry's kind, update state and unseen count to an image index by plain arithmetic and
 * comparisons.
 */
#include "model/tree_images.h"

#include "model/profile.h"

namespace tl {

// Kind 4 shares the pictures of Kind 3: 3 + 14 is 17, and 3 + 15 is 18.
int WaitingImage(int kind) { return kind == kind::kChannelFollowing ? 17 : kind + 14; }

int UpdatingImage(int kind) { return kind == kind::kChannelFollowing ? 18 : kind + 15; }

// Any state other than kWaiting gives the updating image, so callers must rule out idle entries
// first.
int BusyImage(int kind, int update_state) {
  return update_state == state::kWaiting ? WaitingImage(kind) : UpdatingImage(kind);
}

int IdleImage(int kind, int unseen_children) {
  if (unseen_children > 0) {
    if (kind == kind::kSubject) return image::kSubjectWithUnseen;
    if (kind::IsChannelWithLinks(kind)) return image::kChannelWithUnseen;
  }
  return kind;
}

int RestingImage(int kind, int unseen_children, bool subject_rule) {
  if (unseen_children > 0) {
    if (kind::IsChannelWithLinks(kind)) return image::kChannelWithUnseen;
    if (subject_rule && kind == kind::kSubject) return image::kSubjectWithUnseen;
  }
  return kind;
}

}  // namespace tl
