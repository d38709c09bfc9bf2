// Page preparation: turns a retrieved page into a new version file (layout in
// analysis/version_format.h), searching it for the item's keywords and
// collecting its links on the way, and answers whether the update is to be
// reported.
//
// Threads: PreparePage and CollectLinksFromVersion run on an update worker's
// thread; calls for different items may run at the same time (a call shares
// nothing with others). The item is only read, through its locked
// accessors and PollUpdateState: its UpdateState is polled at every tag
// (HTML) or paragraph (text) and 3, stop requested, ends the scan. The
// "Disk is full!" message is shown through the user interface port from the
// calling thread.
#pragma once

#include <string>
#include <vector>

#include "base/ui_port.h"
#include "model/profile.h"

namespace tl {

inline constexpr std::string_view kDiskFullMessage = "Disk is full!";

struct PreparationRequest {
  // The version file of the previous version; empty when there is none.
  std::string previous_version_path;
  // The page as retrieved; empty when only the links of the previous version
  // are wanted (see CollectLinksFromVersion).
  std::string retrieved_file_path;
  // Where the new version file is written. A temporary file beside it, named
  // like it with the extension ".$$$", exists during the call.
  std::string new_version_path;
  // The retrieval time as "%Y/%m/%d - %I:%M %p".
  std::string date_text;
  // Collect the page's links into PreparationResult::links.
  bool collect_links = false;
  // The URL the page was retrieved from.
  std::string location;
  // ".htm" or ".txt" (also ".tex", the text type of ".text" locations), in
  // any letter case; anything else fails.
  std::string file_type;
  // The new version file is written only for an update to be reported: a
  // page that changed too little, or not in the way asked for, then leaves
  // no file (kPrepared, relevant false). Else it is written either way.
  bool only_if_reported = false;
};

enum class PreparationStatus {
  kPrepared,        // the new version file is complete
  kStopped,         // stop requested: the blocks scanned so far form the new version
  kLinksCollected,  // no retrieved file: only links were collected
  kFailed,          // a file could not be opened, read or written; see the file rules below
  kDiskFull,        // "Disk is full!" was shown
};

struct PreparationResult {
  // True when the update is to be reported; false for no relevant change and
  // for every failure.
  bool relevant = false;
  PreparationStatus status = PreparationStatus::kFailed;
  // The page title for items of Kind 3 and 4 (HTML pages; the item's Name
  // when the page has none), without CR, LF and ">" and trimmed; else empty.
  std::string title;
  // Absolute locations of the followable links in page order, duplicates
  // kept; filled only when collect_links is set.
  std::vector<std::string> links;
};

// Files: with kFailed before the scan no new version is written; the
// temporary file never outlives the call. With kDiskFull a partly written new
// version may be left for the caller to delete.
PreparationResult PreparePage(const PreparationRequest& request, const CProfile& item,
                              UserInterfacePort& ui);

// Appends the followable links of a stored version (or any HTML file) to
// `links`, made absolute against `location`; stops early at a stop request.
// Answers whether the file could be opened. Preparation on this path never
// reports an update.
bool CollectLinksFromVersion(const std::string& version_path, std::vector<std::string>& links,
                             const std::string& location, const CProfile& item);

}  // namespace tl
