// The "Setup" sheet: the settings file on eight pages (General, Browser,
// Monitor, Presentation, E-mail, Pager, Proxy, Publish). Leaving a page runs
// its check: a blocking message keeps the page open, the restart notice
// lets it go. OK saves every section; Cancel changes nothing.
//
// Threads: the GUI thread.
#pragma once

#include <QDialog>
#include <vector>

#include "app/setup_page.h"
#include "base/ui_port.h"
#include "notify/notifier_client.h"
#include "settings/app_values.h"
#include "settings/locations.h"
#include "settings/secrets.h"
#include "settings/settings.h"

class QDialogButtonBox;

namespace tl::app {

class CheckedTabs;

class SetupSheetDialog final : public QDialog {
  Q_OBJECT
 public:
  // `opened` is what the file holds now; `app` gives the title and the
  // templates' directory for the checks.
  // `notifier` drives the E-mail and Pager pages' buttons; null disables them.
  SetupSheetDialog(const Settings& opened, const AppValues& app, UserInterfacePort& ui,
                   SetupFileDialogs dialogs, QWidget* parent = nullptr,
                   NotifierClient* notifier = nullptr);

  const Settings& edited() const { return edited_; }
  CheckedTabs* tabs() const { return tabs_; }
  SetupPage* page(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
  int page_count() const { return static_cast<int>(pages_.size()); }
  QDialogButtonBox* buttons() const { return buttons_; }

  void accept() override;

 private:
  // Stores and checks the page; `notices` false shows only blocking
  // messages (OK's pass over the pages not being left).
  bool LeavePage(int index, bool notices);

  Settings opened_;
  Settings edited_;
  const AppValues& app_;
  UserInterfacePort& ui_;
  CheckedTabs* tabs_;
  QDialogButtonBox* buttons_;
  std::vector<SetupPage*> pages_;
};

struct SetupOutcome {
  bool accepted = false;
  bool saved = false;                     // every value reached the file
  bool external_browser_changed = false;  // the main window takes its other layout
  bool browser_changed = false;           // another browser program was named
};

// `OpenSetup`: reads the file again into the pages, shows the sheet and, on
// OK, saves (with "Setup was not saved to disk" on failure) and updates
// `app`.
SetupOutcome OpenSetup(QWidget* parent, const SettingsLocations& locations, const SecretBox* box,
                       UserInterfacePort& ui, AppValues& app,
                       SetupFileDialogs dialogs = StandardFileDialogs(),
                       NotifierClient* notifier = nullptr);

}  // namespace tl::app
