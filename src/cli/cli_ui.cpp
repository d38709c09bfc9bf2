#include "cli/cli_ui.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace tl::cli {

std::string Printable(std::string_view text, bool keep_layout) {
  std::string out;
  out.reserve(text.size());
  char escape[8];
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c == '\n' || c == '\t') && keep_layout) {
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(text[++i]));
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

MessageAnswer CliUi::ShowMessage(const std::string& text, const std::string&, MessageIcon,
                                 MessageButtons buttons) {
  std::lock_guard guard(mutex_);
  ++shown_;
  std::string lines = Printable(MessageLines(text), true);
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
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
    line += static_cast<char>(c);
  return line == "y" || line == "Y" || line == "yes" || line == "Yes" ? MessageAnswer::Yes
                                                                      : MessageAnswer::No;
}

void CliUi::ShowNotification(const std::string& heading, const std::vector<std::string>& lines) {
  // Not counted as a message: a notification does not mean that nothing was done.
  std::lock_guard guard(mutex_);
  std::fprintf(stderr, "%s\n", Printable(heading).c_str());
  for (const auto& line : lines)
    std::fprintf(stderr, "%s\n", Printable(MessageLines(line), true).c_str());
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
