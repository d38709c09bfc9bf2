// Link following for a Channel with Links: which locations of a page are
// added to the worker's work list. The worker (update_worker_run.h) does the
// rest: it visits the work list and creates the page items, named unique
// among their siblings (model/unique_name.h).
//
// Threads: pure functions; callable from any thread.
#pragma once

#include <string>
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

// Appends the links of an entry at `depth` to the work list, in page order:
// external ones are skipped unless `follow_external`, and every location
// already in the list (exact text) is skipped. Nothing is appended unless
// `link_depth` is greater than `depth`.
void ExtendWorkList(std::vector<WorkEntry>& work, const std::vector<std::string>& links, int depth,
                    int link_depth, bool follow_external, const std::string& site);

// The depth to which `kind`'s links are followed: LinkDepth for a Channel
// with Links (Kind 3 or 4), else 0. A plain Channel or a page item with a
// depth set would store the pages it finds as versions of its own.
int FollowedDepth(int kind, int link_depth);

}  // namespace tl
