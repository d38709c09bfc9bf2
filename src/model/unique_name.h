// Names made unique among their siblings, for imported items and the page
// items that link following creates.
//
// Threads: pure functions; callable from any thread.
#pragma once

#include <string>
#include <vector>

namespace tl {

// `name` made unique among `taken` by appending " (2)", " (3)", ...
std::string UniqueName(const std::string& name, const std::vector<std::string>& taken);

}  // namespace tl
