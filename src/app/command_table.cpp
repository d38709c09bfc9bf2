/*
 * Holds the fixed table of commands and turns its rows into QActions that follow the program's
 * state. Handlers, rules and actions are kept in separate hashes that share the command number as
 * key. Refresh evaluates the rules for the actions made so far; it runs after each triggered
 * command and after a menu or toolbar is filled. Filling looks at what is bound at that moment, so
 * Bind has to come before FillMenu and FillToolBar.
 */
#include "app/command_table.h"

#include <QKeySequence>
#include <QMenu>
#include <QRegularExpression>
#include <QToolBar>
#include <QWidget>

namespace tl::app {

// Built on the first call and constant afterwards, so the pointers FindCommand returns into it
// stay valid while the program runs.
const std::vector<CommandInfo>& CommandInfos() {
  static const std::vector<CommandInfo> infos = {
      {cmd::kOpen, "&Open...", "", ""},
      {cmd::kSaveAs, "Save &As...", "", ""},
      {cmd::kStopLoad, "S&top Load", "", ""},
      {cmd::kReload, "&Reload Channel", "", ""},
      {cmd::kImportNetscape, "&Netscape", "", ""},
      {cmd::kImportFavorites, "In&ternet Explorer", "", ""},
      {cmd::kImportFile, "Subject or &Channel", "", ""},
      {cmd::kImportLinks, "&Links from HTML File", "", ""},
      {cmd::kExport, "&Export ...", "", ""},
      {cmd::kSetup, "&Setup...", "", ""},
      {cmd::kPublishToDirectory, "Only to Mapped &Drive", "", ""},
      {cmd::kPublishAndUpload, "And Upload to &FTP Server", "", ""},
      {cmd::kExit, "E&xit", "Ctrl+Q; Alt+F4", ""},
      {cmd::kCut, "Cu&t", "", ""},
      {cmd::kCopy, "&Copy", "", ""},
      {cmd::kPaste, "&Paste", "", ""},
      {cmd::kAddItem, "&Add Subject or Channel...", "Ctrl+N", "Add Subject or Channel"},
      {cmd::kModifyProperties, "&Modify Properties...", "Alt+Return; Alt+Enter", ""},
      {cmd::kDeleteItem, "&Delete Subject or Channel", "", ""},
      {cmd::kMakeCurrent, "Make &Older Version Most Current", "", ""},
      {cmd::kCaptureChannel, "&Capture Channel from Browser", "", ""},
      {cmd::kSendToBrowser, "&Send Channel to Browser", "", ""},
      {cmd::kViewChannel, "View &Channel", "", "View Channel"},
      {cmd::kViewNextUpdated, "&View Next Updated Channel &in Browser   Ctrl+I", "Ctrl+I",
       "View Next Updated Channel in Browser"},
      {cmd::kNoHighlights, "No &Highlights", "", ""},
      {cmd::kOnlyUpdates, "&Only Updates", "", ""},
      {cmd::kHighlightedUpdates, "Highlighted &Updates", "", ""},
      {cmd::kAllUpdates, "&All Updates (to Oldest Version)", "", ""},
      {cmd::kIncludeDeleted, "Include &Deleted Information", "", ""},
      {cmd::kIncludeOnlyRelevant, "Include Only &Relevant Information", "", ""},
      {cmd::kExpandBrowser, "Expand Browser to &Full View", "", ""},
      {cmd::kViewSource, "View &Source", "", ""},
      {cmd::kViewToolbar, "View &Toolbar", "", ""},
      {cmd::kViewChannelGuide, "View &Channel Guide", "", ""},
      {cmd::kToggleAutoUpdate, "&Enable Automatic Update Schedule", "", ""},
      {cmd::kUpdateCurrent, "Update &Current Channel Now", "F5", ""},
      {cmd::kUpdateAll, "Update &ALL Channels Now", "Ctrl+F5", "Update ALL Channels Now"},
      {cmd::kStopAll, "&Stop Updating ALL Channels", "", "Stop Updating ALL Channels"},
      {cmd::kGettingStarted, "&Getting Started", "", ""},
      {cmd::kHelpContents, "&Help Contents...                        F1", "F1", ""},
      {cmd::kAbout, "&About Vantorell Tidelantern", "", ""},
      {cmd::kPopupModify, "&Modify Properties...", "", ""},
      {cmd::kPopupDelete, "&Delete Channel", "", ""},
      {cmd::kPopupNoHighlights, "No &Highlights", "", ""},
      {cmd::kPopupOnlyUpdates, "&Only Updates", "", ""},
      {cmd::kPopupHighlighted, "Highlighted &Updates", "", ""},
      {cmd::kPopupAllUpdates, "&All Updates (to Oldest Version)", "", ""},
      {cmd::kPopupStatistics, "S&tatistics", "", ""},
      {cmd::kPopupUpdateCurrent, "Update &Current Channel Now", "", ""},
      {cmd::kPopupStopCurrent, "&Current Channel", "", ""},
      {cmd::kPopupStopAll, "&ALL Channels", "", ""},
      {cmd::kPopupMarkSeen, "Mark as &Seen", "", ""},
      {cmd::kPopupMarkUnseen, "Mark as &Unseen", "", ""},
      {cmd::kPopupMakeCurrent, "Make &Older Version Most Current", "", ""},
      {cmd::kRestore, "Restore", "", ""},
  };
  return infos;
}

// Searches in table order and answers null for a number without a row; callers must check, as
// Action does.
const CommandInfo* FindCommand(int id) {
  for (const auto& info : CommandInfos())
    if (info.id == id) return &info;
  return nullptr;
}

// Cuts at the first tab, then drops a run of three or more blanks together with the text after it.
// "&Help Contents...                        F1" becomes "&Help Contents...", while the single
// space in "View &Channel" is left alone.
QString MenuText(const char* text) {
  QString result = QString::fromUtf8(text);
  const int tab = result.indexOf('\t');
  if (tab >= 0) result.truncate(tab);
  static const QRegularExpression hint(QStringLiteral("\\s{3,}\\S.*$"));
  result.remove(hint);
  return result.trimmed();
}

CommandSet::CommandSet(QWidget* owner) : QObject(owner), owner_(owner) {}

// Returns the cached action or makes one owned by owner_. A number that is not in the table still
// gets an action, with the number itself as its text.
QAction* CommandSet::Action(int id) {
  if (auto it = actions_.find(id); it != actions_.end()) return *it;
  const CommandInfo* info = FindCommand(id);
  auto* action = new QAction(info ? MenuText(info->text) : QString::number(id), owner_);
  action->setData(id);
  if (info && *info->shortcut) {
    // listFromString splits at the semicolons, so "Ctrl+Q; Alt+F4" gives two shortcuts, with
    // Ctrl+Q as the primary one.
    action->setShortcuts(QKeySequence::listFromString(QString::fromUtf8(info->shortcut)));
    action->setShortcutContext(Qt::WindowShortcut);
  }
  if (info && *info->tip) action->setToolTip(QString::fromUtf8(info->tip));
  // The handler is looked up when the action fires, so it may be bound or replaced after the
  // action was made. Refresh follows because the command may have changed what the rules read.
  connect(action, &QAction::triggered, this, [this, id] {
    if (auto handler = handlers_.find(id); handler != handlers_.end()) (*handler)();
    Refresh();
  });
  // Shortcuts work whether or not the menu is open.
  owner_->addAction(action);
  actions_.insert(id, action);
  return action;
}

// Makes the action at once, since Refresh visits only actions that exist. Binding a number again
// replaces its handler.
void CommandSet::Bind(int id, std::function<void()> handler) {
  Action(id);
  handlers_.insert(id, std::move(handler));
}

// Makes no action. For an unbound command the rule is not evaluated, but its presence lets
// FillMenu show the command, greyed out.
void CommandSet::SetEnabledRule(int id, std::function<bool()> rule) {
  enabled_rules_.insert(id, std::move(rule));
}

// Qt flips a checkable action on each click before the handler runs; the Refresh after the handler
// brings the mark back to what the rule says.
void CommandSet::SetCheckedRule(int id, std::function<bool()> rule) {
  Action(id)->setCheckable(true);
  checked_rules_.insert(id, std::move(rule));
}

void CommandSet::SetTextRule(int id, std::function<QString()> rule) {
  text_rules_.insert(id, std::move(rule));
}

// Rules run while actions_ is being iterated, so a rule must not call Action or Bind with a new
// number: the insertion could invalidate the iterator.
void CommandSet::Refresh() {
  for (auto it = actions_.begin(); it != actions_.end(); ++it) {
    const int id = it.key();
    QAction* action = it.value();
    const bool bound = handlers_.contains(id);
    // Without a handler a command is disabled whatever its rule says; with a handler but no rule
    // it is enabled.
    bool enabled = bound;
    if (bound && enabled_rules_.contains(id)) enabled = enabled_rules_[id]();
    if (action->isEnabled() != enabled) action->setEnabled(enabled);
    if (checked_rules_.contains(id)) {
      const bool checked = checked_rules_[id]();
      if (action->isChecked() != checked) action->setChecked(checked);
    }
    if (text_rules_.contains(id)) {
      const QString text = text_rules_[id]();
      if (action->text() != text) action->setText(text);
    }
  }
}

// Refreshes first so that the enabled state is current and not left from the last command. False
// means unbound or disabled; true means only that the action was triggered, not that its handler
// succeeded.
bool CommandSet::Trigger(int id) {
  Refresh();
  QAction* action = Action(id);
  if (!handlers_.contains(id) || !action->isEnabled()) return false;
  action->trigger();
  return true;
}

// Appends to the menu without clearing it. A separator is only remembered at its 0 and added when
// another entry follows, so the bound commands A and B in {0, A, 0, 0, B, 0} give A, one
// separator, B.
void CommandSet::FillMenu(QMenu* menu, const MenuSpec& layout) {
  bool pending_separator = false;
  bool any = false;
  std::vector<bool> placed(layout.submenus.size(), false);
  auto add_submenu = [&](const MenuSpec& sub) {
    QMenu* child = new QMenu(sub.title, menu);
    FillMenu(child, sub);
    // A submenu with no visible commands is dropped before the pending separator is used, so that
    // separator can still serve the next entry.
    if (child->isEmpty()) {
      delete child;
      return;
    }
    if (pending_separator) menu->addSeparator();
    pending_separator = false;
    menu->addMenu(child);
    any = true;
  };
  for (int id : layout.ids) {
    if (id == 0) {
      // Stays false while nothing has been added, which drops a leading separator.
      pending_separator = any;
      continue;
    }
    if (id < 0) {
      // Reverses SubmenuAt: index 2 is stored as -3, and -1 - (-3) gives 2 again. An index past
      // the end of submenus is skipped.
      const auto index = static_cast<std::size_t>(-1 - id);
      if (index < layout.submenus.size()) {
        placed[index] = true;
        add_submenu(layout.submenus[index]);
      }
      continue;
    }
    // Commands that are always disabled by rule (Cut, Copy, Paste) are shown
    // even without a handler.
    if (!handlers_.contains(id) && !enabled_rules_.contains(id)) continue;
    if (pending_separator) menu->addSeparator();
    pending_separator = false;
    menu->addAction(Action(id));
    any = true;
  }
  // Submenus without a mark in `ids` follow in their own order; `placed` keeps a marked one from
  // being added twice.
  for (std::size_t i = 0; i < layout.submenus.size(); ++i)
    if (!placed[i]) add_submenu(layout.submenus[i]);
  Refresh();
}

// Stricter than FillMenu: an enabling rule alone does not bring a command onto the bar, and a 0
// makes no separator.
void CommandSet::FillToolBar(QToolBar* bar, const std::vector<int>& ids) {
  for (int id : ids)
    if (handlers_.contains(id)) bar->addAction(Action(id));
  Refresh();
}

}  // namespace tl::app
