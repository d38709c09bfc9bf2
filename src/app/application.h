// The desktop program's application object: its start-up and shutdown
// sequences, the engine objects it owns (document, tree, scheduler, update
// workers) and the commands of the main window that reach them.
//
// Threads: everything here runs on the GUI thread. Workers reach it only
// through the tree message sink and the user interface port.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "model/doc.h"
#include "notify/notify_dispatcher.h"
#include "present/viewing.h"
#include "schedule/control_channel.h"
#include "schedule/control_requests.h"
#include "schedule/engine_session.h"
#include "schedule/monitor.h"
#include "schedule/scheduler.h"
#include "schedule/tree_message_queue.h"
#include "schedule/tree_model.h"
#include "schedule/tree_view.h"
#include "schedule/window_title.h"
#include "settings/app_values.h"
#include "settings/secrets.h"

class QTimer;

namespace tl::app {

class BrowserBridge;
class BrowserPane;
class PublishProgressBox;
class UploadStatusBox;
class DialogPresenter;
class GuiOnScreen;
class GuiPort;
class GuiTreeSink;
class MainWindow;
class MessagePresenter;
class SingleInstance;
class TreeItemModel;
class TreeWidget;

struct StartOptions {
  std::string settings_file;  // --settings; empty: the default location
  QString instance_name;      // the single-instance socket; empty: the default
  QString program_dir;        // where "tideLant.bmp" is looked for; empty: the executable's
  // How long the shutdown waits for updates to stop.
  std::chrono::milliseconds shutdown_wait = std::chrono::minutes(3);
  MessagePresenter* presenter = nullptr;  // null: the real dialogs
  // Shows the "Notification" dialog; empty: the real one.
  std::function<void(const QString& heading, const QStringList& lines, MainWindow* window)>
      notification_dialog;
  const Clock* clock = nullptr;  // null: the system clock
};

class DesktopApp final : public QObject {
  Q_OBJECT
 public:
  enum class Started { kRunning, kHandedOver, kEnded };

  explicit DesktopApp(StartOptions options);
  ~DesktopApp() override;

  // The start-up sequence. kHandedOver: another instance runs and was
  // brought forward; kEnded: start-up failed (exit_code says how).
  Started Start();
  int exit_code() const { return exit_code_; }

  // The shutdown sequence, for the close request and for Exit alike; a
  // second call while it runs does nothing. Emits ShutdownFinished at the end.
  void Shutdown();
  bool closing() const { return closing_; }
  bool shut_down() const { return shut_down_; }
  // Workers that did not stop within the wait are still running.
  bool workers_left() const;

  // Applies every tree message posted so far, then refreshes the window.
  void ProcessMessages();
  // The idle refresh: title (and tray tip), enabled and checked commands.
  void RefreshUi();
  void RefreshStatus();

  int SelectedId() const;
  void Select(int id);

  // Commands.
  void ViewChannel();
  void ShowStoredSelected();
  void ShowModeSelected(ViewMode mode, bool stored_fallback);
  void ViewNext();
  void UpdateCurrent();
  void UpdateAll();
  void StopAll();
  void StopCurrent();
  void ToggleAutoUpdate();
  void MarkSeenSelected();
  void MarkUnseenSelected();
  void ShowStatisticsSelected();
  void GettingStarted();
  void HelpContents();
  void OpenFile();
  void SaveAs();
  void SendChannelToBrowser();
  // Sets the view preference; when the pane shows a view of the selected
  // item, it shows the item again in the new mode.
  void SetViewMode(ViewMode mode);
  void ShowInBrowser(const PaneDisplay& display);
  void PopupMenu(int id, const QPoint& global_pos);
  void PublishGuide();
  void PublishAndUpload();
  void ViewChannelGuide();

  BrowserBridge& browser_bridge() { return *bridge_; }
  // Seams for the external browser and the notification program.
  std::function<void(const std::string& url)> send_to_external_browser;
  std::function<bool()> external_browser_running;
  std::function<void()> terminate_idle_notifier;

  const AppValues& app() const { return engine_->app(); }
  AppValues& app() { return engine_->app(); }
  ViewOptions& view_options() { return view_options_; }
  CWathDoc& doc() { return engine_->doc(); }
  TreeModel& tree() { return engine_->tree(); }
  UpdateScheduler& scheduler() { return engine_->monitor()->scheduler(); }
  Monitor& monitor() { return *engine_->monitor(); }
  MainWindow* window() const;
  BrowserPane* pane() const { return pane_; }
  TreeWidget* tree_widget() const { return tree_widget_; }
  GuiTreeSink& sink() { return *sink_; }
  UserInterfacePort& port();
  QTimer* scheduler_timer() const { return timer_; }
  NotificationDispatcher& notifications() { return *notifications_; }
  NotifierClient& notifier() { return *notifier_; }
  GuiOnScreen& onscreen() { return *onscreen_; }
  const WindowTitle& title() const { return title_; }

 signals:
  void ShutdownFinished();

 private:
  // The monitor's listeners and the stop requests from elsewhere.
  void ConnectEngine();
  void BuildWindow();
  void BindCommands();
  void BindPublishCommands();
  void Present(const TreeMessage& message);
  // Asks, item by item, whether the Administrative items that an import
  // brought (held now, not before) may run their command files.
  void AskToAllowCommandFiles(const std::vector<int>& held_before);
  ViewEnvironment Env();
  void WaitForWorkers();

  StartOptions options_;
  SystemClock system_clock_;
  const Clock* clock_;
  std::unique_ptr<DialogPresenter> dialogs_;
  std::unique_ptr<GuiPort> port_;
  // The document's port: the screen, except for what a command done for
  // another process says.
  std::unique_ptr<RedirectingUi> doc_port_;
  TreeMessageQueue queue_;
  std::unique_ptr<GuiTreeSink> sink_;
  // The key, the settings, the lock, the document and the monitor (the
  // model, the scheduler and the workers; they post straight into queue_,
  // whose wake-up the sink answers).
  std::unique_ptr<EngineSession> engine_;
  ViewOptions view_options_;
  BrowserBridge* bridge_ = nullptr;
  // What ShowInBrowser last had the pane show, and for which selection.
  PaneDisplay pane_display_;
  int pane_display_selection_ = CWathDoc::kNoItem;
  // The notification program's client and the two notification workers.
  std::unique_ptr<NotifierClient> notifier_;
  std::unique_ptr<GuiOnScreen> onscreen_;
  std::unique_ptr<NotificationDispatcher> notifications_;
  // Requests from the command line (stop, quit, update, view, marking).
  std::unique_ptr<ControlTarget> control_target_;
  ControlServer control_;
  WindowTitle title_{kAppTitle};

  SingleInstance* instance_ = nullptr;
  TreeItemModel* model_ = nullptr;
  TreeWidget* tree_widget_ = nullptr;
  BrowserPane* pane_ = nullptr;
  QPointer<MainWindow> window_;
  QTimer* timer_ = nullptr;
  QTimer* idle_timer_ = nullptr;
  QPointer<PublishProgressBox> publish_box_;
  QPointer<UploadStatusBox> upload_box_;

  bool closing_ = false;
  bool shut_down_ = false;
  int exit_code_ = 0;
  bool processing_ = false;
};

}  // namespace tl::app
