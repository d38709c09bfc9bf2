// The main window's commands: one table gives every command its number,
// menu text, shortcut and tool tip, and the menu bar, toolbar and the tree's
// pop-up menus are built from lists of those numbers. A command is shown only
// once something has bound it, so later features add themselves by binding
// their number and adding it to a list.
//
// Threads: the GUI thread.
#pragma once

#include <QAction>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QMenu;
class QToolBar;
class QWidget;

namespace tl::app {

namespace cmd {
// File
inline constexpr int kOpen = 32814;
inline constexpr int kSaveAs = 32815;
inline constexpr int kStopLoad = 32809;
inline constexpr int kReload = 32793;
inline constexpr int kImportNetscape = 32898;
inline constexpr int kImportFavorites = 32899;
inline constexpr int kImportFile = 32786;
inline constexpr int kImportLinks = 32900;
inline constexpr int kExport = 32787;
inline constexpr int kSetup = 32794;
inline constexpr int kPublishToDirectory = 32887;
inline constexpr int kPublishAndUpload = 32888;
inline constexpr int kExit = 57665;
// Edit
inline constexpr int kCut = 57635;
inline constexpr int kCopy = 57634;
inline constexpr int kPaste = 57637;
inline constexpr int kAddItem = 32798;
inline constexpr int kModifyProperties = 32799;
inline constexpr int kDeleteItem = 32800;
inline constexpr int kMakeCurrent = 32801;
inline constexpr int kSendToBrowser = 32803;
inline constexpr int kCaptureChannel = 32820;
// View
inline constexpr int kViewChannel = 32882;
inline constexpr int kViewNextUpdated = 32819;
inline constexpr int kNoHighlights = 32881;
inline constexpr int kOnlyUpdates = 32878;
inline constexpr int kHighlightedUpdates = 32879;
inline constexpr int kAllUpdates = 32880;
inline constexpr int kIncludeDeleted = 32824;
inline constexpr int kIncludeOnlyRelevant = 32826;
inline constexpr int kExpandBrowser = 32790;
inline constexpr int kViewSource = 32792;
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewChannelGuide = 32885;
// Update
inline constexpr int kToggleAutoUpdate = 32804;
inline constexpr int kUpdateCurrent = 32808;
inline constexpr int kUpdateAll = 32832;
inline constexpr int kStopAll = 32827;
// Help
inline constexpr int kGettingStarted = 32805;
inline constexpr int kHelpContents = 32831;
inline constexpr int kAbout = 32897;
// Tree pop-up menus
inline constexpr int kPopupModify = 32837;
inline constexpr int kPopupDelete = 32838;
inline constexpr int kPopupNoHighlights = 32841;
inline constexpr int kPopupOnlyUpdates = 32843;
inline constexpr int kPopupHighlighted = 32844;
inline constexpr int kPopupAllUpdates = 32845;
inline constexpr int kPopupStatistics = 32846;
inline constexpr int kPopupUpdateCurrent = 32847;
inline constexpr int kPopupStopCurrent = 32848;
inline constexpr int kPopupStopAll = 32849;
inline constexpr int kPopupMarkSeen = 32858;
inline constexpr int kPopupMarkUnseen = 32859;
inline constexpr int kPopupMakeCurrent = 32868;
// Tray menu
inline constexpr int kRestore = 243;
}  // namespace cmd

struct CommandInfo {
  int id;
  const char* text;  // menu text with its '&' mnemonic
  // Portable key sequence texts separated by "; ", the first one shown in
  // the menu; or "".
  const char* shortcut;
  const char* tip;  // tool tip of the toolbar button, or ""
};

// Every command of the program, by number.
const std::vector<CommandInfo>& CommandInfos();
const CommandInfo* FindCommand(int id);

// A menu as a list of command numbers; 0 is a separator, and a nested menu
// is given by its title and its own list. A nested menu stands where its
// SubmenuAt mark stands in `ids`, or else after them.
struct MenuSpec {
  QString title;
  std::vector<int> ids;
  std::vector<MenuSpec> submenus;  // appended after `ids`, unless placed there
};
// In `ids`: the place of submenu `index`.
constexpr int SubmenuAt(int index) { return -1 - index; }

// The actions of the window, one per command number, made on first use.
class CommandSet : public QObject {
  Q_OBJECT
 public:
  explicit CommandSet(QWidget* owner);

  QAction* Action(int id);
  // Binds a handler; only bound commands appear in menus and toolbars.
  void Bind(int id, std::function<void()> handler);
  bool IsBound(int id) const { return handlers_.contains(id); }
  // Enabling and check rules, evaluated by Refresh.
  void SetEnabledRule(int id, std::function<bool()> rule);
  void SetCheckedRule(int id, std::function<bool()> rule);
  void SetTextRule(int id, std::function<QString()> rule);
  void Refresh();
  // Runs the command as the menu would (for keyboard reactions and tests).
  bool Trigger(int id);

  // Fills the menu with the bound commands of the layout; separators that would
  // stand at an edge or twice in a row are left out.
  void FillMenu(QMenu* menu, const MenuSpec& layout);
  void FillToolBar(QToolBar* bar, const std::vector<int>& ids);

 private:
  QWidget* owner_;
  QHash<int, QAction*> actions_;
  QHash<int, std::function<void()>> handlers_;
  QHash<int, std::function<bool()>> enabled_rules_;
  QHash<int, std::function<bool()>> checked_rules_;
  QHash<int, std::function<QString()>> text_rules_;
};

// Menu texts carry the described tab-separated accelerator hint; Qt shows
// the shortcut itself, so the hint is cut off.
QString MenuText(const char* text);

}  // namespace tl::app
