// The command line's user interface: every message box text goes to stderr
// as written (line breaks as line breaks); yes/no questions are answered Yes
// only when the user said --yes. The command-file dialogs are printed the
// same way and answered as questions: "&Continue" with --yes, otherwise
// "&Quit".
//
// Threads: any; output lines are not interleaved.
#pragma once

#include <mutex>

#include "base/ui_port.h"

namespace tl::cli {

class CliUi : public UserInterfacePort {
 public:
  explicit CliUi(bool answer_yes) : answer_yes_(answer_yes) {}

  MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                            MessageButtons buttons) override;
  std::optional<LoginAnswer> AskLogin(const LoginRequest& request) override;
  CommandDialogAnswer AskCommandDialog(const CommandDialog& dialog) override;

  // How many texts were shown.
  int shown() const;

 private:
  const bool answer_yes_;
  mutable std::mutex mutex_;
  int shown_ = 0;
};

}  // namespace tl::cli
