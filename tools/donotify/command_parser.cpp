/*
 * Splits one bracketed command text into its capital-letter name and its arguments, refusing the
 * whole text when the frame or the name is malformed.
 */
#include "command_parser.h"

namespace donotify {

std::optional<ParsedCommand> ParseCommand(std::string_view text) {
  if (text.size() < 4 || text.front() != '[' || !text.ends_with(")]")) return std::nullopt;
  const std::size_t open = text.find('(');
  // The parenthesis must leave at least one letter after the bracket, so "[()]" fails with open at
  // 1.
  if (open == std::string_view::npos || open < 2 || open > text.size() - 2) return std::nullopt;
  ParsedCommand command;
  command.name = std::string(text.substr(1, open - 1));
  for (char c : command.name)
    if (c < 'A' || c > 'Z') return std::nullopt;
  const std::string_view inside = text.substr(open + 1, text.size() - 2 - (open + 1));
  // Without this return "[A()]" would yield one empty argument instead of none. Past it, empty
  // pieces count: two separators in a row give an empty argument between them.
  if (inside.empty()) return command;
  std::size_t start = 0;
  while (true) {
    const std::size_t separator = inside.find('\x7F', start);
    command.args.emplace_back(inside.substr(start, separator - start));
    if (separator == std::string_view::npos) break;
    start = separator + 1;
  }
  return command;
}

}  // namespace donotify
