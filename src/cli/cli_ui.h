// The command line's user interface: every message box text goes to stderr
// as written (line breaks as line breaks); a yes/no question is answered Yes
// with --yes, asked (y/N) when stdin and stderr are a terminal, and
// answered No otherwise. The command-file dialogs are printed the same way
// and answered: "&Continue" with --yes, otherwise "&Quit".
//
// Threads: any; output lines are not interleaved.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/ui_port.h"
#include "notify/onscreen_port.h"

namespace tl::cli {

// The notification dialog is printed as its heading and its lines; there
// is no window, so no tray icon either.
class CliUi : public UserInterfacePort, public OnScreenPort {
 public:
  explicit CliUi(bool answer_yes) : answer_yes_(answer_yes) {}

  MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                            MessageButtons buttons) override;
  std::optional<LoginAnswer> AskLogin(const LoginRequest& request) override;
  CommandDialogAnswer AskCommandDialog(const CommandDialog& dialog) override;

  bool MainWindowHidden() override { return false; }
  void ShowTrayNotice(const std::string&) override {}
  void RestoreTray() override {}
  void SetNotificationOpen(bool) override {}
  void ShowNotification(const std::string& heading, const std::vector<std::string>& lines) override;

  // How many texts were shown.
  int shown() const;

 private:
  const bool answer_yes_;
  mutable std::mutex mutex_;
  int shown_ = 0;
};

}  // namespace tl::cli
