/*
 * Walks a text once and hands each line to a callback as a view, without copying.
 */
#include "import/import_source.h"

namespace tl {

void ForEachLine(std::string_view bytes, const std::function<void(std::string_view)>& line) {
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    std::string_view text = bytes.substr(0, end);
    if (end != std::string_view::npos && !text.empty() && text.back() == '\r')
      text.remove_suffix(1);
    line(text);
    if (end == std::string_view::npos) break;
    // After "a\n" nothing is left, so no empty last line follows.
    bytes.remove_prefix(end + 1);
  }
}

}  // namespace tl
