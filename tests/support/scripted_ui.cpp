/*
 * Plays the user for code under test: each request is recorded first and then answered from a
 * queue of scripted replies, or from a default when the queue is empty. Yes/no questions, logins
 * and command dialogs have separate queues, so a reply for one kind is not used up by another. One
 * mutex guards the records and queues, and the readers return copies, so a test can look while
 * other threads still ask. The two public default answers are plain members outside that lock, so
 * set them before such threads start.
 */
#include "support/scripted_ui.h"

namespace tl::test {

MessageAnswer ScriptedUi::ShowMessage(const std::string& text, const std::string& caption,
                                      MessageIcon icon, MessageButtons buttons) {
  std::lock_guard guard(mutex_);
  shown_.push_back({text, caption, icon, buttons});
  // A message with only an Ok button returns before the queue is touched, so notices between two
  // questions do not shift the scripted answers.
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  bool yes = default_answer;
  if (!answers_.empty()) {
    yes = answers_.front();
    answers_.pop_front();
  }
  return yes ? MessageAnswer::Yes : MessageAnswer::No;
}

std::optional<LoginAnswer> ScriptedUi::AskLogin(const LoginRequest& request) {
  std::lock_guard guard(mutex_);
  logins_.push_back(request);
  // With no login queued the result is nullopt, the same as queueing nullopt to script a cancelled
  // login at a given place in the order.
  if (login_answers_.empty()) return std::nullopt;
  auto answer = login_answers_.front();
  login_answers_.pop_front();
  return answer;
}

CommandDialogAnswer ScriptedUi::AskCommandDialog(const CommandDialog& dialog) {
  std::lock_guard guard(mutex_);
  dialogs_.push_back(dialog);
  if (dialog.kind == CommandDialogKind::Message) return CommandDialogAnswer::Continue;
  if (dialog_answers_.empty()) return default_dialog_answer;
  const CommandDialogAnswer answer = dialog_answers_.front();
  dialog_answers_.pop_front();
  return answer;
}

void ScriptedUi::QueueDialogAnswers(std::initializer_list<CommandDialogAnswer> answers) {
  std::lock_guard guard(mutex_);
  dialog_answers_.insert(dialog_answers_.end(), answers.begin(), answers.end());
}

std::vector<CommandDialog> ScriptedUi::dialogs() const {
  std::lock_guard guard(mutex_);
  return dialogs_;
}

void ScriptedUi::QueueAnswers(std::initializer_list<bool> answers) {
  std::lock_guard guard(mutex_);
  answers_.insert(answers_.end(), answers.begin(), answers.end());
}

void ScriptedUi::QueueLogin(std::optional<LoginAnswer> answer) {
  std::lock_guard guard(mutex_);
  login_answers_.push_back(std::move(answer));
}

std::vector<ScriptedUi::Shown> ScriptedUi::shown() const {
  std::lock_guard guard(mutex_);
  return shown_;
}

std::vector<std::string> ScriptedUi::texts() const {
  std::lock_guard guard(mutex_);
  std::vector<std::string> out;
  for (const auto& s : shown_) out.push_back(s.text);
  return out;
}

std::vector<LoginRequest> ScriptedUi::logins() const {
  std::lock_guard guard(mutex_);
  return logins_;
}

// Forgets what was recorded but keeps the answers still queued, so a script can run on across a
// Clear().
void ScriptedUi::Clear() {
  std::lock_guard guard(mutex_);
  shown_.clear();
  logins_.clear();
  dialogs_.clear();
}

}  // namespace tl::test
