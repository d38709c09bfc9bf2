// "User ID and Password Required": asked for by an update worker when a
// Channel answers that it needs a login.
//
// Threads: the GUI thread (the port hands the worker's request over).
#pragma once

#include <QDialog>

#include "base/ui_port.h"

class QLineEdit;
class QPlainTextEdit;

namespace tl::app {

class LoginDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit LoginDialog(const LoginRequest& request, QWidget* parent = nullptr);
  LoginAnswer Answer() const;

  QLineEdit* user_id_field() const { return user_id_; }
  QLineEdit* password_field() const { return password_; }
  QPlainTextEdit* channel_field() const { return channel_; }

 private:
  QPlainTextEdit* channel_;
  QLineEdit* user_id_;
  QLineEdit* password_;
};

}  // namespace tl::app
