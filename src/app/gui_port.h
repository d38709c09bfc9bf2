// The desktop's user interface port. Workers call it from their own threads;
// the call is handed to the GUI thread, which shows the message box or the
// login dialog or a command-file dialog modally, and the worker waits for the answer. The windows
// themselves are made by a MessagePresenter, which tests replace.
//
// Threads: ShowMessage, AskLogin and AskCommandDialog from any thread. SetClosing from the GUI
// thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>

#include "base/ui_port.h"

namespace tl::app {

// Makes the modal windows; always called on the GUI thread.
class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  virtual MessageAnswer Present(const QString& text, const QString& caption, MessageIcon icon,
                                MessageButtons buttons) = 0;
  virtual std::optional<LoginAnswer> PresentLogin(const LoginRequest& request) = 0;
  virtual CommandDialogAnswer PresentCommandDialog(const CommandDialog& dialog) = 0;
};

// The real windows: QMessageBox and the login dialog, over `parent`.
class DialogPresenter final : public MessagePresenter {
 public:
  void SetParent(QWidget* parent) { parent_ = parent; }
  MessageAnswer Present(const QString& text, const QString& caption, MessageIcon icon,
                        MessageButtons buttons) override;
  std::optional<LoginAnswer> PresentLogin(const LoginRequest& request) override;
  CommandDialogAnswer PresentCommandDialog(const CommandDialog& dialog) override;

 private:
  QPointer<QWidget> parent_;
};

class GuiPort final : public QObject, public UserInterfacePort {
  Q_OBJECT
 public:
  // `presenter` outlives the port. The port belongs to the GUI thread.
  GuiPort(MessagePresenter& presenter, QString app_title);

  MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                            MessageButtons buttons) override;
  std::optional<LoginAnswer> AskLogin(const LoginRequest& request) override;
  CommandDialogAnswer AskCommandDialog(const CommandDialog& dialog) override;

  // Once the program shuts down, nobody is there to answer a worker: its
  // questions get the cautious answer at once (OK, No, Cancel, Quit) instead of
  // waiting for a GUI thread that is waiting for the worker.
  void SetClosing() { closing_ = true; }

 private:
  bool OnGuiThread() const;

  MessagePresenter& presenter_;
  QString app_title_;
  std::atomic<bool> closing_{false};
};

// Message texts are written with CR LF line breaks; Qt wants LF.
QString DisplayText(const std::string& text);

}  // namespace tl::app
