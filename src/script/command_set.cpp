/*
 * Gives a command-file line its meaning through a table that pairs a name with two functions. The
 * check reads run.raw.args, expands what the command takes and writes run.interpreted.args; the
 * executor works from those interpreted values, so its check must have answered true first. What
 * one command leaves for later ones lives in the interpreter: the base directory, the user
 * variables, the error action and the mode flags. The executor's result tells the caller whether
 * to go on, and a failing executor answers run.error_action.
 */
#include "script/command_set.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <thread>

#include "model/doc.h"
#include "model/ports.h"
#include "model/profile.h"
#include "script/command_interpreter.h"

namespace tl {

namespace {

using namespace command_result;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// --- argument checks -------------------------------------------------------

bool OneArgument(const CommandInterpreter& run) {
  // Looks at the text as written, so an argument that later expands to nothing still counts as
  // given.
  return !run.raw.args[0].empty() && run.raw.args[1].empty();
}

// Expands `source` into interpreted argument `index`.
bool ExpandTextInto(CommandInterpreter& run, int index, const std::string& source) {
  // When expansion fails, the interpreted argument keeps its earlier value and the caller's check
  // fails.
  auto value = run.ExpandText(source);
  if (!value) return false;
  run.interpreted.args[index] = std::move(*value);
  return true;
}

bool ExpandPathInto(CommandInterpreter& run, int index, const std::string& source) {
  auto value = run.ExpandPath(source);
  if (!value) return false;
  run.interpreted.args[index] = std::move(*value);
  return true;
}

bool ExpandTextArg(CommandInterpreter& run, int index) {
  return ExpandTextInto(run, index, run.raw.args[index]);
}

bool ExpandPathArg(CommandInterpreter& run, int index) {
  return ExpandPathInto(run, index, run.raw.args[index]);
}

// The keyword's position in `words`, or -1 (after expanding argument 1).
int Keyword(CommandInterpreter& run, std::initializer_list<std::string_view> words) {
  // The expanded text is compared, not the raw one. A wrong argument count, a failed expansion and
  // an unknown word all end in -1.
  if (!OneArgument(run) || !ExpandTextArg(run, 0)) return -1;
  int index = 0;
  for (auto word : words) {
    if (EqualsIgnoringCase(run.interpreted.args[0], word)) return index;
    ++index;
  }
  return -1;
}

bool CheckOneText(CommandInterpreter& run) { return OneArgument(run) && ExpandTextArg(run, 0); }
bool CheckOnePath(CommandInterpreter& run) { return OneArgument(run) && ExpandPathArg(run, 0); }
bool CheckTrueFalse(CommandInterpreter& run) { return Keyword(run, {"TRUE", "FALSE"}) >= 0; }
bool CheckFirstTime(CommandInterpreter& run) {
  return Keyword(run, {"CONTINUE", "BREAK", "STOP"}) >= 0;
}
bool CheckOnError(CommandInterpreter& run) {
  return Keyword(run, {"CONTINUE", "BREAK", "STOP", "PROMPT"}) >= 0;
}

bool CheckDisplay(CommandInterpreter& run) {
  if (!CheckOneText(run)) return false;
  // Doubled backslashes become one, except a leading pair (a network path).
  std::string& text = run.interpreted.args[0];
  // For \\srv\\x the leading pair is kept (keep is 2) and the later pair shrinks, giving \\srv\x
  // as the result.
  const std::size_t keep = text.starts_with("\\\\") ? 2 : 0;
  std::string out = text.substr(0, keep);
  // A backslash is dropped when the output already ends in one, so a run of three inside the text
  // also becomes one. The size test must come before out.back(): with keep at 0 the output starts
  // empty, and back() on an empty string is undefined.
  for (std::size_t i = keep; i < text.size(); ++i)
    if (text[i] != '\\' || out.size() == keep || out.back() != '\\') out += text[i];
  text = std::move(out);
  return true;
}

bool CheckDownload(CommandInterpreter& run) {
  const auto& a = run.raw.args;
  if (a[0].empty()) return false;
  // Without a target, what follows the URL's last slash names the file: a URL ending in
  // "/pub/list.txt" gives base_directory plus "list.txt". A URL without a slash fails the check.
  std::string target = a[1];
  if (target.empty()) {
    const std::size_t slash = a[0].rfind('/');
    if (slash == std::string::npos) return false;
    target = run.base_directory + a[0].substr(slash + 1);
  }
  // Chosen before expansion, so an omitted comparison file expands exactly as the target does, and
  // the download is compared with the file it would replace.
  const std::string compare = a[2].empty() ? target : a[2];
  return ExpandTextArg(run, 0) && ExpandPathInto(run, 1, target) &&
         ExpandPathInto(run, 2, compare) && ExpandTextArg(run, 3);
}

bool CheckRename(CommandInterpreter& run) {
  const auto& a = run.raw.args;
  if (a[0].empty() || a[1].empty() || !a[3].empty()) return false;
  // The option is recognised as written, without expansion; other text in the third place fails
  // the line.
  if (!a[2].empty() && !IsOverwriteOption(a[2])) return false;
  return ExpandPathArg(run, 0) && ExpandPathArg(run, 1);
}

bool CheckCopy(CommandInterpreter& run) {
  const auto& a = run.raw.args;
  // An empty second argument is not refused here, unlike in CheckRename; it goes on to ExpandPath,
  // which decides.
  if (a[0].empty() || !a[3].empty()) return false;
  if (!a[2].empty() && !IsOverwriteOption(a[2])) return false;
  if (!ExpandPathArg(run, 0)) return false;
  // "-O" as the target is left as written; the executor refuses it.
  if (IsOverwriteOption(a[1]) && a[2].empty()) return true;
  return ExpandPathArg(run, 1);
}

bool CheckRemove(CommandInterpreter& run) {
  const auto& a = run.raw.args;
  if (a[0].empty() || !a[2].empty()) return false;
  // The second argument may be empty. ExecuteRemove chooses its way of searching by whether the
  // expanded value is empty.
  return ExpandTextArg(run, 0) && ExpandTextArg(run, 1);
}

bool CheckDirectory(CommandInterpreter& run) {
  if (!OneArgument(run)) return false;
  const std::string& text = run.raw.args[0];
  // Either slash ends the variable name: data\sub splits into "data" and "\sub" and is expanded as
  // "$(data)\sub".
  const std::size_t cut = text.find_first_of("\\/");
  const std::string first = text.substr(0, cut);
  bool known = false;
  for (const auto& [name, value] : run.directory_variables)
    if (EqualsIgnoringCase(first, name)) known = true;
  if (!known) return false;
  // Without a slash, cut is npos, and substr(npos) would throw, so the rest is set to empty
  // instead.
  const std::string rest = cut == std::string::npos ? std::string() : text.substr(cut);
  auto path = run.ExpandPath("$(" + first + ")" + rest);
  if (!path) return false;
  run.interpreted.args[0] = std::move(*path);
  return true;
}

bool CheckVariable(CommandInterpreter& run) {
  const auto& a = run.raw.args;
  if (a[0].empty() || a[1].empty() || !a[2].empty()) return false;
  // A user variable may not take the name of a directory variable.
  for (const auto& [name, value] : run.directory_variables)
    if (a[0] == name) return false;
  return ExpandTextArg(run, 1);
}

// --- executors ---------------------------------------------------------------

// "\r" and "\n" as written become the characters.
std::string WithLineBreaks(std::string text) {
  // The search resumes one past the inserted character, since two characters have shrunk to one:
  // a\nb, four characters as written, becomes three with a real line break in the middle.
  for (auto [from, to] : {std::pair{"\\r", '\r'}, std::pair{"\\n", '\n'}}) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
      text.replace(at, 2, 1, to);
  }
  return text;
}

int ExecuteMessage(CommandInterpreter& run) {
  run.ShowMessage(WithLineBreaks(run.interpreted.args[0]));
  return kContinue;
}

int ExecuteConfirm(CommandInterpreter& run) {
  // A refusal ends the run with kStop whatever the error action is, because it is an answer and
  // not a failure.
  return run.AskPrompt(WithLineBreaks(run.interpreted.args[0])) ? kContinue : kStop;
}

int ExecuteDisplay(CommandInterpreter& run) {
  // Without a tree to post to, the text is dropped and the command still succeeds.
  if (run.env.tree) run.env.tree->Post(MsgShowChannel{"Admin", run.interpreted.args[0]});
  return kContinue;
}

int ExecuteRemove(CommandInterpreter& run) {
  if (!run.env.doc) return run.error_action;
  const std::string& first = run.interpreted.args[0];
  const std::string& second = run.interpreted.args[1];
  for (const auto& item : run.env.doc->Items()) {
    const ProfileValues v = item->Snapshot();
    bool match = false;
    // One name picks a subject by its own name; two names pick an item called `second` whose
    // parent is called `first`. The parent is looked up only once the item's name fits, and an
    // item without a parent does not match.
    if (second.empty()) {
      match = v.Kind == kind::kSubject && v.Name == first;
    } else if (v.Name == second) {
      const auto parent = run.env.doc->FindItem(v.ParentId);
      match = parent && parent->GetName() == first;
    }
    if (match) {
      // The item is marked, not deleted here, and the search ends at the first match, so a second
      // item of the same name stays unmarked.
      item->SetDeleteAtExit(1);
      run.env.doc->SetModified();
      return kContinue;
    }
  }
  return run.error_action;
}

int ExecuteKill(CommandInterpreter& run) {
  if (run.env.item) {
    // FALSE takes back an earlier mark. With no current item the command does nothing and
    // continues.
    run.env.item->SetDeleteAtExit(EqualsIgnoringCase(run.interpreted.args[0], "TRUE") ? 1 : 0);
    if (run.env.doc) run.env.doc->SetModified();
  }
  return kContinue;
}

int ExecuteVersion(CommandInterpreter& run) {
  // Compared as text, character by character: "t.3.2" is greater than "t.3.1" and stops the run,
  // while an equal or lesser text continues.
  return run.interpreted.args[0] > kCommandFileVersion ? kStop : kContinue;
}

int ExecuteFirstTime(CommandInterpreter& run) {
  // On later runs the keyword has no effect. On the first, BREAK and STOP set success before they
  // end the run, and CONTINUE falls through to the last line.
  if (!run.first_time) return kContinue;
  const std::string& word = run.interpreted.args[0];
  if (EqualsIgnoringCase(word, "BREAK")) {
    run.success = true;
    return kBreak;
  }
  if (EqualsIgnoringCase(word, "STOP")) {
    run.success = true;
    return kStop;
  }
  return kContinue;
}

bool IsTrue(const CommandInterpreter& run) {
  // CheckTrueFalse has admitted just the two words, so whatever is not TRUE here is FALSE.
  return EqualsIgnoringCase(run.interpreted.args[0], "TRUE");
}

int ExecuteSuccess(CommandInterpreter& run) {
  run.success = IsTrue(run);
  return kContinue;
}

int ExecuteDebug(CommandInterpreter& run) {
  run.debug_mode = IsTrue(run);
  return kContinue;
}

int ExecuteBreak(CommandInterpreter& run) {
  run.break_mode = IsTrue(run);
  return kContinue;
}

int ExecuteOnError(CommandInterpreter& run) {
  const std::string& word = run.interpreted.args[0];
  // The stored action is what later failing commands answer; this command itself continues even
  // when it sets STOP.
  for (auto [name, action] : {std::pair{"CONTINUE", kContinue}, std::pair{"BREAK", kBreak},
                              std::pair{"STOP", kStop}, std::pair{"PROMPT", kPrompt}})
    if (EqualsIgnoringCase(word, name)) run.error_action = action;
  return kContinue;
}

int ExecuteDirectory(CommandInterpreter& run) {
  // The final slash lets CheckDownload append a bare file name to the base directory.
  run.base_directory = run.interpreted.args[0] + "/";
  return kContinue;
}

int ExecuteVariable(CommandInterpreter& run) {
  const std::string& name = run.interpreted.args[0];
  const std::string& value = run.interpreted.args[1];
  // A known name gets its new value in place, so setting a variable twice does not leave two
  // entries.
  for (auto& [n, v] : run.user_variables)
    if (n == name) {
      v = value;
      return kContinue;
    }
  run.user_variables.emplace_back(name, value);
  return kContinue;
}

int ExecutePause(CommandInterpreter& run) {
  // Read in the C manner whatever the process locale says of decimal points.
  const std::string& text = run.interpreted.args[0];
  double seconds = 0;
  // Text that does not start with a number leaves seconds at 0, which means no pause; "1.5" gives
  // 1500 ms.
  std::from_chars(text.data(), text.data() + text.size(), seconds);
  const double ms = seconds * 1000;
  // Written as a negation so that NaN leaves here too, along with zero and negative values. The
  // cap of 1e12 ms below keeps the conversion to long long in range even for infinity.
  if (!(ms > 0)) return kContinue;
  // In short steps, so a stop request does not wait for a long pause.
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<long long>(std::min(ms, 1e12)));
  // A stop request cuts the pause short but is not reported here; the answer is kContinue either
  // way.
  while (!run.StopRequested()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) break;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(100)));
  }
  return kContinue;
}

// Copy and Move share a check because they take the same arguments. The table is static, so the
// pointers and spans handed out below stay valid for the whole run of the program.
constexpr CommandRow kRows[] = {
    {"Message", CheckOneText, ExecuteMessage},
    {"Confirm", CheckOneText, ExecuteConfirm},
    {"Download", CheckDownload, ExecuteDownload},
    {"Display", CheckDisplay, ExecuteDisplay},
    {"Delete", CheckOnePath, ExecuteDelete},
    {"Rename", CheckRename, ExecuteRename},
    {"Copy", CheckCopy, ExecuteCopy},
    {"Move", CheckCopy, ExecuteMove},
    {"Remove", CheckRemove, ExecuteRemove},
    {"Kill", CheckTrueFalse, ExecuteKill},
    {"Version", CheckOneText, ExecuteVersion},
    {"FirstTime", CheckFirstTime, ExecuteFirstTime},
    {"Success", CheckTrueFalse, ExecuteSuccess},
    {"Debug", CheckTrueFalse, ExecuteDebug},
    {"OnError", CheckOnError, ExecuteOnError},
    {"Directory", CheckDirectory, ExecuteDirectory},
    {"Variable", CheckVariable, ExecuteVariable},
    {"Create", CheckOnePath, ExecuteCreate},
    {"Break", CheckTrueFalse, ExecuteBreak},
    {"Pause", CheckOneText, ExecutePause},
};

}  // namespace

bool IsOverwriteOption(std::string_view text) { return EqualsIgnoringCase(text, "-O"); }

std::span<const CommandRow> CommandRows() { return kRows; }

const CommandRow* FindCommand(std::string_view name) {
  for (const auto& row : kRows)
    if (EqualsIgnoringCase(row.name, name)) return &row;
  return nullptr;
}

}  // namespace tl
