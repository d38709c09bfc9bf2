// Link following for a Channel with Links: which locations of a page are
// added to the worker's work list. The worker (update_worker_run.h) does the
// rest: it visits the work list and creates the page items, named unique
// among their siblings (model/unique_name.h).
//
// Threads: pure functions; callable from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace tl {

struct WorkEntry {
  std::string location;
  int depth = 0;  // links followed from the Channel's own location
};

// The site text of a Channel that follows links: the part of `location`
// after its first "." up to and including the next "/"; "" when no "/"
// follows that "."; the text before the first "/" when there is no ".".
std::string SiteText(const std::string& location);

// External: the location does not contain the site text (letter case
// counting); the empty site text is in every location. An "https:" scheme
// counts as "http:" on both sides, so a link is internal or external
// whatever its scheme.
bool IsExternal(const std::string& location, const std::string& site);

// The worker's work list: entries are only appended and are visited in
// order. A set of their locations answers the duplicate check at once, and
// the entries after the first (the pages followed) are capped.
class WorkList {
 public:
  explicit WorkList(std::size_t max_followed) : max_followed_(max_followed) {}
  // Entry 0: the Channel's own location.
  void Start(std::string location);

  std::size_t size() const { return entries_.size(); }
  const WorkEntry& operator[](std::size_t index) const { return entries_[index]; }
  // True once a link was left out for the cap.
  bool capped() const { return capped_; }

  // Appends the links of an entry at `depth`, in page order: external ones
  // are skipped unless `follow_external`, and every location already in the
  // list (exact text) is skipped. Nothing is appended unless `link_depth` is
  // greater than `depth`.
  void Extend(const std::vector<std::string>& links, int depth, int link_depth,
              bool follow_external, const std::string& site);

 private:
  std::vector<WorkEntry> entries_;
  std::unordered_set<std::string> locations_;
  std::size_t max_followed_;
  bool capped_ = false;
};

// The depth to which `kind`'s links are followed: LinkDepth for a Channel
// with Links (Kind 3 or 4), else 0. A plain Channel or a page item with a
// depth set would store the pages it finds as versions of its own.
int FollowedDepth(int kind, int link_depth);

}  // namespace tl
