#include "model/unique_name.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace tl {

std::string UniqueName(const std::string& name, const std::vector<std::string>& taken) {
  if (std::find(taken.begin(), taken.end(), name) == taken.end()) return name;
  // The numbered forms are looked up in a set of the taken ones: going
  // through the whole list for each number would cost the square of the
  // siblings that share the name.
  const std::string stem = name + " (";
  std::unordered_set<std::string_view> numbered;
  for (const std::string& other : taken)
    if (other.starts_with(stem)) numbered.insert(other);
  for (int n = 2;; ++n) {
    std::string candidate = stem + std::to_string(n) + ")";
    if (!numbered.contains(candidate)) return candidate;
  }
}

}  // namespace tl
