/*
 * Arranges the tree, browser pane, toolbar, status bar and tray icon, and keeps the window's show
 * state in step with them. The constructor builds the widgets and ends in SetExternalLayout, which
 * chooses the status bar arrangement; the menus and toolbar stay empty until BuildMenus fills them
 * from the tables at the top. Minimising runs through changeEvent into MinimiseToTray, and
 * RestoreFromTray uses the maximised state noted on the way. PlaceAndShow and WindowStateNow share
 * the same state numbers, so a value read from one can be given to the other.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QWindowStateChangeEvent>

#include "app/browser_pane.h"
#include "app/flat_toolbar.h"
#include "app/tree_icons.h"
#include "app/tree_widget.h"
#include "model/profile.h"

namespace tl::app {

namespace {
constexpr int kTreeWidth = 200;
constexpr int kTrayTipCharacters = 63;
}  // namespace

// A 0 stands between groups of commands. SubmenuAt(n) places the n-th entry of the same menu's own
// submenu list, counted from 0: in File, SubmenuAt(1) is the publish menu, while inside Import
// SubmenuAt(0) is Bookmarks. Reordering a submenu list means changing these indexes too.
std::vector<MenuSpec> MainMenus() {
  using namespace cmd;
  return {
      {QStringLiteral("&File"),
       {kOpen, kSaveAs, 0, kStopLoad, kReload, 0, SubmenuAt(0), kExport, 0, SubmenuAt(1), kSetup, 0,
        kExit},
       {{QStringLiteral("&Import"),
         {SubmenuAt(0), kImportFile, kImportLinks},
         {{QStringLiteral("&Bookmarks"), {kImportNetscape, kImportFavorites}, {}}}},
        {QStringLiteral("Manually &Publish Channel Guide"),
         {kPublishToDirectory, kPublishAndUpload},
         {}}}},
      {QStringLiteral("&Edit"),
       {kCut, kCopy, kPaste, 0, kAddItem, kModifyProperties, kDeleteItem, kMakeCurrent, 0,
        kCaptureChannel, kSendToBrowser},
       {}},
      {QStringLiteral("&View"),
       {kViewChannel, kViewNextUpdated, 0, kNoHighlights, kOnlyUpdates, kHighlightedUpdates,
        kAllUpdates, 0, kIncludeDeleted, kIncludeOnlyRelevant, 0, kExpandBrowser, kViewSource,
        kViewToolbar, 0, kViewChannelGuide},
       {}},
      {QStringLiteral("&Update"),
       {kToggleAutoUpdate, 0, kUpdateCurrent, kUpdateAll, 0, kStopAll},
       {}},
      {QStringLiteral("&Help"), {kGettingStarted, kHelpContents, 0, kAbout}, {}},
  };
}

std::vector<int> ToolbarCommands() {
  return {cmd::kViewChannel, cmd::kViewNextUpdated, cmd::kAddItem, cmd::kUpdateAll, cmd::kStopAll};
}

// Picks the entries by what can be done with the item. A Subject gets no update or view commands,
// and an item never retrieved gets Update and Stop but no View or seen marks. Kinds not tested for
// fall through to the full menu at the end. The submenus here have no SubmenuAt entry in the
// command list.
MenuSpec PopupMenuFor(int item_kind) {
  using namespace cmd;
  const MenuSpec view{QStringLiteral("View"),
                      {kPopupNoHighlights, kPopupOnlyUpdates, kPopupHighlighted, kPopupAllUpdates},
                      {}};
  const MenuSpec stop{QStringLiteral("&Stop Updating"), {kPopupStopCurrent, kPopupStopAll}, {}};
  if (item_kind == kind::kSubject)
    return {{}, {kPopupModify, kPopupDelete, 0, kPopupMarkSeen, kPopupMarkUnseen}, {}};
  if (item_kind == kind::kNeverRetrieved) {
    MenuSpec menu{
        {}, {kPopupModify, kPopupDelete, 0, kPopupStatistics, 0, kPopupUpdateCurrent}, {}};
    menu.submenus.push_back(stop);
    return menu;
  }
  if (kind::IsOlderVersion(item_kind)) {
    // The View entries come as a nested menu after the plain entries.
    return {{}, {kPopupDelete, 0, kPopupMarkSeen, kPopupMarkUnseen, 0, kPopupMakeCurrent}, {view}};
  }
  MenuSpec menu{{},
                {kPopupModify, kPopupDelete, 0, kPopupStatistics, 0, kPopupMarkSeen,
                 kPopupMarkUnseen, 0, kPopupUpdateCurrent},
                {view, stop}};
  return menu;
}

MainWindow::MainWindow(TreeWidget* tree, BrowserPane* pane, bool external_browser,
                       int toolbar_position)
    : tree_(tree), pane_(pane), commands_(new CommandSet(this)) {
  setObjectName(QStringLiteral("Marrowvane"));
  setWindowIcon(ProgramIcon());

  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName(QStringLiteral("splitter"));
  splitter_->addWidget(tree_);
  splitter_->addWidget(pane_);
  // Full browser view sets the tree to width 0, which the splitter grants only to a collapsible
  // pane; otherwise it would hold the tree at its minimum width. The browser pane must not vanish
  // that way, and it takes the extra width when the window grows.
  splitter_->setCollapsible(0, true);
  splitter_->setCollapsible(1, false);
  splitter_->setStretchFactor(1, 1);
  setCentralWidget(splitter_);

  toolbar_ = new QToolBar(QStringLiteral("Toolbar"), this);
  toolbar_->setObjectName(QStringLiteral("toolbar"));
  toolbar_->setIconSize(QSize(32, 32));
  Qt::ToolBarArea area = Qt::TopToolBarArea;
  // The numbers are those ToolbarPositionNow returns. Position 1 and unknown values both end at
  // the top.
  switch (toolbar_position) {
    case 2:
      area = Qt::RightToolBarArea;
      break;
    case 3:
      area = Qt::BottomToolBarArea;
      break;
    case 4:
      area = Qt::LeftToolBarArea;
      break;
    default:
      break;
  }
  addToolBar(area, toolbar_);

  for (int i = 0; i < 3; ++i) {
    status_[i] = new QLabel(this);
    status_[i]->setObjectName(QStringLiteral("status%1").arg(i));
    // Plain text keeps markup in a title or address from being rendered. The minimum width of 1
    // lets a long text be cut off instead of forcing the window wider.
    status_[i]->setTextFormat(Qt::PlainText);
    status_[i]->setMinimumWidth(1);
  }

  // The icon is created here but shown only by MinimiseToTray. Where no tray exists tray_ stays
  // null, so its users test it first.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(ProgramIcon(), this);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                RestoreFromTray();
              else
                tray_->setToolTip(windowTitle().left(kTrayTipCharacters));
            });
  }
  // Comes last because it uses the splitter, the pane and the status labels made above.
  SetExternalLayout(external_browser);
}

MainWindow::~MainWindow() = default;

// Can run again: the menu bar and toolbar are emptied first. Refresh is called whenever one of the
// menu bar's menus is about to open.
void MainWindow::BuildMenus() {
  menuBar()->clear();
  for (const MenuSpec& layout : MainMenus()) {
    QMenu* menu = menuBar()->addMenu(layout.title);
    commands_->FillMenu(menu, layout);
    connect(menu, &QMenu::aboutToShow, commands_, &CommandSet::Refresh);
  }
  toolbar_->clear();
  for (int id : ToolbarCommands()) commands_->Action(id)->setIcon(ToolbarIcon(id));
  InstallFlatToolBar(toolbar_, *commands_, ToolbarCommands());
  if (tray_) {
    // The tray icon does not own its context menu, so the previous one is deleted here before a
    // new one takes its place.
    delete tray_menu_;
    tray_menu_ = new QMenu(this);
    commands_->FillMenu(tray_menu_, MenuSpec{{}, {cmd::kRestore}, {}});
    tray_->setContextMenu(tray_menu_);
  }
}

void MainWindow::SetExternalLayout(bool external_browser) {
  external_ = external_browser;
  QStatusBar* bar = statusBar();
  // Removing a label from the status bar also hides it without deleting it, which is why both
  // branches show the labels they add again.
  for (QLabel* label : status_) bar->removeWidget(label);
  if (external_) {
    // The browser lives outside; the pane stays loaded but out of sight.
    pane_->hide();
    bar->addWidget(status_[0], 1);
    status_[1]->setFixedWidth(100);
    bar->addWidget(status_[1]);
    status_[0]->show();
    status_[1]->show();
    status_[2]->hide();
  } else {
    pane_->show();
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // A third of the screen less 15, but at least 60: a work area 1920 wide gives 625.
    status_[0]->setFixedWidth(std::max(60, work.width() / 3 - 15));
    // Lifts the fixed width of 100 that the external layout sets, so that the label can stretch.
    status_[1]->setMinimumWidth(1);
    status_[1]->setMaximumWidth(QWIDGETSIZE_MAX);
    status_[2]->setFixedWidth(100);
    bar->addWidget(status_[0]);
    bar->addWidget(status_[1], 1);
    bar->addWidget(status_[2]);
    for (QLabel* label : status_) label->show();
    splitter_->setSizes({full_browser_ ? 0 : kTreeWidth, std::max(1, width() - kTreeWidth)});
  }
}

// The geometry is set before the show state, so a maximised or minimised window has a normal size
// to return to. With the internal browser, a work area of 1920 by 1080 at 0,0 gives a window at
// 96,54 of 1728 by 1026, with 200 for the tree and 1528 for the pane. With an external browser the
// width is 640.
void MainWindow::PlaceAndShow(int window_state) {
  const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  const int w = work.width();
  const int h = work.height();
  if (external_) {
    // The full height and the menu bar's: the browser takes the rest of the screen.
    setGeometry(work.left(), work.top(), w / 3, h + menuBar()->sizeHint().height());
  } else {
    setGeometry(work.left() + w / 20, work.top() + 2 * h / 40, 18 * w / 20, 38 * h / 40);
    splitter_->setSizes({full_browser_ ? 0 : kTreeWidth, 18 * w / 20 - kTreeWidth});
  }
  if (window_state == -1)
    showMinimized();
  else if (window_state == 1)
    showMaximized();
  else
    showNormal();
}

void MainWindow::SetTitle(const QString& title) {
  if (windowTitle() != title) setWindowTitle(title);
  if (tray_) tray_->setToolTip(title.left(kTrayTipCharacters));
}

void MainWindow::SetStatusTexts(const QString& first, const QString& second) {
  status_[0]->setText(first);
  status_[0]->setToolTip(first);
  second_text_ = second;
  // While a page loads, its text keeps the wide pane; the item's text
  // comes back when the load ends.
  if (!pane_loading_) {
    status_[1]->setText(second);
    status_[1]->setToolTip(second);
  }
}

QString MainWindow::StatusText(int pane) const {
  return pane >= 0 && pane < 3 ? status_[pane]->text() : QString();
}

// An empty text ends the loading state and brings back second_text_, which SetStatusTexts keeps
// current even while a page loads.
void MainWindow::SetPaneStatus(const QString& text) {
  pane_loading_ = !text.isEmpty();
  const QString shown = pane_loading_ ? text : second_text_;
  status_[1]->setText(shown);
  status_[1]->setToolTip(shown);
}

// Has no effect in the external layout, where the pane is hidden. At a splitter width of 1200 the
// sizes change between 200 and 1000, and 0 and 1200.
void MainWindow::ToggleFullBrowser() {
  if (external_) return;
  full_browser_ = !full_browser_;
  const int total = std::max(1, splitter_->width());
  splitter_->setSizes({full_browser_ ? 0 : kTreeWidth, total - (full_browser_ ? 0 : kTreeWidth)});
}

int MainWindow::ToolbarPositionNow() const {
  if (toolbar_->isFloating()) return external_ ? 2 : 1;
  switch (toolBarArea(toolbar_)) {
    case Qt::TopToolBarArea:
      return 1;
    case Qt::RightToolBarArea:
      return 2;
    case Qt::BottomToolBarArea:
      return 3;
    case Qt::LeftToolBarArea:
      return 4;
    default:
      return external_ ? 2 : 1;
  }
}

// The tray flag is tested first because a window hidden there counts as minimised, even if it was
// maximised before.
int MainWindow::WindowStateNow() const {
  if (in_tray_ || isMinimized()) return -1;
  if (isMaximized()) return 1;
  return 0;
}

void MainWindow::MinimiseToTray() {
  // Without a tray (plain GNOME, a bare X server) the window stays in the
  // task bar: hiding it there would lose it.
  if (!tray_ || !QSystemTrayIcon::isSystemTrayAvailable()) return;
  in_tray_ = true;
  tray_->setIcon(ProgramIcon());
  tray_->setToolTip(windowTitle().left(kTrayTipCharacters));
  tray_->show();
  hide();
}

// Also serves a window that is only minimised, with or without a tray icon.
void MainWindow::RestoreFromTray() {
  if (tray_) tray_->hide();
  in_tray_ = false;
  if (was_maximised_)
    showMaximized();
  else
    showNormal();
  raise();
  activateWindow();
}

// A visible window is only raised and activated; alert asks for attention in case the desktop does
// not let it become active.
void MainWindow::BringForward() {
  if (in_tray_ || isMinimized() || !isVisible()) {
    RestoreFromTray();
    return;
  }
  raise();
  activateWindow();
  QApplication::alert(this);
}

// While a handler is set, no close request closes the window; with an empty handler Qt's normal
// closing applies.
void MainWindow::closeEvent(QCloseEvent* event) {
  // The application closes the window itself once its shutdown is done;
  // until then every close request goes to the shutdown, which ignores a
  // second one.
  if (close_handler_) {
    event->ignore();
    close_handler_();
    return;
  }
  QMainWindow::closeEvent(event);
}

// Moves made by the program, such as those from PlaceAndShow, are reported as well as the user's.
void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  emit FrameChanged();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  emit FrameChanged();
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (isMinimized()) {
      // The maximised state is taken from the old state, before the window is hidden. Going from
      // maximised to minimised sets the flag, so RestoreFromTray maximises again.
      was_maximised_ = change->oldState() & Qt::WindowMaximized;
      MinimiseToTray();
    } else if (!(windowState() & Qt::WindowMinimized)) {
      was_maximised_ = isMaximized();
    }
  }
  QMainWindow::changeEvent(event);
}

}  // namespace tl::app
