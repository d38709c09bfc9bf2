/*
 * Builds the Setup pages for e-mail, pager, proxy and publishing, and carries their values to and
 * from the settings. The e-mail and pager buttons act at once through the notifier client, which
 * may be absent; they are then disabled. Passwords are compared with the text loaded earlier, so
 * an untouched one keeps its stored form. The publish page holds its own copy of the FTP values
 * and the message, which its extra dialogs edit and which reach the settings only when the page is
 * stored.
 */
#include "app/setup_notify_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialog_widgets.h"
#include "app/publish_dialogs.h"
#include "notify/notifier_protocol.h"

namespace tl::app {

namespace {

QLineEdit* Field(const char* name) {
  auto* field = new QLineEdit;
  field->setObjectName(QString::fromLatin1(name));
  field->setMinimumWidth(240);
  return field;
}

QPushButton* Button(const char* text, const char* name, NotifierClient* notifier) {
  auto* button = new QPushButton(QString::fromUtf8(text));
  button->setObjectName(QString::fromLatin1(name));
  // This is the guard for a null notifier: the click handlers dereference the pointer without
  // testing it, so a button that uses the notifier must be made here and not be enabled without
  // one.
  button->setEnabled(notifier != nullptr);
  return button;
}

// "St&atus": the program's status in a message box, the button disabled
// while it is asked.
void ShowNotifierStatus(QPushButton* button, NotifierClient& notifier, UserInterfacePort& ui,
                        const char* heading) {
  button->setEnabled(false);
  const std::string status = notifier.SettledStatus();
  ui.Tell(std::string(heading) + "\r\n\r\n" + status);
  button->setEnabled(true);
  // Disabling a widget takes its focus away, so the button gets it back for keyboard users.
  button->setFocus();
}

QLineEdit* PasswordField(const char* name) {
  QLineEdit* field = Field(name);
  field->setEchoMode(QLineEdit::Password);
  return field;
}

// A new password replaces whatever was stored, opened or not.
void StorePassword(const QLineEdit* field, const std::string& loaded, PasswordSetting& stored) {
  // The text is compared untrimmed with what was loaded. With "abc" loaded, leaving the field
  // alone keeps `stored` whole, including its other part; typing "abd" or clearing the field
  // replaces both parts, the second with an empty string.
  const std::string typed = S(field->text());
  if (typed != loaded) stored = PasswordSetting{typed, std::string()};
}

QCheckBox* Box(const char* text, const char* name) {
  auto* box = new QCheckBox(QString::fromUtf8(text));
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

}  // namespace

// E-mail

SetupEmailPage::SetupEmailPage(NotifierClient* notifier, UserInterfacePort& ui, QWidget* parent)
    : SetupPage(parent) {
  user_name_ = Field("userName");
  mail_server_ = Field("mailServer");
  mail_to_ = Field("mailTo");
  smtp_login_ = Field("smtpLogin");
  smtp_password_ = PasswordField("smtpPassword");
  auto* form = new QFormLayout;
  form->addRow(BuddyLabel(QStringLiteral("&Your Name:"), user_name_), user_name_);
  form->addRow(BuddyLabel(QStringLiteral("Mail &Server:"), mail_server_), mail_server_);
  form->addRow(BuddyLabel(QStringLiteral("Mail &To:"), mail_to_), mail_to_);
  auto* login = new QGroupBox(QStringLiteral("Server Login (only when the server asks for one)"));
  auto* login_form = new QFormLayout(login);
  login_form->addRow(BuddyLabel(QStringLiteral("&Login:"), smtp_login_), smtp_login_);
  login_form->addRow(BuddyLabel(QStringLiteral("Pass&word:"), smtp_password_), smtp_password_);
  auto* status = Button("St&atus", "emailStatus", notifier);
  // The handler keeps the notifier pointer and a reference to the `ui` object, so both must
  // outlive the page.
  connect(status, &QPushButton::clicked, this, [status, notifier, &ui] {
    ShowNotifierStatus(status, *notifier, ui, "E-Mail/Pager Notification Status");
  });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(status);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(login);
  layout->addLayout(buttons);
  layout->addStretch();
}

void SetupEmailPage::Load(const Settings& s) {
  user_name_->setText(Q(s.email.user_name));
  mail_server_->setText(Q(s.email.mail_server));
  mail_to_->setText(Q(s.email.mail_to));
  smtp_login_->setText(Q(s.email.smtp_login));
  smtp_password_->setText(Q(s.email.smtp_password.clear));
  // Must be set along with the field text, since storing decides by this value whether the
  // password was edited.
  loaded_password_ = s.email.smtp_password.clear;
}

void SetupEmailPage::Store(Settings& s) const {
  s.email.user_name = S(user_name_->text());
  s.email.mail_server = S(mail_server_->text());
  s.email.mail_to = S(mail_to_->text());
  s.email.smtp_login = S(smtp_login_->text());
  // `s` has to come in with the current password setting, because an unedited password is not
  // written at all.
  StorePassword(smtp_password_, loaded_password_, s.email.smtp_password);
}

std::optional<PageNotice> SetupEmailPage::Check(const Settings& edited, const Settings&,
                                                const AppValues&) const {
  auto notice = CheckEmailPage(edited.email);
  if (notice) {
    // The first blank field in form order gets the focus: with the name filled in and both server
    // and recipient blank, it is the server. If none is blank, the focus stays where it was.
    for (QLineEdit* field : {user_name_, mail_server_, mail_to_}) {
      if (field->text().trimmed().isEmpty()) {
        field->setFocus();
        break;
      }
    }
  }
  return notice;
}

// Pager

SetupPagerPage::SetupPagerPage(QStringList script_dirs, NotifierClient* notifier,
                               UserInterfacePort& ui, const std::string& app_title, QWidget* parent)
    : SetupPage(parent),
      script_dirs_(std::move(script_dirs)),
      notifier_(notifier),
      ui_(ui),
      app_title_(app_title) {
  phone_ = Field("phone");
  pager_id_ = Field("pagerId");
  password_ = PasswordField("pagerPassword");
  script_ = new QComboBox;
  script_->setObjectName(QStringLiteral("script"));
  // Fills the list before any settings are loaded. With nothing to look for, the first script is
  // selected.
  FillScripts(QString());
  auto* form = new QFormLayout;
  form->addRow(BuddyLabel(QStringLiteral("&Phone:"), phone_), phone_);
  form->addRow(BuddyLabel(QStringLiteral("Pager &ID:"), pager_id_), pager_id_);
  form->addRow(BuddyLabel(QStringLiteral("Pass&word:"), password_), password_);
  form->addRow(BuddyLabel(QStringLiteral("&Script:"), script_), script_);

  auto* edit = Button("&Edit Script", "editScript", notifier);
  auto* add = Button("&New Script", "newScript", notifier);
  auto* serial = Button("&Serial Port", "serialPort", notifier);
  auto* test = Button("&Test", "testScript", notifier);
  auto* status = Button("St&atus", "pagerStatus", notifier);
  connect(edit, &QPushButton::clicked, this,
          [this] { notifier_->EditScript(SelectedScriptName()); });
  // An empty name asks for a new script. The folders are read again after the call returns, and
  // the current choice is passed back in so that it stays selected if it is still there.
  connect(add, &QPushButton::clicked, this, [this] {
    notifier_->EditScript("");
    FillScripts(script_->currentText());
  });
  connect(serial, &QPushButton::clicked, this, [this, serial] {
    // The port is configured first, so the status shown afterwards is asked for with the new
    // configuration requested.
    notifier_->ConfigureSerialPort(kNotifyBook, kNotifyUser);
    ShowNotifierStatus(serial, *notifier_, ui_, "E-mail/Pager Notification Status");
  });
  connect(test, &QPushButton::clicked, this, [this] {
    // The test uses the text in the fields, saved or not. The entry is added first, under the same
    // book and user names that the test call then refers to. The settings are not touched.
    notifier_->AddUserToBook(kNotifyBook, kNotifyUser, S(phone_->text()), S(pager_id_->text()),
                             S(password_->text()), SelectedScriptName());
    notifier_->TestScript(kNotifyBook, kNotifyUser, app_title_ + ": Test Message");
  });
  connect(status, &QPushButton::clicked, this, [this, status] {
    ShowNotifierStatus(status, *notifier_, ui_, "E-mail/Pager Notification Status");
  });
  auto* buttons = new QGridLayout;
  buttons->addWidget(edit, 0, 0);
  buttons->addWidget(add, 0, 1);
  buttons->addWidget(serial, 0, 2);
  buttons->addWidget(test, 1, 0);
  buttons->addWidget(status, 1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->addStretch();
}

// Reads the folders anew on each call, so scripts added or removed since then show up. `selected`
// is a full file name with its extension.
void SetupPagerPage::FillScripts(const QString& selected) {
  QStringList names;
  for (const QString& dir : script_dirs_)
    if (!dir.isEmpty()) names += QDir(dir).entryList({QStringLiteral("*.pag")}, QDir::Files);
  // The same file name in two folders appears once. Sorting comes after merging, so the order does
  // not depend on which folder a script came from.
  names.removeDuplicates();
  names.sort();
  script_->clear();
  script_->addItems(names);
  // The saved script, or the first one when it is not in the list.
  const int found = script_->findText(selected);
  // With "a.pag" and "b.pag" listed, "b.pag" selects index 1 and an unknown name index 0. An empty
  // list gives -1, which means no selection.
  script_->setCurrentIndex(found >= 0 ? found : (names.isEmpty() ? -1 : 0));
}

// The notifier calls take the name without its extension, whereas the settings keep the full file
// name.
std::string SetupPagerPage::SelectedScriptName() const {
  const QString name = script_->currentText();
  // Only the last extension is cut: "night.v2.pag" gives "night.v2". A name without a dot is
  // returned whole, and an empty selection gives an empty name.
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  return S(dot >= 0 ? name.left(dot) : name);
}

void SetupPagerPage::Load(const Settings& s) {
  phone_->setText(Q(s.pager.phone));
  pager_id_->setText(Q(s.pager.pager_id));
  password_->setText(Q(s.pager.password.clear));
  loaded_password_ = s.pager.password.clear;
  // Goes through the list filling so that the folders are read again and the saved script is
  // matched against what exists now.
  FillScripts(Q(s.pager.script));
}

void SetupPagerPage::Store(Settings& s) const {
  s.pager.phone = S(phone_->text());
  s.pager.pager_id = S(pager_id_->text());
  StorePassword(password_, loaded_password_, s.pager.password);
  // Stored with its extension, because the next load looks for exactly this text in the list.
  s.pager.script = S(script_->currentText());
}

// Proxy

SetupProxyPage::SetupProxyPage(QWidget* parent) : SetupPage(parent) {
  server_ = Field("proxyServer");
  port_ = Field("proxyPort");
  auto* form = new QFormLayout;
  form->addRow(BuddyLabel(QStringLiteral("Proxy &Server:"), server_), server_);
  form->addRow(BuddyLabel(QStringLiteral("Proxy &Port:"), port_), port_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addStretch();
}

void SetupProxyPage::Load(const Settings& s) {
  server_->setText(Q(s.proxy.proxy_server));
  // The port is handled as text in both directions; nothing on the way converts it to a number or
  // limits its range.
  port_->setText(Q(s.proxy.proxy_port));
}

void SetupProxyPage::Store(Settings& s) const {
  s.proxy.proxy_server = S(server_->text());
  s.proxy.proxy_port = S(port_->text());
}

// Publish

SetupPublishPage::SetupPublishPage(SetupFileDialogs dialogs, QWidget* parent)
    : SetupPage(parent), dialogs_(std::move(dialogs)) {
  to_directory_ = Box("&Publish Folder:", "checkForLocal");
  directory_ = Field("publishDirectory");
  browse_ = new QPushButton(QStringLiteral("Browse..."));
  browse_->setObjectName(QStringLiteral("browsePublish"));
  to_ftp_ = Box("&FTP Server:", "checkForFtpServer");
  ftp_server_ = Field("ftpServer");
  // Read-only because the name is just one of several FTP values edited together: it shows what
  // `ftp_` holds and changes through Configure.
  ftp_server_->setReadOnly(true);
  configure_ = new QPushButton(QStringLiteral("&Configure"));
  configure_->setObjectName(QStringLiteral("configureFtp"));
  automatic_ = Box("&Automatically Publish Channel Guide When Channel Updates Are Found",
                   "enableAutomaticPublisher");
  only_updates_ = Box("Publish &Only Channels With Updates", "publishOnlyUpdates");
  localized_images_ = Box("Publish Channel Guide With &Localized Images", "downloadImage");
  notify_on_screen_ = Box("O&n-screen", "notifyOnScreen");
  notify_email_ = Box("&E-mail", "notifyEmail");
  notify_pager_ = Box("Alphanumeric &Pager", "notifyPager");
  message_button_ = new QPushButton(QStringLiteral("Notification Message"));
  message_button_->setObjectName(QStringLiteral("publishMessageButton"));

  auto* targets = new QGroupBox(QStringLiteral("Publish To"));
  auto* targets_layout = new QGridLayout(targets);
  targets_layout->addWidget(to_directory_, 0, 0);
  targets_layout->addWidget(directory_, 0, 1);
  targets_layout->addWidget(browse_, 0, 2);
  targets_layout->addWidget(to_ftp_, 1, 0);
  targets_layout->addWidget(ftp_server_, 1, 1);
  targets_layout->addWidget(configure_, 1, 2);

  auto* notify = new QGroupBox(QStringLiteral("Notification When Published"));
  auto* notify_layout = new QGridLayout(notify);
  notify_layout->addWidget(notify_on_screen_, 0, 0);
  notify_layout->addWidget(notify_email_, 1, 0);
  notify_layout->addWidget(notify_pager_, 2, 0);
  notify_layout->addWidget(message_button_, 0, 1, Qt::AlignRight | Qt::AlignTop);
  notify_layout->setColumnStretch(0, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(targets);
  layout->addWidget(automatic_);
  layout->addWidget(only_updates_);
  layout->addWidget(localized_images_);
  layout->addWidget(notify);
  layout->addStretch();

  // `toggled` also fires when code changes the box, but only on a real change of state.
  connect(to_directory_, &QCheckBox::toggled, this, &SetupPublishPage::UpdateEnabling);
  connect(configure_, &QPushButton::clicked, this, &SetupPublishPage::Configure);
  connect(message_button_, &QPushButton::clicked, this, &SetupPublishPage::EditMessage);
  connect(browse_, &QPushButton::clicked, this, [this] {
    const QString start =
        directory_->text().trimmed().isEmpty() ? QDir::homePath() : directory_->text().trimmed();
    const QString chosen = dialogs_.directory(this, QStringLiteral("Publish Directory"), start);
    // A cancelled dialog returns an empty string and the folder stays. A chosen one gets its
    // trailing slash.
    if (!chosen.isEmpty()) directory_->setText(AsDirectoryValue(chosen));
  });
}

void SetupPublishPage::Configure() {
  // The dialog starts from the page's copy, so opening it a second time shows the changes accepted
  // the first time even though the settings have not been written yet.
  FtpConfigDialog dialog(ftp_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  dialog.Store(ftp_);
  // Refreshes the read-only field, which does not follow `ftp_` by itself.
  ftp_server_->setText(Q(ftp_.ftp_server).trimmed());
}

void SetupPublishPage::EditMessage() {
  // The dialog lives on the stack, and the editor becomes its child through the layout, so both
  // are gone on return. The text must therefore be read before the function ends.
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("publishMessageDialog"));
  dialog.setWindowTitle(QStringLiteral("Channel Guide Notification Message"));
  auto* editor = new QPlainTextEdit;
  editor->setObjectName(QStringLiteral("publishMessage"));
  // Tab moves on to the buttons instead of being typed into the message.
  editor->setTabChangesFocus(true);
  editor->setPlainText(ToEditorLines(message_));
  // High enough for about six lines in the current font, plus a little room for the frame.
  editor->setMinimumSize(360, editor->fontMetrics().lineSpacing() * 6 + 12);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(editor);
  layout->addWidget(OkCancelButtons(&dialog));
  // Cancel leaves the message as it was. An accepted one stays in the page until the page is
  // stored.
  if (dialog.exec() == QDialog::Accepted) message_ = FromEditorLines(editor->toPlainText());
}

// Follows the folder box only; the FTP box has no influence on which controls are enabled.
void SetupPublishPage::UpdateEnabling() {
  directory_->setEnabled(to_directory_->isChecked());
  browse_->setEnabled(to_directory_->isChecked());
}

void SetupPublishPage::Load(const Settings& s) {
  const PublishSettings& p = s.publish;
  // Copies the whole group, although only its FTP members are used later. Loading again thus
  // discards FTP edits that were not stored.
  ftp_ = p;
  to_directory_->setChecked(p.check_for_local);
  directory_->setText(Q(p.publish_directory));
  to_ftp_->setChecked(p.check_for_ftp_server);
  ftp_server_->setText(Q(p.ftp_server).trimmed());
  automatic_->setChecked(p.enable_automatic_publisher);
  only_updates_->setChecked(p.publish_only_updates);
  localized_images_->setChecked(p.download_image);
  notify_on_screen_->setChecked(p.notify_on_screen);
  notify_email_->setChecked(p.notify_email);
  notify_pager_->setChecked(p.notify_pager);
  message_ = p.publish_message;
  // Needed in addition to the signal: a new check box starts unchecked, so loading `false` changes
  // nothing, `toggled` does not fire, and the folder field would stay enabled.
  UpdateEnabling();
}

void SetupPublishPage::Store(Settings& s) const {
  PublishSettings& p = s.publish;
  // "MarkPublishedWebPages" has no visible control; it keeps its value.
  p.check_for_local = to_directory_->isChecked();
  p.publish_directory = S(directory_->text());
  p.check_for_ftp_server = to_ftp_->isChecked();
  p.enable_automatic_publisher = automatic_->isChecked();
  p.publish_only_updates = only_updates_->isChecked();
  p.download_image = localized_images_->isChecked();
  p.notify_on_screen = notify_on_screen_->isChecked();
  p.notify_email = notify_email_->isChecked();
  p.notify_pager = notify_pager_->isChecked();
  p.publish_message = message_;
  // The five FTP members are copied one by one. Assigning all of `ftp_` would put the values from
  // the last load back over what the controls above have just written.
  p.ftp_server = ftp_.ftp_server;
  p.user_name = ftp_.user_name;
  p.password = ftp_.password;
  p.uploading_directory = ftp_.uploading_directory;
  p.save_login = ftp_.save_login;
}

std::optional<PageNotice> SetupPublishPage::Check(const Settings& edited, const Settings&,
                                                  const AppValues& app) const {
  // The rule also gets the application's publish directory to judge the folder by. Whatever notice
  // comes back, the focus goes to the folder field.
  auto notice = CheckPublishPage(edited.publish, app.publish_dir);
  if (notice) directory_->setFocus();
  return notice;
}

}  // namespace tl::app
