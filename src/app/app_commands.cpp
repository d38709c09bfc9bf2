// The main window's commands: binding the command table to the engine's
// viewing, update and marking functions, and the browser pane's own
// commands.
#include <QActionGroup>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/application.h"
#include "app/browser_bridge.h"
#include "app/browser_pane.h"
#include "app/command_table.h"
#include "app/dialog_commands.h"
#include "app/exchange_commands.h"
#include "app/gui_port.h"
#include "app/main_window.h"
#include "app/statistics_dialog.h"
#include "app/tree_widget.h"
#include "app/window_keys.h"
#include "net/http_client.h"
#include "schedule/marking.h"
#include "schedule/status_text.h"

namespace tl::app {

namespace {
QString ToQt(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

// Gives each command id its action and, where needed, rules for its enabled state, check mark and
// text. BuildWindow calls this once the tree, the pane, the window and the bridge exist, and
// before it builds the menus. The lambdas capture the application object and read its members when
// they run, so they see the state of that moment, not of the binding.
void DesktopApp::BindCommands() {
  CommandSet& c = window_->commands();
  // Shared by the commands that work on the internal pane. It asks the settings at every call, so
  // switching to the external browser in Setup changes the answer without binding again.
  auto internal = [this] { return !app().use_external_browser; };

  // File
  c.Bind(cmd::kOpen, [this] { OpenFile(); });
  c.Bind(cmd::kSaveAs, [this] { SaveAs(); });
  c.Bind(cmd::kStopLoad, [this] { pane_->StopLoad(); });
  c.Bind(cmd::kReload, [this] { pane_->Reload(); });
  for (int id : {cmd::kOpen, cmd::kSaveAs, cmd::kStopLoad, cmd::kReload})
    c.SetEnabledRule(id, internal);
  // The same way out as the window's close handler, so both save the state and wait for the
  // workers.
  c.Bind(cmd::kExit, [this] { Shutdown(); });

  // Edit: no clipboard on the tree.
  for (int id : {cmd::kCut, cmd::kCopy, cmd::kPaste}) c.SetEnabledRule(id, [] { return false; });
  c.Bind(cmd::kSendToBrowser, [this] { SendChannelToBrowser(); });
  c.SetEnabledRule(cmd::kSendToBrowser, internal);

  // View
  c.Bind(cmd::kViewChannel, [this] { ViewChannel(); });
  c.Bind(cmd::kViewNextUpdated, [this] { ViewNext(); });
  const std::pair<int, ViewMode> modes[] = {{cmd::kNoHighlights, ViewMode::NoHighlights},
                                            {cmd::kOnlyUpdates, ViewMode::OnlyUpdates},
                                            {cmd::kHighlightedUpdates, ViewMode::Highlighted},
                                            {cmd::kAllUpdates, ViewMode::AllUpdates}};
  // The group is exclusive, so checking one mode's action unchecks the others. Its parent is the
  // window, which deletes it.
  auto* mode_group = new QActionGroup(window_);  // radio marks
  for (const auto& entry : modes) {
    // Plain variables: not every compiler lets a lambda capture a structured
    // binding.
    const int id = entry.first;
    const ViewMode mode = entry.second;
    c.Bind(id, [this, mode] { SetViewMode(mode); });
    // The mark follows the stored preference, not what the pane shows: the pop-up commands below
    // show another mode once and leave the mark where it is.
    c.SetCheckedRule(id, [this, mode] { return view_options_.preference == mode; });
    mode_group->addAction(c.Action(id));
  }
  // This and the next option only flip a flag in view_options_. The page on show stays as it is;
  // the flag reaches the engine with the next Env().
  c.Bind(cmd::kIncludeDeleted,
         [this] { view_options_.show_deleted = !view_options_.show_deleted; });
  c.SetCheckedRule(cmd::kIncludeDeleted, [this] { return view_options_.show_deleted; });
  c.Bind(cmd::kIncludeOnlyRelevant,
         [this] { view_options_.show_relevant = !view_options_.show_relevant; });
  c.SetCheckedRule(cmd::kIncludeOnlyRelevant, [this] { return view_options_.show_relevant; });
  c.Bind(cmd::kExpandBrowser, [this] { window_->ToggleFullBrowser(); });
  c.SetEnabledRule(cmd::kExpandBrowser, internal);
  c.SetCheckedRule(cmd::kExpandBrowser, [this] { return window_->full_browser(); });
  c.Bind(cmd::kViewSource, [this] { pane_->ViewSource(); });
  c.SetEnabledRule(cmd::kViewSource, internal);
  c.Bind(cmd::kViewToolbar,
         [this] { window_->toolbar()->setVisible(!window_->toolbar()->isVisible()); });
  // isHidden() tells whether the toolbar itself was hidden. isVisible() would also be false while
  // the main window is hidden, and the mark would then be lost though the user never switched the
  // toolbar off.
  c.SetCheckedRule(cmd::kViewToolbar, [this] { return !window_->toolbar()->isHidden(); });

  // Update
  c.Bind(cmd::kToggleAutoUpdate, [this] { ToggleAutoUpdate(); });
  c.SetTextRule(cmd::kToggleAutoUpdate,
                [this] { return MenuText(scheduler().AutoUpdateMenuText().c_str()); });
  c.Bind(cmd::kUpdateCurrent, [this] { UpdateCurrent(); });
  c.Bind(cmd::kUpdateAll, [this] { UpdateAll(); });
  c.Bind(cmd::kStopAll, [this] { StopAll(); });
  c.SetEnabledRule(cmd::kStopAll, [this] { return scheduler().CanStopAll(); });

  // Help
  c.Bind(cmd::kGettingStarted, [this] { GettingStarted(); });
  c.Bind(cmd::kHelpContents, [this] { HelpContents(); });
  // The About box comes with the dialog commands below.

  // The tree's pop-up menus
  c.Bind(cmd::kPopupNoHighlights, [this] { ShowStoredSelected(); });
  // The pop-up views pass their mode directly and leave view_options_.preference alone. The false
  // says that the stored page is not asked for as a fallback.
  c.Bind(cmd::kPopupOnlyUpdates, [this] { ShowModeSelected(ViewMode::OnlyUpdates, false); });
  c.Bind(cmd::kPopupHighlighted, [this] { ShowModeSelected(ViewMode::Highlighted, false); });
  c.Bind(cmd::kPopupAllUpdates, [this] { ShowModeSelected(ViewMode::AllUpdates, false); });
  c.Bind(cmd::kPopupStatistics, [this] { ShowStatisticsSelected(); });
  c.Bind(cmd::kPopupUpdateCurrent, [this] { UpdateCurrent(); });
  c.Bind(cmd::kPopupStopCurrent, [this] { StopCurrent(); });
  c.Bind(cmd::kPopupStopAll, [this] { StopAll(); });
  c.SetEnabledRule(cmd::kPopupStopAll, [this] { return scheduler().CanStopAll(); });
  c.Bind(cmd::kPopupMarkSeen, [this] { MarkSeenSelected(); });
  c.Bind(cmd::kPopupMarkUnseen, [this] { MarkUnseenSelected(); });

  // The tray
  c.Bind(cmd::kRestore, [this] { window_->RestoreFromTray(); });

  // Setup, the Edit menu's item commands and the About box open dialogs.
  DialogCommandHost host;
  // Pointers are taken here, so their objects must exist by now: port_ comes from the constructor,
  // notifier_ and bridge_ from the start hook before BuildWindow, the tree and the window from
  // BuildWindow itself.
  host.doc = &doc();
  host.ui = port_.get();
  host.window = window_;
  host.tree = tree_widget_;
  host.selected = [this] { return SelectedId(); };
  host.select = [this](int id) { Select(id); };
  host.capture = [this] {
    // Without a page to read (the bridge said why) the sheet opens empty.
    if (app().use_external_browser) return bridge_->Capture().value_or(CaptureSource{});
    // The internal pane's own pages are nothing to watch.
    if (pane_->ShowsOwnPage()) return CaptureSource{};
    // Title and address are those of the page on show now, which may be one the user reached by
    // following links.
    return CaptureSource{pane_->title().toStdString(), pane_->url().toString().toStdString()};
  };
  host.after_command = [this] {
    ProcessMessages();
    RefreshStatus();
  };
  host.allow_command_files = [this](const std::vector<int>& held_before) {
    AskToAllowCommandFiles(held_before);
  };
  host.locations = DefaultSettingsLocations(options_.settings_file);
  host.secrets = engine_->secrets();
  host.app = &app();
  host.notifier = notifier_.get();
  host.layout_changed = [this](bool external) { window_->SetExternalLayout(external); };
  host.browser_changed = [this] { bridge_->RequestPlacement(); };
  // The monitor is handed its HTTP options rather than reading the settings, so they are worked
  // out and passed again after a change; the publisher is told separately.
  host.settings_changed = [this] {
    engine_->monitor()->SetHttpOptions(HttpOptionsFrom(app()));
    engine_->monitor()->publisher().SettingsChanged();
  };
  BindDialogCommands(c, host);
  BindExchangeCommands(c, host);
  BindPublishCommands();
  InstallWindowKeys(window_, tree_widget_, pane_);
}

void DesktopApp::PopupMenu(int id, const QPoint& global_pos) {
  // The commands in the menu act on SelectedId(), not on the id given here, so the item must be
  // selected before the menu opens.
  Select(id);
  const auto item = doc().FindItem(id);
  if (!item) return;
  QMenu menu(window_);
  window_->commands().FillMenu(&menu, PopupMenuFor(item->GetKind()));
  // A kind of item without pop-up commands would otherwise get an empty box on the screen.
  if (menu.isEmpty()) return;
  menu.exec(global_pos);
}

// The way to the browser for engine views and help pages. For the internal pane it notes the
// display together with the selection of that moment; SetViewMode compares both later. With the
// external browser only the address is sent and nothing is noted.
void DesktopApp::ShowInBrowser(const PaneDisplay& display) {
  if (app().use_external_browser) {
    if (send_to_external_browser) send_to_external_browser(display.url);
    return;
  }
  pane_display_ = display;
  pane_display_selection_ = SelectedId();
  pane_->Display(ToQt(display.url));
}

void DesktopApp::SetViewMode(ViewMode mode) {
  view_options_.preference = mode;
  // Only while the pane still shows the view it was given (the user may
  // have followed a link since) of the item still selected.
  const bool shows_selected_view =
      !app().use_external_browser && pane_display_.item_id != CWathDoc::kNoItem &&
      pane_display_selection_ == SelectedId() &&
      pane_->url() == QUrl(BrowserPane::CompleteUrl(ToQt(pane_display_.url)));
  // Example: item 7 was shown and is still selected, so the new mode redraws it. After selecting
  // item 9, following a link or opening the help page, only the preference changes and the page
  // stays.
  if (shows_selected_view) ViewChannel();
}

void DesktopApp::ViewChannel() {
  ViewEnvironment env = Env();
  // The qualified name is needed: inside the class, ViewChannel alone would find this method and
  // not the engine's function. An empty result leaves the pane as it was. Messages queued by the
  // engine are handled before the page is shown, and the status texts are refreshed last, so they
  // include whatever the viewing changed.
  const auto shown = tl::ViewChannel(env, SelectedId());
  ProcessMessages();
  if (shown) ShowInBrowser(*shown);
  RefreshStatus();
}

void DesktopApp::ShowStoredSelected() {
  // Same order as in ViewChannel, but for the stored page, whatever the preferred mode is.
  ViewEnvironment env = Env();
  const auto shown = ShowStored(env, SelectedId());
  ProcessMessages();
  if (shown) ShowInBrowser(*shown);
  RefreshStatus();
}

void DesktopApp::ShowModeSelected(ViewMode mode, bool stored_fallback) {
  ViewEnvironment env = Env();
  const auto shown = ShowUpdates(env, SelectedId(), mode, stored_fallback);
  ProcessMessages();
  if (shown) ShowInBrowser(*shown);
  RefreshStatus();
}

void DesktopApp::ViewNext() {
  ViewEnvironment env = Env();
  const NextUpdatedOutcome outcome = ViewNextUpdated(env, SelectedId());
  ProcessMessages();
  for (const TreeExpansion& change : outcome.expansions)
    tree_widget_->SetExpanded(change.id, change.expanded);
  // The selection must move before ShowInBrowser, which notes SelectedId() as the owner of the
  // view. The id and the display are tested separately, as either may be missing from the outcome.
  if (outcome.id != CWathDoc::kNoItem) tree_widget_->SelectId(outcome.id);
  if (outcome.display) ShowInBrowser(*outcome.display);
  RefreshStatus();
}

void DesktopApp::UpdateCurrent() {
  scheduler().UpdateCurrent(SelectedId());
  ProcessMessages();
}

void DesktopApp::UpdateAll() {
  scheduler().UpdateAll();
  ProcessMessages();
}

void DesktopApp::StopAll() {
  scheduler().StopAll();
  ProcessMessages();
  // The title tells at once that the workers are asked to stop, not only at
  // the next idle refresh, by when they may have ended.
  RefreshUi();
}

void DesktopApp::StopCurrent() {
  scheduler().StopCurrent(SelectedId());
  ProcessMessages();
}

void DesktopApp::ToggleAutoUpdate() {
  scheduler().ToggleAutoUpdate();
  // No messages are processed here; the refresh is for the command's own text, which depends on
  // the scheduler's state.
  RefreshUi();
}

void DesktopApp::MarkSeenSelected() {
  MarkSeen(doc(), SelectedId());
  ProcessMessages();
  RefreshStatus();
}

void DesktopApp::MarkUnseenSelected() {
  MarkUnseen(doc(), SelectedId());
  ProcessMessages();
  RefreshStatus();
}

void DesktopApp::ShowStatisticsSelected() {
  // The time comes from clock_, so a clock given in the start options governs the figures too.
  // Without fields for the selected item no dialog opens.
  const auto fields = ShowStatistics(doc(), SelectedId(), clock_->Now());
  if (!fields) return;
  StatisticsDialog dialog(*fields, window_);
  dialog.exec();
}

void DesktopApp::GettingStarted() {
  pane_->ClosingRefresh();
  if (app().use_external_browser) {
    if (send_to_external_browser) send_to_external_browser(app().help_dir + "getting_started.htm");
    return;
  }
  pane_->ShowGettingStarted();
}

void DesktopApp::HelpContents() {
  // kNoItem marks the page as belonging to no item, so a later change of the view mode does not
  // replace the help with a Channel's view.
  ShowInBrowser(PaneDisplay{app().help_page, app().help_page, CWathDoc::kNoItem});
}

void DesktopApp::SendChannelToBrowser() {
  bridge_->SendChannel(pane_->url().toString().toStdString());
}

void DesktopApp::OpenFile() {
  const QString path =
      QFileDialog::getOpenFileName(window_, QStringLiteral("Open"), ToQt(app().working_dir),
                                   QStringLiteral("Web pages (*.htm *.html);;All files (*)"));
  // This goes past ShowInBrowser, so pane_display_ still names the earlier view. SetViewMode
  // notices that by the differing address and leaves the opened file on show.
  if (!path.isEmpty()) pane_->Display(QUrl::fromLocalFile(path).toString());
}

void DesktopApp::SaveAs() {
  if (pane_->ShowsOwnPage()) {
    port_->Tell(view_text::kNothingToSave);
    return;
  }
  const QUrl url = pane_->url();
  const QString suggested = url.fileName().isEmpty() ? QStringLiteral("page.htm") : url.fileName();
  const QString target = QFileDialog::getSaveFileName(window_, QStringLiteral("Save As"), suggested,
                                                      QStringLiteral("Web pages (*.htm *.html)"));
  if (target.isEmpty()) return;
  if (url.isLocalFile()) {
    // A stored or generated page: its file is the page, byte for byte.
    QFile::remove(target);
    if (!QFile::copy(url.toLocalFile(), target))
      port_->Tell("Unable to save " + target.toStdString() + ".", MessageIcon::Stop);
    return;
  }
  // toHtml answers later, after this method has returned, hence the copy of target in the lambda.
  // What is written is the browser's own HTML of the loaded page, as UTF-8, not the bytes the
  // server sent.
  pane_->view()->page()->toHtml([this, target](const QString& html) {
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(html.toUtf8()) < 0)
      port_->Tell("Unable to save " + target.toStdString() + ".", MessageIcon::Stop);
  });
}

}  // namespace tl::app
