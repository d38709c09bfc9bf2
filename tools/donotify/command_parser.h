// Reads the command texts the client sends: "[" NAME "(" arguments ")]",
// the arguments separated by the byte 0x7F.
//
// Threads: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace donotify {

struct ParsedCommand {
  std::string name;
  std::vector<std::string> args;  // none for "NAME()"
};

// nullopt when the text is not a command: no brackets, no name, a name of
// other than capital letters, or bytes after the closing ")]".
std::optional<ParsedCommand> ParseCommand(std::string_view text);

}  // namespace donotify
