/*
 * Turns message texts and command-file dialogs into plain text whose lines are separated by LF.
 */
#include "base/ui_port.h"

namespace tl {

std::string MessageLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      const char pair = c == '\r' ? '\n' : '\r';
      // Only two different characters make a pair: "a\r\n\r\nb" becomes "a\n\nb", and "\n\n" stays
      // two breaks, so blank lines survive.
      if (i + 1 < text.size() && text[i + 1] == pair) ++i;
      out += '\n';
    } else {
      out += c;
    }
  }
  return out;
}

std::string CommandDialogLines(const CommandDialog& dialog) {
  std::string lines;
  auto add = [&lines](const std::string& text) {
    if (text.empty()) return;
    lines += MessageLines(text);
    // The text was not empty, so back() is valid; a text already ending in a break gets no second
    // one.
    if (lines.back() != '\n') lines += '\n';
  };
  add(dialog.caption);
  add(dialog.heading);
  add(dialog.line_number);
  add(dialog.text);
  if (!dialog.original.empty()) add("Your original command: " + dialog.original);
  if (!dialog.interpreted.empty()) add("Interpreted as: " + dialog.interpreted);
  return lines;
}

}  // namespace tl
