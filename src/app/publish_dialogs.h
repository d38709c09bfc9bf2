// The Channel Guide's dialogs: the box shown while a guide is published,
// "Manually Upload to FTP Server", "FTP Server Configuration" and the
// upload's "File Upload Status".
//
// Threads: the GUI thread.
#pragma once

#include <QDialog>

#include "publish/ftp_upload.h"
#include "settings/settings.h"

class QCheckBox;
class QLineEdit;
class QProgressBar;

namespace tl::app {

// "Channel Guide is being published.", modeless, with a bar that moves one
// step per Subject.
class PublishProgressBox final : public QDialog {
  Q_OBJECT
 public:
  explicit PublishProgressBox(QWidget* parent = nullptr);
  void Advance(int step, int steps);
  QProgressBar* bar() const { return bar_; }

 private:
  QProgressBar* bar_;
};

// The four FTP values as the two FTP dialogs edit them.
class FtpFields final : public QWidget {
  Q_OBJECT
 public:
  explicit FtpFields(QWidget* parent = nullptr);
  void Load(const UploadRequest& values);
  UploadRequest Values() const;
  QLineEdit* password() const { return password_; }

 private:
  QLineEdit* server_;
  QLineEdit* user_;
  QLineEdit* password_;
  QLineEdit* directory_;
};

// "Manually Upload to FTP Server": "&Send" takes the values.
class ManualUploadDialog final : public QDialog {
  Q_OBJECT
 public:
  ManualUploadDialog(const UploadRequest& values, QWidget* parent = nullptr);
  UploadRequest Values() const { return fields_->Values(); }
  FtpFields* fields() const { return fields_; }

 private:
  FtpFields* fields_;
};

// "FTP Server Configuration", from the Setup sheet's Publish page.
class FtpConfigDialog final : public QDialog {
  Q_OBJECT
 public:
  FtpConfigDialog(const PublishSettings& settings, QWidget* parent = nullptr);
  // The edited values; a password left as shown keeps its stored form.
  void Store(PublishSettings& settings) const;
  FtpFields* fields() const { return fields_; }

 private:
  FtpFields* fields_;
  QCheckBox* save_login_;
  std::string shown_password_;
};

// "File Upload Status": "Uploading files to FTP server, please wait.", a bar
// of 0 to 80 in steps of 20, and "Cancel".
class UploadStatusBox final : public QDialog {
  Q_OBJECT
 public:
  explicit UploadStatusBox(std::function<void()> cancel, QWidget* parent = nullptr);
  void Advance();
  QProgressBar* bar() const { return bar_; }

 private:
  QProgressBar* bar_;
};

}  // namespace tl::app
