// The highlight page generator: turns stored versions of a Channel or page
// into one HTML file with its new blocks highlighted ("Highlighted Updates"),
// only its changed blocks ("Only Updates"), or the changed blocks of every
// pair of versions down to an older one ("All Updates"), optionally with the
// deleted blocks of the older version shown in their places.
//
// Threads: callable from any thread (the viewing commands on the front end's
// thread, the Channel Guide publisher on its own). Generations are
// serialised: a call waits for the one in progress to end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model/profile.h"

namespace tl {

// The range text that asks for the first version alone, without comparison:
// every block counts as new, so the relevant blocks are the ones marked.
inline constexpr std::string_view kShowRelevant = "Show Relevant";

// Text reaches the page through a staging buffer of this many characters,
// one segment at a time (the prefix, the date line, the text between two
// blocks, a block, the rest of the page). A longer segment is cut: the
// viewer of this format has always shown at most this much of one segment.
// Characters are UTF-8 characters; a cut never splits one.
inline constexpr std::size_t kStagingCharacters = 4096;

// The closing rule written after every pair of versions.
inline constexpr std::string_view kPairEnd = "<HR> \n \n";

struct HighlightRequest {
  std::string cache_dir;             // ends in '/'
  std::string first_version = "00";  // two-digit tag of the newer version of the first pair
  // Empty: one pair; kShowRelevant: the first version alone; otherwise the
  // two-digit tag at which the pairs stop (the last older version compared).
  std::string range;
  std::string output_path;  // created or truncated
  bool only_updates = false;
  bool include_deleted = false;
  bool only_relevant = false;  // highlight (and in only-updates mode write) relevant blocks only
};

// Writes the highlight page. The versions are the item's files
// cache_dir + SubjectDir + ChannelDir + tag + ".htm"; the presentation fields
// (GroupChanges, NewBorder, NewBackground, NewEmphasis, DeletedBorder,
// DeletedBackground, DeletedStrikeout) come from the item.
// False when the output cannot be created or written, a version cannot be
// opened, or a version text is not a tag; the output may then be partial.
bool GenerateHighlightPage(const CProfile& item, const HighlightRequest& request);

}  // namespace tl
