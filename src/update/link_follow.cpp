#include "update/link_follow.h"

#include <unordered_set>

namespace tl {

std::string SiteText(const std::string& location) {
  const std::size_t dot = location.find('.');
  if (dot == std::string::npos) return location.substr(0, location.find('/'));
  const std::size_t slash = location.find('/', dot + 1);
  if (slash == std::string::npos) return std::string();
  return location.substr(dot + 1, slash - dot);
}

bool IsExternal(const std::string& location, const std::string& site) {
  return location.find(site) == std::string::npos;
}

void ExtendWorkList(std::vector<WorkEntry>& work, const std::vector<std::string>& links, int depth,
                    int link_depth, bool follow_external, const std::string& site) {
  if (link_depth <= depth || links.empty()) return;
  // The list is only appended to, so a set of its locations stays in step.
  std::unordered_set<std::string> present;
  present.reserve(work.size() + links.size());
  for (const auto& entry : work) present.insert(entry.location);
  for (const auto& link : links) {
    if (!follow_external && IsExternal(link, site)) continue;
    if (!present.insert(link).second) continue;
    work.push_back({link, depth + 1});
  }
}

}  // namespace tl
