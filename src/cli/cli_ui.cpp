#include "cli/cli_ui.h"

#include <cstdio>

namespace tl::cli {

MessageAnswer CliUi::ShowMessage(const std::string& text, const std::string&, MessageIcon,
                                 MessageButtons buttons) {
  std::lock_guard guard(mutex_);
  ++shown_;
  std::string lines = MessageLines(text);
  if (lines.empty() || lines.back() != '\n') lines += '\n';
  std::fputs(lines.c_str(), stderr);
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  if (answer_yes_) return MessageAnswer::Yes;
  std::fputs("(answered No; give --yes to answer Yes)\n", stderr);
  return MessageAnswer::No;
}

std::optional<LoginAnswer> CliUi::AskLogin(const LoginRequest&) {
  // No dialog without a desktop: the Channel is handled as if cancelled.
  return std::nullopt;
}

CommandDialogAnswer CliUi::AskCommandDialog(const CommandDialog& dialog) {
  std::lock_guard guard(mutex_);
  ++shown_;
  std::string lines;
  auto add = [&lines](const std::string& text) {
    if (text.empty()) return;
    lines += MessageLines(text);
    if (lines.back() != '\n') lines += '\n';
  };
  add(dialog.caption);
  add(dialog.heading);
  add(dialog.line_number);
  add(dialog.text);
  if (!dialog.original.empty()) add("Your original command: " + dialog.original);
  if (!dialog.interpreted.empty()) add("Interpreted as: " + dialog.interpreted);
  std::fputs(lines.c_str(), stderr);
  if (dialog.kind == CommandDialogKind::Message || answer_yes_)
    return CommandDialogAnswer::Continue;
  std::fputs("(answered Quit; give --yes to answer Continue)\n", stderr);
  return CommandDialogAnswer::Quit;
}

int CliUi::shown() const {
  std::lock_guard guard(mutex_);
  return shown_;
}

}  // namespace tl::cli
