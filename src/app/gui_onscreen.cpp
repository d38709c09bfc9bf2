/*
 * Carries notification requests from a worker thread to the window, tray and desktop. The port's
 * methods wrap their window work in OnGui, which blocks the caller until the step has run or skips
 * it once closing_ is set. Steps check window_ themselves, since the QPointer turns null when the
 * window is destroyed. notice_id_ links the desktop notice to its later click and is touched only
 * on the GUI thread.
 */
#include "app/gui_onscreen.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QThread>

#include "app/main_window.h"
#include "app/notification_dialog.h"
#include "app/tree_icons.h"

namespace tl::app {

namespace {

constexpr char kNoticeService[] = "org.freedesktop.Notifications";
constexpr char kNoticePath[] = "/org/freedesktop/Notifications";

void RunNotificationDialog(const QString& heading, const QStringList& lines, MainWindow* window) {
  NotificationDialog dialog(heading, lines, window);
  dialog.exec();
}

}  // namespace

GuiOnScreen::GuiOnScreen(MainWindow* window, QString app_title, DialogRunner run_dialog)
    : window_(window),
      app_title_(std::move(app_title)),
      run_dialog_(run_dialog ? std::move(run_dialog) : RunNotificationDialog) {
  // The slot is matched by its signature text, so DesktopNoticeAction must keep the parameters
  // (uint, QString) of the D-Bus signal.
  QDBusConnection::sessionBus().connect(kNoticeService, kNoticePath, kNoticeService,
                                        QStringLiteral("ActionInvoked"), this,
                                        SLOT(DesktopNoticeAction(uint, QString)));
}

GuiOnScreen::~GuiOnScreen() = default;

void GuiOnScreen::OnGui(const std::function<void()>& step) {
  // A blocking queued call to the thread it is made from would deadlock, so a call already on the
  // GUI thread runs directly.
  if (QThread::currentThread() == thread()) {
    step();
    return;
  }
  if (closing_) return;
  QMetaObject::invokeMethod(
      this,
      [&] {
        // Tested again because closing may begin while the step waits in the queue. Capturing by
        // reference works because the caller stays blocked until this returns.
        if (!closing_) step();
      },
      Qt::BlockingQueuedConnection);
}

bool GuiOnScreen::MainWindowHidden() {
  // The answer stays true if the window is gone or closing skips the step.
  bool hidden = true;
  OnGui([&] {
    if (window_) hidden = window_->in_tray() || window_->isMinimized() || !window_->isVisible();
  });
  return hidden;
}

void GuiOnScreen::ShowTrayNotice(const std::string& tip) {
  OnGui([&] {
    if (!window_ || !window_->tray()) return;
    window_->tray()->setIcon(NotifyPendingIcon());
    window_->tray()->setToolTip(QString::fromStdString(tip));
  });
}

void GuiOnScreen::RestoreTray() {
  OnGui([&] {
    if (!window_ || !window_->tray()) return;
    window_->tray()->setIcon(ProgramIcon());
    window_->tray()->setToolTip(app_title_);
  });
}

void GuiOnScreen::SetNotificationOpen(bool open) {
  // Set outside OnGui, so the flag is right even when closing skips the alert.
  open_ = open;
  // The caption flashes until the window is active again.
  if (open)
    OnGui([&] {
      if (window_) QApplication::alert(window_, 0);
    });
}

void GuiOnScreen::ShowNotification(const std::string& heading,
                                   const std::vector<std::string>& lines) {
  QStringList shown;
  for (const auto& line : lines) shown << QString::fromStdString(line);
  const QString title = QString::fromStdString(heading);
  OnGui([&] {
    // Sent before the dialog, because run_dialog_ normally returns only when the user has closed
    // it.
    SendDesktopNotice(title, shown);
    if (window_ && window_->isVisible() && !window_->isMinimized()) {
      window_->raise();
      window_->activateWindow();
    }
    run_dialog_(title, shown, window_);
  });
}

void GuiOnScreen::SendDesktopNotice(const QString& heading, const QStringList& lines) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QStringList body;
  for (QString line : lines) body << line.replace(QLatin1Char('\t'), QStringLiteral("    "));
  QDBusMessage call = QDBusMessage::createMethodCall(kNoticeService, kNoticePath, kNoticeService,
                                                     QStringLiteral("Notify"));
  // Notify takes its arguments by position and D-Bus type, so order and integer types matter. An
  // id of 0 asks for a new notice, while a stored one replaces the earlier notice; -1 leaves the
  // expiry to the service.
  call << app_title_ << notice_id_ << QStringLiteral("tidelantern") << heading
       << body.join(QLatin1Char('\n'))
       << QStringList{QStringLiteral("default"), QStringLiteral("Show")} << QVariantMap{}
       << int{-1};
  // Asynchronous: a missing or slow notification service must not hold the
  // dialog back.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<uint> reply = *w;
    // A failed call keeps the previous id.
    if (reply.isValid()) notice_id_ = reply.value();
    w->deleteLater();
  });
}

void GuiOnScreen::DesktopNoticeAction(uint id, const QString& action) {
  // The signal also reports clicks on other programs' notices, so the id must match.
  if (id == notice_id_ && action == QLatin1String("default") && window_) window_->BringForward();
}

}  // namespace tl::app
