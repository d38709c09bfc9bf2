/*
 * Runs a command file line by line and answers 1 or 0 for success. Run prepares an empty TEMP
 * directory, filters the lines by break mode and hands the rest to RunLine, which parses and
 * checks the command, may show it for debugging, executes it through the command table and turns
 * the result into going on, break mode or a stop. ParseCommand must come before Execute, since
 * they share the interpreted command. Checks and executors get the interpreter itself, so they can
 * change its modes, variables and base directory as the run goes.
 */
#include "script/command_interpreter.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "base/ui_port.h"
#include "script/command_set.h"
#include "settings/app_values.h"

namespace tl {

namespace {

constexpr const char* kCaption = "Marrowvane";
constexpr const char* kDebugCaption = "Marrowvane - Debug Mode";
constexpr const char* kErrorCaption = "Marrowvane - Error";
constexpr const char* kDebugHeading =
    "Marrowvane Command File Processing\r\nThe following command is about to be processed:";
constexpr const char* kErrorHeading =
    "Marrowvane Command File Processing\r\n* * * * * * An ERROR occured in the following "
    "command: * * * * * *";

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string ReduceSeparators(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  return out;
}

}  // namespace

CommandDirectories CommandDirectoriesOf(const AppValues& app) {
  // The values follow the field order of CommandDirectories, so installation_dir becomes
  // `program`; reordering either side would swap directories without a type error.
  return CommandDirectories{app.cache_dir, app.publish_dir, app.installation_dir, app.help_dir,
                            app.working_dir};
}

DownloadOptions DownloadOptionsOf(const HttpOptions& http) {
  const ProxySettings& proxy = http.proxy;
  DownloadOptions options;
  // A port without a server gives no proxy at all; host "p" with port "8080" gives "p:8080".
  if (!proxy.proxy_server.empty())
    options.proxy =
        proxy.proxy_port.empty() ? proxy.proxy_server : proxy.proxy_server + ":" + proxy.proxy_port;
  options.limits = CurlLimitsOf(http);
  return options;
}

std::array<std::string, 4> SplitArguments(std::string_view text) {
  std::array<std::string, 4> args;
  // The added blank ends the last argument, so the search below finds a separator. The text a "b
  // c" d gives a, then b c, then d; unused places stay empty and anything after the fourth
  // argument is dropped.
  std::string s = std::string(Trim(text)) + " ";
  for (auto& arg : args) {
    const std::size_t at = s.find_first_of(" \t\"");
    if (at == std::string::npos) break;
    bool quoted = false;
    if (s[at] == '"' && at == 0) {
      const std::size_t close = s.find('"', 1);
      // An unclosed quote ends the splitting: this argument and the later ones stay empty.
      if (close == std::string::npos) break;
      arg = s.substr(1, close - 1);
      s.erase(0, close + 1);
      quoted = true;
    } else if (s[at] == '"') {
      arg = s.substr(0, at);
      s.erase(0, at);
    } else {
      arg = s.substr(0, at);
      s.erase(0, at + 1);
    }
    s = std::string(Trim(s)) + " ";
    if (!quoted) arg = std::string(Trim(arg));
  }
  return args;
}

CommandInterpreter::CommandInterpreter(const CommandEnvironment& environment, bool first)
    : env(environment),
      files({environment.directories.cache, environment.directories.publish,
             environment.directories.program, environment.directories.help,
             environment.directories.work},
            environment.use_openat2),
      first_time(first) {
  const CommandDirectories& d = env.directories;
  directory_variables = {{"CACHE", d.cache}, {"PUBLISH", d.publish}, {"PROGRAM", d.program},
                         {"HELP", d.help},   {"WORK", d.work},       {"TEMP", TempDirectory()}};
  base_directory = TempDirectory();
}

std::string CommandInterpreter::TempDirectory() const {
  // The separator after the working directory is doubled, as the file
  // system accepts; ExpandPath reduces it.
  return env.directories.work + "/TEMP" + std::to_string(env.slot) + "/";
}

std::optional<std::string> CommandInterpreter::ExpandText(std::string_view text) const {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = text.find("$(", at);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find(')', open + 2);
    if (close == std::string_view::npos) return std::nullopt;
    out.append(text.substr(at, open - at));
    const std::string_view name = Trim(text.substr(open + 2, close - open - 2));
    const std::string* value = nullptr;
    // Directory variables are searched first and the first match is kept, so a user variable
    // cannot replace one of the same name.
    for (const auto* list : {&directory_variables, &user_variables})
      for (const auto& [n, v] : *list)
        if (!value && n == name) value = &v;
    if (!value) return std::nullopt;
    // The value is not scanned again, so a "$(" inside it stays as text.
    out += *value;
    at = close + 1;
  }
  out.append(text.substr(at));
  return out;
}

std::optional<std::string> CommandInterpreter::ExpandPath(std::string_view text) const {
  auto expanded = ExpandText(text);
  // Tested after expansion, so a variable cannot bring in ".."; a plain name such as a..b is
  // refused too.
  if (!expanded || expanded->find("..") != std::string::npos) return std::nullopt;
  std::string path = std::move(*expanded);
  for (char& c : path)
    if (c == '\\') c = '/';
  bool rooted = false;
  for (const auto& [name, value] : directory_variables)
    if (path.compare(0, value.size(), value) == 0) rooted = true;
  // With work directory /w/, slot 2 and the initial base directory, a\b.txt becomes
  // /w//TEMP2//a/b.txt here and /w/TEMP2/a/b.txt below. If no directory variable begins it, /etc/x
  // also lands there, as /w/TEMP2/etc/x.
  if (!rooted) path = base_directory + "/" + path;
  path = ReduceSeparators(std::move(path));
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool CommandInterpreter::PrepareTemp() {
  auto work = files.OpenDirectory(env.directories.work);
  if (!work) return false;
  const std::string name = "TEMP" + std::to_string(env.slot);
  // Leftovers of an earlier run with this slot go first. Runs at the same time need different
  // slots, or one would delete the other's files.
  RemoveTreeAt(work->get(), name);
  return ::mkdirat(work->get(), name.c_str(), 0777) == 0 || errno == EEXIST;
}

void CommandInterpreter::RemoveTemp() {
  if (auto work = files.OpenDirectory(env.directories.work))
    RemoveTreeAt(work->get(), "TEMP" + std::to_string(env.slot));
}

void CommandInterpreter::ShowMessage(const std::string& text) {
  CommandDialog dialog;
  dialog.kind = CommandDialogKind::Message;
  dialog.caption = kCaption;
  dialog.text = text;
  env.ui->AskCommandDialog(dialog);
}

bool CommandInterpreter::AskPrompt(const std::string& text) {
  CommandDialog dialog;
  dialog.kind = CommandDialogKind::Prompt;
  dialog.caption = kCaption;
  dialog.text = text;
  return env.ui->AskCommandDialog(dialog) == CommandDialogAnswer::Continue;
}

std::optional<int> CommandInterpreter::AskDebug(const std::string& command_line) {
  CommandDialog dialog;
  dialog.kind = CommandDialogKind::Debug;
  dialog.caption = kDebugCaption;
  dialog.heading = kDebugHeading;
  dialog.original = command_line;
  dialog.interpreted = interpreted.name + ":";
  for (const auto& arg : interpreted.args) dialog.interpreted += " " + arg;
  // Skip gives the result of a command that went well, so RunLine moves on to the next line; Quit
  // stops the run.
  switch (env.ui->AskCommandDialog(dialog)) {
    case CommandDialogAnswer::Continue:
      return std::nullopt;
    case CommandDialogAnswer::Skip:
      return command_result::kContinue;
    case CommandDialogAnswer::Quit:
      break;
  }
  return command_result::kStop;
}

bool CommandInterpreter::AskError(const std::string& command_line) {
  CommandDialog dialog;
  dialog.kind = CommandDialogKind::Error;
  dialog.caption = kErrorCaption;
  dialog.heading = kErrorHeading;
  dialog.line_number = "Line number " + std::to_string(line_number);
  dialog.original = command_line;
  dialog.interpreted = interpreted.name;
  for (const auto& arg : interpreted.args) dialog.interpreted += " " + arg;
  return env.ui->AskCommandDialog(dialog) == CommandDialogAnswer::Continue;
}

int CommandInterpreter::ParseCommand(std::string_view line) {
  raw = CommandText{};
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    interpreted = raw;
    return command_result::kError;
  }
  raw.name = std::string(Trim(line.substr(0, colon)));
  raw.args = SplitArguments(line.substr(colon + 1));
  interpreted = raw;
  const CommandRow* row = FindCommand(raw.name);
  if (!row) return command_result::kContinue;  // the run step refuses it
  if (!row->check(*this)) {
    // Undoes what the check may have rewritten, so the error dialog shows the arguments as
    // written.
    interpreted = raw;
    return command_result::kError;
  }
  return command_result::kContinue;
}

int CommandInterpreter::Execute() {
  const CommandRow* row = FindCommand(interpreted.name);
  return row ? row->execute(*this) : command_result::kError;
}

bool CommandInterpreter::RunLine(const std::string& command_line) {
  int result = ParseCommand(command_line);
  // A line that fails to parse goes straight to the error dialog, without the debug dialog or
  // Execute.
  if (result != command_result::kError) {
    std::optional<int> instead;
    if (debug_mode) instead = AskDebug(command_line);
    result = instead ? *instead : Execute();
  }
  switch (result) {
    case command_result::kPrompt:
      return AskPrompt(command_line);
    case command_result::kBreak:
      break_mode = true;
      return true;
    case command_result::kStop:
      return false;
    case command_result::kError:
      return AskError(command_line);
    default:
      return true;
  }
}

int CommandInterpreter::Run(const std::string& path) {
  if (!PrepareTemp()) {
    // Without its TEMP directory the run would place relative paths nowhere.
    return 0;
  }
  std::ifstream in(path, std::ios::binary);
  // `ended` stays true only when the file opened and was read to its end; a stop request or a
  // false answer from RunLine clears it, which also ends the loop.
  bool ended = in.is_open();
  std::string line;
  while (ended && std::getline(in, line)) {
    if (StopRequested()) {
      ended = false;
      break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Counted before the filters, so the number in the error dialog includes blank, comment and
    // skipped lines.
    ++line_number;
    std::string_view text = line;
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    if (text.empty() || text.front() == ';') continue;
    const bool marked = text.front() == '~';
    // Lines marked '~' run only in break mode and the others only outside it, so a break skips
    // ahead to the marked ones.
    if (marked != break_mode) continue;
    if (marked) text.remove_prefix(1);
    if (!RunLine(std::string(text))) ended = false;
  }
  // Reaching the end in break mode is no success by itself. A command may also set `success`, and
  // then even a stopped run answers 1.
  if (ended && !break_mode) success = true;
  RemoveTemp();
  return success ? 1 : 0;
}

int RunCommandFile(const std::string& path, bool first_time, const CommandEnvironment& env) {
  // The dialogs use `ui` without a null test, so a run without one is refused before TEMP is
  // touched.
  if (!env.ui) return 0;
  CommandInterpreter interpreter(env, first_time);
  return interpreter.Run(path);
}

}  // namespace tl
