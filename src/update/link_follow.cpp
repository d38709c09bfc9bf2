/*
 * Decides which links of a page join the worker's list. SiteText yields the text that IsExternal
 * looks for in a link, and WorkList::Extend applies that test before it drops duplicates and
 * checks the cap. Start has to run before Extend, since the cap relies on entry 0 being there.
 */
#include "update/link_follow.h"

namespace tl {

std::string SiteText(const std::string& location) {
  const std::size_t dot = location.find('.');
  if (dot == std::string::npos) return location.substr(0, location.find('/'));
  const std::size_t slash = location.find('/', dot + 1);
  if (slash == std::string::npos) return std::string();
  return location.substr(dot + 1, slash - dot);
}

namespace {

// "https:" read as "http:", so the scheme never decides whether a link
// stays on the Channel's host.
std::string WithoutSecureScheme(const std::string& text) {
  if (text.size() >= 6 && (text[0] | 0x20) == 'h' && (text[1] | 0x20) == 't' &&
      (text[2] | 0x20) == 't' && (text[3] | 0x20) == 'p' && (text[4] | 0x20) == 's' &&
      text[5] == ':')
    return text.substr(0, 4) + text.substr(5);
  return text;
}

}  // namespace

bool IsExternal(const std::string& location, const std::string& site) {
  return WithoutSecureScheme(location).find(WithoutSecureScheme(site)) == std::string::npos;
}

int FollowedDepth(int kind, int link_depth) { return kind == 3 || kind == 4 ? link_depth : 0; }

void WorkList::Start(std::string location) {
  locations_.insert(location);
  entries_.push_back({std::move(location), 0});
}

void WorkList::Extend(const std::vector<std::string>& links, int depth, int link_depth,
                      bool follow_external, const std::string& site) {
  if (link_depth <= depth) return;
  for (const auto& link : links) {
    if (!follow_external && IsExternal(link, site)) continue;
    if (locations_.contains(link)) continue;
    // Entry 0 is not counted: with a cap of 2 the list grows to 3 entries, and only a further new
    // link sets capped_.
    if (entries_.size() > max_followed_) {
      capped_ = true;
      return;
    }
    locations_.insert(link);
    entries_.push_back({link, depth + 1});
  }
}

}  // namespace tl
