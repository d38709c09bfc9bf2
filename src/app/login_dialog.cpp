/*
 * Builds a modal form that shows which Channel wants a login and collects the user ID and
 * password. The constructor fills it from the request; Answer only reads the two fields and does
 * not tell OK from Cancel, so the caller has to look at the dialog's result first.
 */
#include "app/login_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include "app/dialog_widgets.h"

namespace tl::app {

LoginDialog::LoginDialog(const LoginRequest& request, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("User ID and Password Required"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(
      QStringLiteral("Please enter the User ID and Password required to access this Channel:")));

  channel_ = new QPlainTextEdit;
  channel_->setObjectName(QStringLiteral("channel"));
  channel_->setReadOnly(true);
  QString shown = QString::fromStdString(request.name);
  // The page that asked is shown only when it is not the Channel itself.
  if (!request.location.empty()) shown += '\n' + QString::fromStdString(request.location);
  channel_->setPlainText(shown);
  // Alignment belongs to each text block, so the name and the location line are centred one by
  // one. This has to follow setPlainText, which replaces the blocks.
  for (QTextBlock block = channel_->document()->begin(); block.isValid(); block = block.next()) {
    QTextCursor cursor(block);
    QTextBlockFormat format = block.blockFormat();
    format.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(format);
  }
  channel_->setFixedHeight(channel_->fontMetrics().lineSpacing() * 3 + 12);
  layout->addWidget(channel_);

  auto* form = new QFormLayout;
  // A known user ID is filled in and focus then goes to the password, which always starts empty.
  user_id_ = new QLineEdit(QString::fromStdString(request.user_id));
  user_id_->setObjectName(QStringLiteral("userId"));
  password_ = new QLineEdit;
  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("User ID:"), user_id_);
  form->addRow(QStringLiteral("Password:"), password_);
  layout->addLayout(form);

  auto* buttons = OkCancelButtons(this);
  layout->addWidget(buttons);
  (request.user_id.empty() ? user_id_ : password_)->setFocus();
}

LoginAnswer LoginDialog::Answer() const {
  return LoginAnswer{user_id_->text().toStdString(), password_->text().toStdString()};
}

}  // namespace tl::app
