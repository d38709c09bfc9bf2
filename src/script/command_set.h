// The twenty commands of the command-file language, one table row each: the
// name, the check that validates RawCommand and writes InterpretedCommand
// (false fails the line with result 8), and the executor that runs
// InterpretedCommand and answers a command result. A command that fails
// while running answers the run's ErrorAction.
//
// Threads: the interpreter's.
#pragma once

#include <ctime>
#include <optional>
#include <span>
#include <string_view>

namespace tl {

class CommandInterpreter;

struct CommandRow {
  std::string_view name;
  bool (*check)(CommandInterpreter&);
  int (*execute)(CommandInterpreter&);
};

// Every command, in the order of the name list.
std::span<const CommandRow> CommandRows();
// The row whose name equals `name` ignoring case, or nullptr.
const CommandRow* FindCommand(std::string_view name);

// The overwrite option "-O", in any case.
bool IsOverwriteOption(std::string_view text);

// A Last-Modified value as Download reads it: ':' and '-' count as blanks,
// then a word, the day, the month ("Jan" .. "Dec"), the year (below 100 gets
// 1900 added), hour, minute and second, taken as local time. Nullopt when
// the text does not read so.
std::optional<std::time_t> ReadLastModified(std::string_view value);

// The version text that "Version" compares with.
inline constexpr std::string_view kCommandFileVersion = "t.3.1";

// Executors of the file commands (file_commands.cpp) and of Download
// (download_command.cpp).
int ExecuteDelete(CommandInterpreter& run);
int ExecuteRename(CommandInterpreter& run);
int ExecuteCopy(CommandInterpreter& run);
int ExecuteMove(CommandInterpreter& run);
int ExecuteCreate(CommandInterpreter& run);
int ExecuteDownload(CommandInterpreter& run);

}  // namespace tl
