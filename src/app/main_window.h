// The main frame: tree and browser pane side by side in a splitter, the
// toolbar, the status bar panes and the tray icon. It has two layouts: with
// the internal browser (three status panes, the pane beside the tree) and
// with an external browser (a narrow window on the left of the screen that
// leaves the rest to the browser, two status panes).
//
// The window does not decide what a close request means: it hands it to the
// application, which runs the shutdown.
//
// Threads: the GUI thread.
#pragma once

#include <QMainWindow>
#include <functional>
#include <vector>

#include "app/command_table.h"

class QLabel;
class QSplitter;
class QSystemTrayIcon;
class QToolBar;
class QMenu;

namespace tl::app {

class BrowserPane;
class TreeWidget;

class MainWindow final : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(TreeWidget* tree, BrowserPane* pane, bool external_browser, int toolbar_position);
  ~MainWindow() override;

  CommandSet& commands() { return *commands_; }
  TreeWidget* tree() const { return tree_; }
  BrowserPane* pane() const { return pane_; }
  QToolBar* toolbar() const { return toolbar_; }
  QSystemTrayIcon* tray() const { return tray_; }

  // Geometry from the screen's work area, then the show state from the
  // "Window" value: -1 minimised, 1 maximised, else normal.
  void PlaceAndShow(int window_state);
  void SetExternalLayout(bool external_browser);
  bool external_layout() const { return external_; }

  // The caption, which the tray tip follows (cut to 63 characters).
  void SetTitle(const QString& title);
  void SetStatusTexts(const QString& first, const QString& second);
  QString StatusText(int pane) const;
  // The browser's "Loading... " text, shown in the wide pane while a page
  // loads; empty when the load has ended.
  void SetPaneStatus(const QString& text);

  // "Expand Browser to Full View": the tree column at width 0, or back at 200.
  void ToggleFullBrowser();
  bool full_browser() const { return full_browser_; }

  // Docking side 1 top, 2 right, 3 bottom, 4 left; floating gives 2 with an
  // external browser, else 1.
  int ToolbarPositionNow() const;
  // -1 minimised (hidden in the tray counts), 1 maximised, else 0.
  int WindowStateNow() const;

  // Brings the window forward: restores it from the tray or the task bar.
  void BringForward();
  void RestoreFromTray();
  bool in_tray() const { return in_tray_; }

  void SetCloseHandler(std::function<void()> handler) { close_handler_ = std::move(handler); }
  void BuildMenus();

 signals:
  // The window was moved or resized.
  void FrameChanged();

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void MinimiseToTray();

  TreeWidget* tree_;
  BrowserPane* pane_;
  CommandSet* commands_;
  QSplitter* splitter_;
  QToolBar* toolbar_;
  QLabel* status_[3];
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* tray_menu_ = nullptr;
  bool external_ = false;
  bool full_browser_ = false;
  bool in_tray_ = false;
  bool pane_loading_ = false;
  QString second_text_;
  bool was_maximised_ = false;
  std::function<void()> close_handler_;
};

// The menu bar of the program, as lists of command numbers.
std::vector<MenuSpec> MainMenus();
// The toolbar buttons in their order.
std::vector<int> ToolbarCommands();
// The tree pop-up menu for an item of `kind`.
MenuSpec PopupMenuFor(int kind);

}  // namespace tl::app
