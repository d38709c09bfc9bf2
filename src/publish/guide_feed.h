// The guide's Atom feed "updates.xml": one entry per published update,
// newest first, each linking to its highlight page (or its copy when it has
// none) with the Channel's Description as summary, so a feed reader can
// follow the guide.
//
// Threads: plain functions.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace tl {

inline constexpr const char* kFeedFile = "updates.xml";

struct FeedEntry {
  int id = 0;  // the item's Id
  std::string title;
  std::string link;  // relative to the feed
  std::string summary;
  std::time_t updated = 0;
};

// The whole feed document; `feed_id` names this guide for readers.
std::string AtomFeed(std::vector<FeedEntry> entries, const std::string& feed_id, std::time_t now);

}  // namespace tl
