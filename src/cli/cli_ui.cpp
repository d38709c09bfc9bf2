/*
 * Puts the program's messages and questions on stderr and takes answers from --yes, the terminal
 * or a fixed default. Messages and command dialogs raise shown_, which shown() reports;
 * notifications and login requests do not. One mutex guards the counter and keeps output from
 * different threads apart.
 */
#include "cli/cli_ui.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace tl::cli {

MessageAnswer CliUi::ShowMessage(const std::string& text, const std::string&, MessageIcon,
                                 MessageButtons buttons) {
  // Held until the answer is read, so another thread's message, or shown(), waits for the user.
  std::lock_guard guard(mutex_);
  ++shown_;
  std::string lines = MessageLines(text);
  if (lines.empty() || lines.back() != '\n') lines += '\n';
  std::fputs(lines.c_str(), stderr);
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  if (answer_yes_) return MessageAnswer::Yes;
  if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) {
    // A script: the documented answer, never a wait for input.
    std::fputs("(answered No; give --yes to answer Yes)\n", stderr);
    return MessageAnswer::No;
  }
  std::fputs("[y/N] ", stderr);
  std::fflush(stderr);
  std::string line;
  // c is an int to keep EOF apart from byte 0xFF. End of input also ends the line, and an empty
  // line means No.
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
    line += static_cast<char>(c);
  return line == "y" || line == "Y" || line == "yes" || line == "Yes" ? MessageAnswer::Yes
                                                                      : MessageAnswer::No;
}

void CliUi::ShowNotification(const std::string& heading, const std::vector<std::string>& lines) {
  // Not counted as a message: a notification does not mean that nothing was done.
  std::lock_guard guard(mutex_);
  std::fprintf(stderr, "%s\n", heading.c_str());
  for (const auto& line : lines) std::fprintf(stderr, "%s\n", MessageLines(line).c_str());
  std::fflush(stderr);
}

std::optional<LoginAnswer> CliUi::AskLogin(const LoginRequest&) {
  // No dialog without a desktop: the Channel is handled as if cancelled.
  return std::nullopt;
}

CommandDialogAnswer CliUi::AskCommandDialog(const CommandDialog& dialog) {
  std::lock_guard guard(mutex_);
  ++shown_;
  std::fputs(CommandDialogLines(dialog).c_str(), stderr);
  // Unlike ShowMessage, this never reads input, even on a terminal: without --yes, a dialog of
  // another kind gets Quit.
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
