// A user interface port for tests: records every message and answers the
// questions from a script (Yes unless told otherwise).
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "base/ui_port.h"

namespace tl::test {

class ScriptedUi : public UserInterfacePort {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    MessageIcon icon;
    MessageButtons buttons;
  };

  MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                            MessageButtons buttons) override;
  std::optional<LoginAnswer> AskLogin(const LoginRequest& request) override;
  CommandDialogAnswer AskCommandDialog(const CommandDialog& dialog) override;

  // Answers for the next yes/no questions, in order; afterwards `default_answer`.
  void QueueAnswers(std::initializer_list<bool> answers);
  void QueueLogin(std::optional<LoginAnswer> answer);
  // Answers for the next command-file dialogs other than Message, in order;
  // afterwards `default_dialog_answer`.
  void QueueDialogAnswers(std::initializer_list<CommandDialogAnswer> answers);
  CommandDialogAnswer default_dialog_answer = CommandDialogAnswer::Continue;
  bool default_answer = true;

  std::vector<Shown> shown() const;
  std::vector<std::string> texts() const;
  std::vector<LoginRequest> logins() const;
  std::vector<CommandDialog> dialogs() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;
  std::vector<LoginRequest> logins_;
  std::deque<bool> answers_;
  std::deque<std::optional<LoginAnswer>> login_answers_;
  std::vector<CommandDialog> dialogs_;
  std::deque<CommandDialogAnswer> dialog_answers_;
};

}  // namespace tl::test
