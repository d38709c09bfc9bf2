// The scanners behind PreparePage: the HTML scan, the text scan and the
// link-only pass over a stored version. Internal to the analysis folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/page_files.h"
#include "analysis/relevancy.h"
#include "model/profile.h"

namespace tl {

namespace change_bit {
inline constexpr std::uint8_t kText = 0x01;
inline constexpr std::uint8_t kImageNames = 0x02;
inline constexpr std::uint8_t kLinks = 0x04;
}  // namespace change_bit

struct ScanContext {
  const CProfile& item;  // polled for a stop request
  std::uint8_t change_mask = 0;
  std::string_view date;
  std::string_view location;
  std::string_view base;
  KeywordScan* keywords = nullptr;            // null when the item has no keywords
  std::vector<std::string>* links = nullptr;  // null unless links are collected

  // The name for the header's link text and the banner; the HTML scan
  // replaces it with each title it meets.
  std::string name;
  std::vector<std::int32_t> identifiers;
};

struct ScanOutcome {
  bool keyword_result = true;  // the page's expression value (true without keywords)
  bool stopped = false;
  bool disk_full = false;
};

ScanOutcome ScanHtml(InputFile& page, OutputFile& out, ScanContext& context);
ScanOutcome ScanText(InputFile& page, OutputFile& out, ScanContext& context);

// Only the link tags of an HTML file; false when a stop request ended it.
bool ScanLinks(InputFile& page, std::string_view base, const CProfile& item,
               std::vector<std::string>& links);

// One block as stored: "<!--mV" id "-->", the body, "<!--/mV" id and
// "R-->" for a relevant block or "-->"; then `after` (the tag that ended
// the block, when it follows at once).
void WriteMarkedBlock(OutputFile& out, std::int32_t id, std::string_view body, bool relevant,
                      std::string_view after = {});

inline bool StopRequested(const CProfile& item) {
  return item.PollUpdateState() == state::kStopRequested;
}

}  // namespace tl
