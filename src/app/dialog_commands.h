// The menu commands that open this program's dialogs: File "Setup...",
// the Edit menu's item commands (add, modify, delete, make current,
// capture) and Help's About box. The main window hands over what they reach
// through a host value and binds them with one call.
//
// Threads: the GUI thread.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "app/command_table.h"
#include "base/ui_port.h"
#include "model/doc.h"
#include "notify/notifier_client.h"
#include "settings/app_values.h"
#include "settings/locations.h"
#include "settings/secrets.h"

namespace tl::app {

struct DialogCommandHost {
  CWathDoc* doc = nullptr;
  UserInterfacePort* ui = nullptr;
  QWidget* window = nullptr;  // parent of the dialogs
  QWidget* tree = nullptr;    // the Delete key works while it has the focus
  std::function<int()> selected;
  // Selects an item (after an import, the first new one).
  std::function<void(int id)> select;
  // The browser's current page for "Capture Channel from Browser".
  std::function<CaptureSource()> capture;
  // After a command changed the tree: apply its messages, refresh the status.
  std::function<void()> after_command;
  // After an import: asks whether the Administrative items it brought (held
  // now, not in `held_before`) may run their command files.
  std::function<void(const std::vector<int>& held_before)> allow_command_files;
  // The Setup sheet.
  SettingsLocations locations;
  const SecretBox* secrets = nullptr;
  AppValues* app = nullptr;
  NotifierClient* notifier = nullptr;  // the E-mail and Pager pages' buttons
  // Called after Setup when "Use an External Browser" changed.
  std::function<void(bool external_browser)> layout_changed;
  // Called after Setup when it named another browser program.
  std::function<void()> browser_changed;
  // Called after Setup, as the settings may have been read again.
  std::function<void()> settings_changed;
};

void BindDialogCommands(CommandSet& commands, const DialogCommandHost& host);

}  // namespace tl::app
