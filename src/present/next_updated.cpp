// "View Next Updated Channel".
#include "present/viewing.h"

namespace tl {

namespace {

bool IsCandidate(int k) { return k == kind::kUnseen || k == kind::kOlderUnseen; }

// One depth-first walk of the tree, children before their parent, choosing
// the update to show.
class NextUpdatedWalk {
 public:
  // `start`: the item selected when the command began; candidates met before
  // the walk has passed it only ask for a second walk. kNoItem: all count.
  NextUpdatedWalk(CWathDoc& doc, int start, bool every_candidate_counts)
      : doc_(doc), start_(start), passed_start_(every_candidate_counts) {}

  void Run(std::vector<TreeExpansion>& expansions) {
    for (int subject : doc_.tree_order().Children(TreeOrder::kRoot)) Visit(subject, expansions, 0);
  }

  int taken() const { return taken_; }
  bool met_before_start() const { return met_before_start_; }
  bool met_any() const { return met_any_; }

 private:
  // Answers whether the item or something below it is an unseen update.
  bool Visit(int id, std::vector<TreeExpansion>& expansions, int depth) {
    bool unseen_below = false;
    const std::vector<int> children = doc_.tree_order().Children(id);
    if (depth < 64)
      for (int child : children) unseen_below = Visit(child, expansions, depth + 1) || unseen_below;
    if (!children.empty()) expansions.push_back({id, unseen_below});

    auto item = doc_.FindItem(id);
    const int k = item ? item->GetKind() : 0;
    if (item && !finished_) Consider(*item, k);
    if (id == start_) passed_start_ = true;
    return unseen_below || IsCandidate(k);
  }

  void Consider(const CProfile& item, int k) {
    if (!IsCandidate(k)) {
      // Older versions (seen or not) may still be followed by their own
      // Channel; anything else ends the choice.
      if (taken_ != CWathDoc::kNoItem && !kind::IsOlderVersion(k)) finished_ = true;
      return;
    }
    met_any_ = true;
    if (!passed_start_) {
      met_before_start_ = true;
      return;
    }
    if (taken_ == CWathDoc::kNoItem) {
      if (!BeingUpdated(item, k)) {
        taken_ = item.GetId();
        taken_kind_ = k;
      }
      return;
    }
    // The Channel's own unseen current version wins over its older ones,
    // which the walk meets first.
    if (k < taken_kind_) {
      taken_ = item.GetId();
      taken_kind_ = k;
    }
  }

  bool BeingUpdated(const CProfile& item, int k) {
    if (k == kind::kOlderUnseen) {
      auto channel = doc_.FindItem(item.GetParentId());
      return channel && channel->GetUpdateState() == state::kUpdating;
    }
    return item.GetUpdateState() == state::kUpdating;
  }

  CWathDoc& doc_;
  int start_;
  bool passed_start_;
  bool met_before_start_ = false;
  bool met_any_ = false;
  bool finished_ = false;
  int taken_ = CWathDoc::kNoItem;
  int taken_kind_ = 0;
};

}  // namespace

NextUpdatedOutcome ViewNextUpdated(ViewEnvironment& env, int selected) {
  NextUpdatedOutcome outcome;
  CWathDoc& doc = env.doc;
  if (doc.tree_order().size() == 0) return outcome;

  NextUpdatedWalk first(doc, selected, false);
  first.Run(outcome.expansions);
  int taken = first.taken();
  if (taken == CWathDoc::kNoItem && first.met_before_start()) {
    outcome.expansions.clear();
    NextUpdatedWalk again(doc, selected, true);
    again.Run(outcome.expansions);
    taken = again.taken();
  }
  if (taken == CWathDoc::kNoItem) {
    // Candidates that all are being updated are left alone without a word.
    if (!first.met_any()) doc.ui().Tell(view_text::kNoUpdatedChannels);
    return outcome;
  }

  outcome.id = taken;
  doc.tree().Post(MsgSelectEntry{taken});
  auto item = doc.FindItem(taken);
  if (item && item->GetUpdateState() != state::kUpdating) outcome.display = ViewChannel(env, taken);
  return outcome;
}

}  // namespace tl
