// The command-file language: a plain text of one command per line, fetched
// by an Administrative item and run by RunCommandFile. The interpreter holds
// the whole state of one run (modes, variables, the base directory, the
// parsed command); the commands themselves are rows of the table in
// command_set.h, each a name, a check and an executor.
//
// Paths in a command file come from elsewhere: ExpandPath keeps them inside
// the system's directories, and every file operation then goes through the
// run's ConfinedTree, never through the path string alone.
//
// Threads: one interpreter per run, on the calling thread (the single-page
// fetch thread, or the command line's main thread). The dialogs go through
// the user interface port and block the run until answered; no lock is held
// meanwhile.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/curl_limits.h"
#include "net/http_client.h"
#include "script/confined_tree.h"

namespace tl {

class CProfile;
class CWathDoc;
struct AppValues;
class TreeMessageSink;
class UserInterfacePort;

// Command results.
namespace command_result {
inline constexpr int kContinue = 0;
inline constexpr int kBreak = 1;
inline constexpr int kPrompt = 2;
inline constexpr int kStop = 4;
inline constexpr int kError = 8;
}  // namespace command_result

// The system's directories, each ending in '/'.
struct CommandDirectories {
  std::string cache;
  std::string publish;
  std::string program;
  std::string help;
  std::string work;
};

CommandDirectories CommandDirectoriesOf(const AppValues& app);
// How Download reaches the web: through the proxy of the requests' settings
// and bounded like every other transfer, by their time limit and page size
// limit.
struct DownloadOptions {
  std::string proxy;  // as libcurl takes it: "host:port", "host", or ""
  CurlLimits limits;
};
DownloadOptions DownloadOptionsOf(const HttpOptions& http);

// What a run needs from the system. Only `ui` is required.
struct CommandEnvironment {
  CommandDirectories directories;
  int slot = 0;  // names the run's TEMP directory
  UserInterfacePort* ui = nullptr;
  TreeMessageSink* tree = nullptr;                              // Display
  CWathDoc* doc = nullptr;                                      // Remove
  std::shared_ptr<CProfile> item;                               // Kill; null for a run of no item
  DownloadOptions download = DownloadOptionsOf(HttpOptions{});  // the settings' defaults
  // True once the run is to end (the item was asked to stop). Checked
  // between lines, during a Pause and during a Download.
  std::function<bool()> stop_requested;
  bool use_openat2 = true;  // false forces the component walk (tests)
};

// A parsed command: its name and arguments 1 to 4.
struct CommandText {
  std::string name;
  std::array<std::string, 4> args;
};

// The arguments of an argument text, at most four (quotes group blanks).
std::array<std::string, 4> SplitArguments(std::string_view text);

class CommandInterpreter {
 public:
  CommandInterpreter(const CommandEnvironment& env, bool first_time);

  // Runs the file; answers SuccessFlag (1 or 0).
  int Run(const std::string& path);
  // Parses (and checks) one command line into RawCommand and
  // InterpretedCommand; 0 or 8.
  int ParseCommand(std::string_view line);
  // Runs InterpretedCommand; a CommandResult.
  int Execute();

  // "$(" name ")" replaced by the directory and user variables; nullopt when
  // a reference is unclosed or unknown.
  std::optional<std::string> ExpandText(std::string_view text) const;
  // ExpandText, then kept inside the system's directories: nothing with
  // "..", anything not beginning with a directory variable placed in
  // BaseDirectory, separators single, no trailing one. A '\' counts as a
  // separator, as command files are written with either.
  std::optional<std::string> ExpandPath(std::string_view text) const;

  // The run's state, read and written by the commands.
  const CommandEnvironment& env;
  ConfinedTree files;
  bool first_time;
  bool break_mode = false;
  bool debug_mode = false;
  int error_action = command_result::kBreak;
  bool success = false;
  int line_number = 0;
  std::vector<std::pair<std::string, std::string>> directory_variables;
  std::vector<std::pair<std::string, std::string>> user_variables;
  std::string base_directory;  // ends in '/'
  CommandText raw;
  CommandText interpreted;

  std::string TempDirectory() const;
  bool StopRequested() const { return env.stop_requested && env.stop_requested(); }

  // The message dialog (OK) and the prompt dialog: true for "&Continue".
  void ShowMessage(const std::string& text);
  bool AskPrompt(const std::string& text);

 private:
  bool PrepareTemp();
  void RemoveTemp();
  // One command line after the mode rules: parse, debug dialog, run, and
  // the action on the result. False when the run is to stop.
  bool RunLine(const std::string& command_line);
  // Debug dialog: a result to use instead of running, or nullopt to run.
  std::optional<int> AskDebug(const std::string& command_line);
  bool AskError(const std::string& command_line);
};

// The entry for the single-page fetch thread and the command line: runs the
// command file at `path`; answers 1 when the run counts as successful.
int RunCommandFile(const std::string& path, bool first_time, const CommandEnvironment& env);

}  // namespace tl
