// The "Notification" dialog: a heading (the application title followed by
// " Notification"), the list of notification lines and an OK button. Closing
// it any other way (the close box, Escape) counts as OK.
//
// Threads: the GUI thread.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;

namespace tl::app {

class NotificationDialog final : public QDialog {
  Q_OBJECT
 public:
  NotificationDialog(const QString& heading, const QStringList& lines, QWidget* parent = nullptr);
  QLabel* heading() const { return heading_; }
  QListWidget* list() const { return list_; }

  void reject() override { accept(); }

 private:
  QLabel* heading_;
  QListWidget* list_;
};

}  // namespace tl::app
