/*
 * Runs the desktop program from start to end: it joins an engine session to the window, the tree,
 * the browser pane, the notifications and the requests from the command line. Start builds the
 * window in a hook that the engine calls before it loads the profile, then sets two timers going.
 * Engine messages pass through ProcessMessages to Present, which calls the viewing methods; these
 * may call ProcessMessages again, so a flag guards it. Shutdown sets closing_, silences questions,
 * waits for the workers and saves; the destructor repeats the needed steps for a program that
 * never went through Shutdown.
 */
#include "app/application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <thread>

#include "app/browser_bridge.h"
#include "app/browser_pane.h"
#include "app/gui_onscreen.h"
#include "app/gui_port.h"
#include "app/main_window.h"
#include "app/shutdown_box.h"
#include "app/single_instance.h"
#include "app/splash.h"
#include "app/tree_item_model.h"
#include "app/tree_sink.h"
#include "app/tree_widget.h"
#include "model/export_import.h"
#include "schedule/notify_seams.h"
#include "schedule/status_text.h"
#include "settings/locations.h"
#include "settings/settings_file.h"

namespace tl::app {

namespace {
// In milliseconds: the scheduler is stepped once a minute, the title and commands are refreshed
// once a second.
constexpr int kSchedulerPeriodMs = 60000;
constexpr int kIdleRefreshMs = 1000;
constexpr int kShutdownPollMs = 100;
constexpr int kFollowWindowMs = 300;

QString ToQt(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

// Makes only what needs no window. The document's port wraps the GUI port and the session takes
// the port, the sink, the queue and the clock, so the order of these lines matters. A clock in the
// options replaces the system's.
DesktopApp::DesktopApp(StartOptions options)
    : options_(std::move(options)), clock_(options_.clock ? options_.clock : &system_clock_) {
  dialogs_ = std::make_unique<DialogPresenter>();
  port_ = std::make_unique<GuiPort>(options_.presenter ? *options_.presenter : *dialogs_,
                                    QString::fromUtf8(kAppTitle));
  doc_port_ = std::make_unique<RedirectingUi>(*port_);
  sink_ = std::make_unique<GuiTreeSink>(queue_);
  engine_ = std::make_unique<EngineSession>(*doc_port_, *sink_, queue_, *clock_);
  // Should the signal come from a worker's thread, Qt's automatic connection queues the call, and
  // ProcessMessages runs in the thread this object lives in.
  connect(sink_.get(), &GuiTreeSink::MessagesWaiting, this, &DesktopApp::ProcessMessages);
}

DesktopApp::~DesktopApp() {
  // Nobody may wait for the GUI thread any more, and nothing is shown.
  closing_ = true;
  control_.Stop();  // it reaches the monitor, which goes below
  port_->SetClosing();
  if (onscreen_) onscreen_->SetClosing();
  // The timers, like the window and the notifications, are missing when Start handed over to a
  // running instance or failed, so each is tested first.
  if (timer_) timer_->stop();
  // A notification worker may be waiting for the GUI thread too.
  for (int turn = 0; turn < 600 && notifications_ && notifications_->running(); ++turn) {
    // Up to 600 turns of 100 ms, so about a minute at most. Input is left out so that the user
    // cannot start anything new meanwhile.
    QEventLoop wait;
    QTimer::singleShot(kShutdownPollMs, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
  }
  // The dispatcher holds a reference to onscreen_, which was given the window, so it goes before
  // the window does.
  notifications_.reset();
  delete window_.data();
  delete model_;  // it observes the monitor's tree model
  model_ = nullptr;
  // The workers must end before the document goes. The program itself ends
  // without waiting when the shutdown's wait ran out (see main).
  if (engine_->monitor() && !shut_down_) scheduler().StopForShutdown();
  // A worker may be waiting for the GUI thread to answer it (the port
  // answers at once now, but one may have asked just before): keep the
  // event loop turning while they end, for a while.
  for (int turn = 0; turn < 600 && workers_left(); ++turn) {
    QEventLoop wait;
    QTimer::singleShot(kShutdownPollMs, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    // Pending messages are still taken in, but Present drops those that reach it because closing_
    // is set.
    engine_->monitor()->view().ProcessPending();
  }
  engine_.reset();
}

UserInterfacePort& DesktopApp::port() { return *port_; }
MainWindow* DesktopApp::window() const { return window_.data(); }

// Counts the administrative fetch as well as the update workers, since either may still be using
// the document. Before the engine has a monitor there is nothing to wait for.
bool DesktopApp::workers_left() const {
  return engine_->monitor() && (engine_->monitor()->scheduler().running_workers() > 0 ||
                                engine_->monitor()->scheduler().admin_fetch_running());
}

// Three outcomes: kHandedOver when another instance was brought forward, kEnded with exit code 1
// when the engine could not start, and kRunning with window and timers in place.
DesktopApp::Started DesktopApp::Start() {
  // Set before the engine starts, as the hook below already uses the title for the window and the
  // notifications.
  app().app_title = kAppTitle;

  // One instance per user; a second start touches no file.
  instance_ = new SingleInstance(options_.instance_name, this);
  if (instance_->ActivateRunningInstance()) return Started::kHandedOver;
  instance_->Listen();  // without it there is only the working directory's lock

  EngineStart start;
  start.settings_file = options_.settings_file;
  std::unique_ptr<Splash> splash;
  // The order inside follows the needs: the commands use bridge_ and notifier_, so both precede
  // BuildWindow; onscreen_ needs the window; the dispatcher needs notifier_ and onscreen_. The
  // splash is captured by reference and finished at the end of Start.
  start.before_profile = [this, &splash] {
    view_options_ = ViewOptionsFrom(app().settings.presentation);
    ConnectEngine();
    bridge_ = new BrowserBridge(app(), *port_, this);
    // Functions that were set before Start are kept; only without them does the bridge do the
    // sending and the asking.
    if (!send_to_external_browser) {
      send_to_external_browser = [this](const std::string& url) { bridge_->Show(url); };
      external_browser_running = [this] { return bridge_->IsRunning(); };
    }
    splash = Splash::Show(options_.program_dir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                         : options_.program_dir);
    // The Setup pages' buttons need the notification program's client.
    notifier_ = std::make_unique<NotifierClient>(
        DefaultNotifierProgram(app().ini_path, app().installation_dir, app().cache_dir));
    BuildWindow();
    onscreen_ =
        std::make_unique<GuiOnScreen>(window_, ToQt(app().app_title), options_.notification_dialog);
    notifications_ = std::make_unique<NotificationDispatcher>(
        doc(), *notifier_, *onscreen_, [this] { return NotifySettingsFrom(app()); });
    AttachNotifications(*engine_->monitor(), *notifications_);
    if (!terminate_idle_notifier) terminate_idle_notifier = [this] { TerminateIfIdle(*notifier_); };
    connect(instance_, &SingleInstance::ActivationRequested, this, [this] {
      if (window_) window_->BringForward();
    });
  };
  start.after_initial_profiles = [this](const std::vector<int>& held_before) {
    AskToAllowCommandFiles(held_before);
  };
  std::string error;
  // An empty error text means failure without a message box; the program ends with code 1 either
  // way.
  if (!engine_->Start(start, &error)) {
    if (!error.empty()) port_->Tell(error, MessageIcon::Stop);
    exit_code_ = 1;
    return Started::kEnded;
  }
  ProcessMessages();
  // A profile without a selected entry would leave the commands nothing to act on, so the first
  // entry at the top of the tree is taken. An empty document stays without a selection.
  if (!tree().selected()) {
    const auto subjects = doc().tree_order().Children(TreeOrder::kRoot);
    if (!subjects.empty()) Select(subjects.front());
  }

  timer_ = new QTimer(this);
  timer_->setInterval(kSchedulerPeriodMs);
  connect(timer_, &QTimer::timeout, this, [this] {
    if (closing_) return;
    scheduler().PeriodicStep();
    ProcessMessages();
  });
  timer_->start();

  idle_timer_ = new QTimer(this);
  idle_timer_->setInterval(kIdleRefreshMs);
  // Workers change the scheduler's state on their own, without a message each time; this regular
  // refresh brings the title and the commands up to date.
  connect(idle_timer_, &QTimer::timeout, this, &DesktopApp::RefreshUi);
  idle_timer_->start();

  // With the external browser the internal pane is given a blank page and the opening page goes
  // outside.
  if (app().use_external_browser) {
    pane_->Display(ToQt(app().help_dir + "blank.htm"));
    if (send_to_external_browser) send_to_external_browser(app().help_dir + "getting_started.htm");
  } else {
    pane_->ShowGettingStarted();
  }

  window_->PlaceAndShow(app().window_state);
  if (splash) splash->Finish();
  window_->raise();
  window_->activateWindow();
  RefreshStatus();
  RefreshUi();
  return Started::kRunning;
}

void DesktopApp::ConnectEngine() {
  Monitor& monitor = *engine_->monitor();
  monitor.SetFinishedListener([this](const FinishedUpdate&) { RefreshStatus(); });
  monitor.view().SetPresenter([this](const TreeMessage& message) { Present(message); });
  std::string control_error;
  control_target_ = std::make_unique<ControlTarget>(
      ControlTarget{monitor, *doc_port_, app().working_dir, [this](const PaneDisplay& shown) {
                      if (!window_ || closing_) return;  // not built yet, or going
                      ShowInBrowser(shown);
                      RefreshStatus();
                    }});
  // A failure is only reported on the error output: the program is fully usable without requests
  // from the command line.
  if (!control_.Start(
          app().cache_dir,
          [this](const std::string& request, const ControlServer::Send& send,
                 std::stop_token stop) {
            AnswerControlRequest(*control_target_, request, send, stop);
          },
          &control_error))
    std::fprintf(stderr, "Requests from the command line cannot reach this program: %s\n",
                 control_error.c_str());
}

// Builds from the inside out: the model, the tree and the pane first, then the window that takes
// them. BindCommands needs all of these, and BuildMenus comes after it.
void DesktopApp::BuildWindow() {
  model_ = new TreeItemModel(doc(), tree(), this);
  tree_widget_ = new TreeWidget(model_);
  QStringList own_dirs{ToQt(app().working_dir), ToQt(app().cache_dir), ToQt(app().help_dir)};
  pane_ = new BrowserPane(ToQt(app().help_dir), own_dirs);
  window_ = new MainWindow(tree_widget_, pane_, app().use_external_browser, app().toolbar_position);
  dialogs_->SetParent(window_);
  // The title kept in title_ is empty until its first refresh, so the plain program title stands
  // in.
  window_->SetTitle(ToQt(title_.current().empty() ? app().app_title : title_.current()));
  window_->SetCloseHandler([this] { Shutdown(); });

  // Selections travel both ways: this one carries the widget's choice into the engine's tree, and
  // EngineSelected below carries the engine's choice to the widget.
  connect(tree_widget_, &TreeWidget::Selected, this, [this](int id) {
    tree().SelectEntry(id);
    RefreshStatus();
    RefreshUi();
  });
  connect(tree_widget_, &TreeWidget::ViewRequested, this, [this](int id) {
    // An entry that is already selected is not selected again; the view itself always works on the
    // selection, not on id.
    if (tree().selected() != id) tree().SelectEntry(id);
    ViewChannel();
  });
  connect(tree_widget_, &TreeWidget::MenuRequested, this, &DesktopApp::PopupMenu);
  connect(model_, &TreeItemModel::EngineSelected, this, [this](int id) {
    tree_widget_->SelectId(id);
    RefreshStatus();
  });
  connect(pane_, &BrowserPane::StatusChanged, window_,
          [this](const QString& text) { window_->SetPaneStatus(text); });
  // The external browser follows the main window when it moves or is
  // resized, once the moving has stopped.
  bridge_->SetMainWindow(window_);
  auto* follow = new QTimer(this);
  // Each FrameChanged starts the timer anew. With moves at 0, 100 and 200 ms it fires once, at 500
  // ms, and not during the dragging.
  follow->setSingleShot(true);
  follow->setInterval(kFollowWindowMs);
  connect(follow, &QTimer::timeout, this, [this] {
    if (window_ && window_->external_layout() && window_->isVisible() && !closing_)
      bridge_->PlaceBeside();
  });
  connect(window_, &MainWindow::FrameChanged, follow, qOverload<>(&QTimer::start));

  BindCommands();
  window_->BuildMenus();
}

ViewEnvironment DesktopApp::Env() {
  // Made afresh for each viewing, so option changes since the last one count.
  return ViewEnvironment{doc(), app().working_dir, view_options_};
}

void DesktopApp::ProcessMessages() {
  // Handling a message can lead back here, for example through Present and ViewChannel. The inner
  // call returns at once and leaves the queue to the outer one.
  if (!engine_->monitor() || processing_) return;
  processing_ = true;
  engine_->monitor()->view().ProcessPending();
  processing_ = false;
  RefreshUi();
}

void DesktopApp::Present(const TreeMessage& message) {
  if (closing_) return;
  if (std::holds_alternative<MsgRefreshStatus>(message)) {
    RefreshStatus();
  } else if (const auto* show = std::get_if<MsgShowSelected>(&message)) {
    if (show->stored)
      ShowStoredSelected();
    else
      ViewChannel();
  } else if (const auto* mode = std::get_if<MsgShowMode>(&message)) {
    // The message carries a plain number, which is kept within 1 to 3 before the cast: 0 becomes 1
    // and 7 becomes 3.
    ShowModeSelected(static_cast<ViewMode>(std::clamp(mode->mode, 1, 3)), mode->stored_fallback);
  } else if (const auto* channel = std::get_if<MsgShowChannel>(&message)) {
    ViewEnvironment env = Env();
    if (auto shown = ShowStored(env, SelectedId(), channel->source, channel->display))
      ShowInBrowser(*shown);
  }
}

void DesktopApp::AskToAllowCommandFiles(const std::vector<int>& held_before) {
  for (int id : HeldCommandFileItems(doc())) {
    // Only items that became held since are asked about: with 4 held before and 4 and 9 held now,
    // the question is about 9 alone. Each id is looked up again, as an earlier question may have
    // left time for the item to go.
    if (std::find(held_before.begin(), held_before.end(), id) != held_before.end()) continue;
    auto item = doc().FindItem(id);
    if (item && port_->AskYesNo(AllowCommandFilesQuestion(*item))) AllowCommandFiles(doc(), id);
  }
}

void DesktopApp::RefreshUi() {
  if (!window_ || !engine_->monitor()) return;
  const UpdateScheduler& s = scheduler();
  const TitleState state{s.publishing(), s.updates_active(), s.running_workers(),
                         s.stop_requested()};
  // Refresh answers a title only when it changed, so the regular calls do not set the same title
  // each second.
  if (auto changed = title_.Refresh(state)) window_->SetTitle(ToQt(*changed));
  window_->commands().Refresh();
}

void DesktopApp::RefreshStatus() {
  if (!window_) return;
  const auto texts = ShowStatus(doc(), SelectedId());
  if (texts)
    window_->SetStatusTexts(ToQt(texts->first), ToQt(texts->second));
  else
    window_->SetStatusTexts(QString(), QString());
}

int DesktopApp::SelectedId() const {
  if (!engine_->monitor()) return CWathDoc::kNoItem;
  // The one source of the current item for all commands; kNoItem stands for no selection as well
  // as for no engine.
  return engine_->monitor()->model().selected().value_or(CWathDoc::kNoItem);
}

void DesktopApp::Select(int id) {
  tree().SelectEntry(id);
  RefreshStatus();
}

void DesktopApp::WaitForWorkers() {
  ShutdownBox box;
  box.show();
  box.raise();
  scheduler().StopForShutdown();
  // Measured on the steady clock, so setting the system time neither shortens nor lengthens the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + options_.shutdown_wait;
  for (;;) {
    box.Step();
    ProcessMessages();
    bool done = true;
    for (const auto& item : doc().Items()) {
      // A waiting item has no update under way and goes straight to idle. An updating one becomes
      // kStopRequested and keeps done false in this round and the next ones, until its state
      // changes again. The lock is held because the workers use the same values.
      item->WithLock([&done](ProfileValues& v) {
        if (v.UpdateState == state::kWaiting) {
          v.UpdateState = state::kIdle;
        } else if (v.UpdateState == state::kUpdating) {
          v.UpdateState = state::kStopRequested;
          done = false;
        } else if (v.UpdateState == state::kStopRequested) {
          done = false;
        }
      });
    }
    if (window_) window_->repaint();
    // About three minutes at most, whatever the clock on the wall does.
    if (std::chrono::steady_clock::now() >= deadline) done = true;
    if (scheduler().publishing()) done = false;
    if (done && !workers_left()) break;
    // The items can be settled while a worker is still ending. The loop then goes on turning until
    // the worker is gone or the deadline has passed.
    if (done && std::chrono::steady_clock::now() >= deadline) break;
    // Wait for the workers' messages without taking the user's input.
    QEventLoop wait;
    QTimer::singleShot(kShutdownPollMs, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
  }
  box.Finish();
  ProcessMessages();
}

void DesktopApp::Shutdown() {
  // Closing the window, the Exit command and repeated requests all lead here; the flag lets only
  // the first one through. Without a document there is nothing to save.
  if (closing_ || !engine_->has_doc()) return;
  closing_ = true;
  // Nothing more from other processes: what they asked for now would not be
  // saved.
  control_.Stop();
  // From here on a worker's question gets the cautious answer at once.
  port_->SetClosing();
  if (onscreen_) onscreen_->SetClosing();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (timer_) timer_->stop();
  if (idle_timer_) idle_timer_->stop();

  // The farewell page is sent only if the browser is running, or if there is no function to ask,
  // so that leaving does not open a browser that the user has closed.
  if (app().use_external_browser && send_to_external_browser &&
      (!external_browser_running || external_browser_running()))
    send_to_external_browser(app().help_dir + "Thank_you.htm");

  // The engine decides when each step runs; these lambdas only supply the GUI's part. The window's
  // state is read and saved while the window still exists.
  EngineShutdownSteps steps;
  steps.process_messages = [this] { ProcessMessages(); };
  steps.wait_for_workers = [this] { WaitForWorkers(); };
  steps.before_deletions = [this] {
    if (window_ && !app().use_external_browser) pane_->StopLoad();
    if (window_) {
      const int toolbar = window_->ToolbarPositionNow();
      const int window_state = window_->WindowStateNow();
      if (window_->tray()) window_->tray()->hide();
      SaveShutdownState(toolbar, window_state, app());
    }
    if (terminate_idle_notifier) terminate_idle_notifier();
  };
  engine_->Shutdown(steps);

  QApplication::restoreOverrideCursor();
  // Tells the destructor that the workers have already been asked to stop.
  shut_down_ = true;
  if (window_) {
    // The handler is taken off first, so that this close does not lead back into Shutdown.
    window_->SetCloseHandler(nullptr);
    window_->close();
  }
  emit ShutdownFinished();
}

}  // namespace tl::app
