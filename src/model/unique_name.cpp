#include "model/unique_name.h"

#include <algorithm>

namespace tl {

std::string UniqueName(const std::string& name, const std::vector<std::string>& taken) {
  auto used = [&](const std::string& candidate) {
    return std::find(taken.begin(), taken.end(), candidate) != taken.end();
  };
  if (!used(name)) return name;
  for (int n = 2;; ++n) {
    std::string candidate = name + " (" + std::to_string(n) + ")";
    if (!used(candidate)) return candidate;
  }
}

}  // namespace tl
