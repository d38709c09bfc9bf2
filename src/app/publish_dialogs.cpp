/*
 * Builds the small windows around publishing and uploading a guide. One group of four FTP inputs
 * serves both FTP dialogs: values are loaded into it, edited, and read back as an upload request.
 * The manual dialog hands that request to its caller, while the configuration dialog writes it
 * into the settings when its caller asks for that after OK. The two progress boxes do no work
 * themselves; their owner moves the bars by calling them.
 */
#include "app/publish_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialog_widgets.h"

namespace tl::app {

namespace {

QLineEdit* NamedField(const char* name) {
  auto* field = new QLineEdit;
  field->setObjectName(QString::fromLatin1(name));
  field->setMinimumWidth(260);
  return field;
}

QString Trimmed(const std::string& text) { return Q(text).trimmed(); }

}  // namespace

PublishProgressBox::PublishProgressBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("publishProgress"));
  setWindowTitle(QStringLiteral("Tidelantern"));
  setModal(false);
  bar_ = new QProgressBar;
  bar_->setRange(0, 1);
  bar_->setValue(0);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Channel Guide is being published.")));
  layout->addWidget(bar_);
}

void PublishProgressBox::Advance(int step, int steps) {
  // The maximum is kept at 1 or more because a bar with the range 0 to 0 turns into a busy
  // indicator. The step is capped because a value outside the range is ignored: step 5 of 3 shows
  // as 3.
  bar_->setRange(0, std::max(1, steps));
  bar_->setValue(std::min(step, bar_->maximum()));
}

FtpFields::FtpFields(QWidget* parent) : QWidget(parent) {
  server_ = NamedField("remoteFtpServer");
  user_ = NamedField("ftpUserName");
  password_ = NamedField("ftpPassword");
  password_->setEchoMode(QLineEdit::Password);
  directory_ = NamedField("ftpDirectory");
  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  form->addRow(QStringLiteral("Remote FTP Server:"), server_);
  form->addRow(QStringLiteral("User Name:"), user_);
  form->addRow(QStringLiteral("Password:"), password_);
  form->addRow(QStringLiteral("Directory on FTP Server:"), directory_);
}

void FtpFields::Load(const UploadRequest& values) {
  server_->setText(Trimmed(values.server));
  user_->setText(Trimmed(values.user_name));
  password_->setText(Trimmed(values.password));
  directory_->setText(Trimmed(values.remote_directory));
}

UploadRequest FtpFields::Values() const {
  // The password is returned exactly as typed, spaces included, while the other three values are
  // trimmed.
  return {S(server_->text().trimmed()), S(user_->text().trimmed()), S(password_->text()),
          S(directory_->text().trimmed())};
}

ManualUploadDialog::ManualUploadDialog(const UploadRequest& values, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("manualUpload"));
  setWindowTitle(QStringLiteral("Manually Upload to FTP Server"));
  fields_ = new FtpFields;
  fields_->Load(values);
  auto* buttons = new QDialogButtonBox;
  auto* send = buttons->addButton(QStringLiteral("&Send"), QDialogButtonBox::AcceptRole);
  send->setObjectName(QStringLiteral("send"));
  // Enter in a field therefore sends.
  send->setDefault(true);
  buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fields_);
  layout->addWidget(buttons);
}

FtpConfigDialog::FtpConfigDialog(const PublishSettings& settings, QWidget* parent)
    : QDialog(parent), shown_password_(settings.password.clear) {
  setObjectName(QStringLiteral("ftpConfiguration"));
  setWindowTitle(QStringLiteral("FTP Server Configuration"));
  fields_ = new FtpFields;
  fields_->Load(UploadRequestFrom(settings));
  save_login_ = NamedCheckBox("Save Login", "saveLogin");
  save_login_->setChecked(settings.save_login);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fields_);
  layout->addWidget(save_login_);
  layout->addWidget(OkCancelButtons(this));
}

// Meant to be called after OK. Only the FTP values and the save flag are written; the other
// publish settings stay as they are.
void FtpConfigDialog::Store(PublishSettings& settings) const {
  const UploadRequest values = fields_->Values();
  settings.ftp_server = values.server;
  settings.user_name = values.user_name;
  // The field was filled with the trimmed password, so the comparison trims the remembered one
  // too. A stored " abc " is shown as "abc"; left alone it compares equal and the stored setting
  // survives, while "abd" replaces it with a fresh one whose second part is empty.
  if (values.password != Q(shown_password_).trimmed().toStdString())
    settings.password = PasswordSetting{values.password, std::string()};
  // An empty directory never reaches the settings; it becomes the default folder name.
  settings.uploading_directory =
      values.remote_directory.empty() ? "Ch_Guide" : values.remote_directory;
  settings.save_login = save_login_->isChecked();
}

UploadStatusBox::UploadStatusBox(std::function<void()> cancel, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("uploadStatus"));
  setWindowTitle(QStringLiteral("File Upload Status"));
  setModal(false);
  bar_ = new QProgressBar;
  bar_->setRange(0, 80);
  bar_->setValue(0);
  auto* button = new QPushButton(QStringLiteral("Cancel"));
  button->setObjectName(QStringLiteral("cancelUpload"));
  // A click only calls the given function. The box stays open until its owner deletes it.
  connect(button, &QPushButton::clicked, this, [cancel = std::move(cancel)] { cancel(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Uploading files to FTP server, please wait.")));
  layout->addWidget(bar_);
  layout->addWidget(button, 0, Qt::AlignRight);
}

// Four calls fill the bar: 20, 40, 60, 80. Further calls leave it at 80.
void UploadStatusBox::Advance() { bar_->setValue(std::min(bar_->value() + 20, 80)); }

}  // namespace tl::app
