// The desktop's side of the on-screen notification worker: the
// "Notification" dialog over the main window, the tray icon that tells of
// new Channels while the window is hidden, the flashing caption, and a
// desktop notification (org.freedesktop.Notifications) whose default action
// brings the main window forward. Without a notification service only the
// desktop notification is missing.
//
// Threads: the OnScreenPort members are called on the worker's thread; each
// is handed to the GUI thread, and the worker waits. SetClosing and the
// constructor on the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <functional>

#include "notify/onscreen_port.h"

namespace tl::app {

class MainWindow;

class GuiOnScreen final : public QObject, public OnScreenPort {
  Q_OBJECT
 public:
  // Shows the dialog modally; tests replace it.
  using DialogRunner =
      std::function<void(const QString& heading, const QStringList& lines, MainWindow* window)>;

  GuiOnScreen(MainWindow* window, QString app_title, DialogRunner run_dialog = {});
  ~GuiOnScreen() override;

  bool MainWindowHidden() override;
  void ShowTrayNotice(const std::string& tip) override;
  void RestoreTray() override;
  void SetNotificationOpen(bool open) override;
  void ShowNotification(const std::string& heading, const std::vector<std::string>& lines) override;

  // Shutdown: the worker's calls return at once from now on.
  void SetClosing() { closing_ = true; }
  bool notification_open() const { return open_; }

 private slots:
  void DesktopNoticeAction(uint id, const QString& action);

 private:
  // Runs `step` on the GUI thread and waits for it.
  void OnGui(const std::function<void()>& step);
  void SendDesktopNotice(const QString& heading, const QStringList& lines);

  QPointer<MainWindow> window_;
  QString app_title_;
  DialogRunner run_dialog_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> open_{false};
  uint notice_id_ = 0;
};

}  // namespace tl::app
