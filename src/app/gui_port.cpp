/*
 * Shows messages, logins and command dialogs for callers on whichever thread they run, and returns
 * the user's answer. GuiPort handles the threads: on the GUI thread it calls the presenter
 * directly, otherwise it queues the call and blocks until it is answered. Once closing_ is set,
 * calls from other threads get a cautious default and no dialog. DialogPresenter builds the actual
 * dialogs and knows nothing of threads.
 */
#include "app/gui_port.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "app/command_file_dialog.h"
#include "app/confirm_dialog.h"
#include "app/login_dialog.h"

namespace tl::app {

QString DisplayText(const std::string& text) { return QString::fromStdString(MessageLines(text)); }

MessageAnswer DialogPresenter::Present(const QString& text, const QString& caption,
                                       MessageIcon icon, MessageButtons buttons) {
  // A yes/no question is offered to PresentConfirmation first; the plain message box below is used
  // only when that returns no answer.
  if (buttons == MessageButtons::YesNo)
    if (auto answer = PresentConfirmation(parent_, text, caption)) return *answer;
  QMessageBox box(parent_);
  box.setWindowTitle(caption);
  box.setText(text);
  switch (icon) {
    case MessageIcon::None:
      box.setIcon(QMessageBox::NoIcon);
      break;
    case MessageIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case MessageIcon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageIcon::Stop:
      box.setIcon(QMessageBox::Critical);
      break;
    case MessageIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
  }
  if (buttons == MessageButtons::YesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  const int result = box.exec();
  // Enter chooses Yes, the default button, but any result other than Yes counts as No, including a
  // box closed without a choice.
  if (buttons == MessageButtons::YesNo)
    return result == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
  return MessageAnswer::Ok;
}

std::optional<LoginAnswer> DialogPresenter::PresentLogin(const LoginRequest& request) {
  LoginDialog dialog(request, parent_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Answer();
}

CommandDialogAnswer DialogPresenter::PresentCommandDialog(const CommandDialog& dialog) {
  // The qualifier is needed: inside the class the bare name finds this member, which hides the
  // free function.
  return app::PresentCommandDialog(parent_, dialog);
}

GuiPort::GuiPort(MessagePresenter& presenter, QString app_title)
    : presenter_(presenter), app_title_(std::move(app_title)) {}

bool GuiPort::OnGuiThread() const { return QThread::currentThread() == thread(); }

MessageAnswer GuiPort::ShowMessage(const std::string& text, const std::string& caption,
                                   MessageIcon icon, MessageButtons buttons) {
  // The reply when nobody can be asked: a question is refused, a plain message counts as read.
  const MessageAnswer cautious =
      buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
  const QString shown = DisplayText(text);
  const QString title = caption.empty() ? app_title_ : QString::fromStdString(caption);
  if (OnGuiThread()) return presenter_.Present(shown, title, icon, buttons);
  if (closing_) return cautious;
  MessageAnswer answer = cautious;
  QMetaObject::invokeMethod(
      this,
      [&] {
        // closing_ may have been set while the call was queued; `answer` then keeps the cautious
        // value it started with. The locals captured by reference outlive the call because this
        // thread waits for it.
        if (!closing_) answer = presenter_.Present(shown, title, icon, buttons);
      },
      Qt::BlockingQueuedConnection);
  return answer;
}

std::optional<LoginAnswer> GuiPort::AskLogin(const LoginRequest& request) {
  if (OnGuiThread()) return presenter_.PresentLogin(request);
  if (closing_) return std::nullopt;
  // An empty result means either that the user cancelled or that closing prevented the question,
  // and the caller cannot tell which.
  std::optional<LoginAnswer> answer;
  QMetaObject::invokeMethod(
      this,
      [&] {
        if (!closing_) answer = presenter_.PresentLogin(request);
      },
      Qt::BlockingQueuedConnection);
  return answer;
}

CommandDialogAnswer GuiPort::AskCommandDialog(const CommandDialog& dialog) {
  // Without a user, a command dialog that is only a message lets the command go on; every other
  // kind ends in Quit.
  const CommandDialogAnswer cautious = dialog.kind == CommandDialogKind::Message
                                           ? CommandDialogAnswer::Continue
                                           : CommandDialogAnswer::Quit;
  if (OnGuiThread()) return presenter_.PresentCommandDialog(dialog);
  if (closing_) return cautious;
  CommandDialogAnswer answer = cautious;
  QMetaObject::invokeMethod(
      this,
      [&] {
        if (!closing_) answer = presenter_.PresentCommandDialog(dialog);
      },
      Qt::BlockingQueuedConnection);
  return answer;
}

}  // namespace tl::app
