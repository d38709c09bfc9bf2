// The Setup pages "E-mail", "Pager", "Proxy" and "Publish". The E-mail and
// Pager pages' buttons drive the notification program through its client;
// without one they are disabled. The FTP configuration belongs to the
// publisher and is added by it.
#pragma once

#include "app/setup_page.h"
#include "base/ui_port.h"
#include "notify/notifier_client.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tl::app {

class SetupEmailPage final : public SetupPage {
  Q_OBJECT
 public:
  SetupEmailPage(NotifierClient* notifier, UserInterfacePort& ui, QWidget* parent = nullptr);
  QString Title() const override { return QStringLiteral("E-mail"); }
  void Load(const Settings& settings) override;
  void Store(Settings& settings) const override;
  std::optional<PageNotice> Check(const Settings& edited, const Settings& opened,
                                  const AppValues& app) const override;

 private:
  QLineEdit* user_name_;
  QLineEdit* mail_server_;
  QLineEdit* mail_to_;
  QLineEdit* smtp_login_;
  QLineEdit* smtp_password_;
  std::string loaded_password_;
};

// The pager password is masked. A stored password that could not be opened
// shows as empty; left empty, it is written back as it was stored.
class SetupPagerPage final : public SetupPage {
  Q_OBJECT
 public:
  // The "Script:" list offers the "*.pag" files of `script_dirs`, sorted.
  SetupPagerPage(QStringList script_dirs, NotifierClient* notifier, UserInterfacePort& ui,
                 const std::string& app_title, QWidget* parent = nullptr);
  QString Title() const override { return QStringLiteral("Pager"); }
  void Load(const Settings& settings) override;
  void Store(Settings& settings) const override;
  QLineEdit* password_field() const { return password_; }
  QComboBox* script_field() const { return script_; }

 private:
  void FillScripts(const QString& selected);
  // The selected script without its extension, as the program takes it.
  std::string SelectedScriptName() const;

  QStringList script_dirs_;
  NotifierClient* notifier_;
  UserInterfacePort& ui_;
  std::string app_title_;
  QLineEdit* phone_;
  QLineEdit* pager_id_;
  QLineEdit* password_;
  QComboBox* script_;
  std::string loaded_password_;
};

class SetupProxyPage final : public SetupPage {
  Q_OBJECT
 public:
  explicit SetupProxyPage(QWidget* parent = nullptr);
  QString Title() const override { return QStringLiteral("Proxy"); }
  void Load(const Settings& settings) override;
  void Store(Settings& settings) const override;

 private:
  QLineEdit* server_;
  QLineEdit* port_;
};

class SetupPublishPage final : public SetupPage {
  Q_OBJECT
 public:
  explicit SetupPublishPage(SetupFileDialogs dialogs, QWidget* parent = nullptr);
  QString Title() const override { return QStringLiteral("Publish"); }
  void Load(const Settings& settings) override;
  void Store(Settings& settings) const override;
  std::optional<PageNotice> Check(const Settings& edited, const Settings& opened,
                                  const AppValues& app) const override;
  QLineEdit* directory_field() const { return directory_; }

 private:
  void UpdateEnabling();
  void Configure();
  void EditMessage();

  // The FTP values, edited in the "FTP Server Configuration" dialog.
  PublishSettings ftp_;
  QPushButton* configure_;
  SetupFileDialogs dialogs_;
  QCheckBox* to_directory_;
  QLineEdit* directory_;
  QPushButton* browse_;
  QCheckBox* to_ftp_;
  QLineEdit* ftp_server_;
  QCheckBox* automatic_;
  QCheckBox* only_updates_;
  QCheckBox* localized_images_;
  QCheckBox* notify_on_screen_;
  QCheckBox* notify_email_;
  QCheckBox* notify_pager_;
  QPushButton* message_button_;
  // "PublishMessage", edited in the "Channel Guide Notification Message"
  // dialog.
  std::string message_;
};

}  // namespace tl::app
