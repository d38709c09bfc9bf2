/*
 * Keeps two copies of the settings for one run of the dialog: the values it was opened with, as
 * the baseline for the checks, and the edited values that the pages write into. The constructor
 * loads the pages from the edited copy. Leaving a tab and pressing OK both go through LeavePage,
 * which stores first and then checks. Nothing reaches the file or the caller's AppValues until
 * OpenSetup saves after an accepted sheet.
 */
#include "app/setup_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialog_widgets.h"
#include "app/setup_general_pages.h"
#include "app/setup_notify_pages.h"
#include "settings/settings_file.h"

namespace tl::app {

namespace {

// The user's scripts beside the settings file, then those that come with
// the program.
QStringList ScriptDirs(const AppValues& app) {
  QStringList dirs;
  // With "/a/b/tl.ini" the last slash is at 4, so the first five characters, "/a/b/", are taken. A
  // path without a slash adds only the program's directory.
  const auto slash = app.ini_path.rfind('/');
  if (slash != std::string::npos) dirs << Q(app.ini_path.substr(0, slash + 1));
  dirs << Q(app.installation_dir);
  return dirs;
}

}  // namespace

SetupSheetDialog::SetupSheetDialog(const Settings& opened, const AppValues& app,
                                   UserInterfacePort& ui, SetupFileDialogs dialogs, QWidget* parent,
                                   NotifierClient* notifier)
    : QDialog(parent), opened_(opened), edited_(opened), app_(app), ui_(ui) {
  setWindowTitle(QStringLiteral("Setup"));
  setModal(true);
  tabs_ = new CheckedTabs;
  pages_ = {new SetupGeneralPage(dialogs),
            new SetupBrowserPage(dialogs),
            new SetupMonitorPage,
            new SetupPresentationPage,
            new SetupEmailPage(notifier, ui),
            new SetupPagerPage(ScriptDirs(app), notifier, ui, app.app_title),
            new SetupProxyPage,
            new SetupPublishPage(dialogs)};
  // Tabs are added in the order of pages_, so a tab's index is also the page's index in LeavePage
  // and accept.
  for (SetupPage* page : pages_) {
    page->Load(edited_);
    tabs_->addTab(page, page->Title());
  }
  tabs_->ShowPage(0);
  // Set after the loop, so the check cannot run while pages are still being loaded and added.
  tabs_->SetLeaveCheck([this](int leaving) { return LeavePage(leaving, true); });

  buttons_ = OkCancelButtons(this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons_);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool SetupSheetDialog::LeavePage(int index, bool notices) {
  SetupPage* page = pages_.at(static_cast<std::size_t>(index));
  // Stored before the check, which reads the edited values rather than the fields. The values stay
  // in edited_ even when the page is then held back.
  page->Store(edited_);
  const auto notice = page->Check(edited_, opened_, app_);
  if (!notice || (notice->may_leave && !notices)) return true;
  ui_.ShowMessage(notice->text, std::string(),
                  notice->may_leave ? MessageIcon::Information : MessageIcon::Warning,
                  MessageButtons::Ok);
  return notice->may_leave;
}

void SetupSheetDialog::accept() {
  // The current page is left as by a page change. The others were either
  // never changed or already showed their notices when they were left, so
  // only what blocks the save is shown for them.
  const int current = tabs_->currentIndex();
  if (!LeavePage(current, true)) return;
  for (int index = 0; index < page_count(); ++index) {
    if (index == current) continue;
    // Brought to the front before its check, so a blocking message appears over the page it
    // concerns, and that page stays open when OK is refused.
    tabs_->ShowPage(index);
    if (!LeavePage(index, false)) return;
  }
  tabs_->ShowPage(current);
  QDialog::accept();
}

SetupOutcome OpenSetup(QWidget* parent, const SettingsLocations& locations, const SecretBox* box,
                       UserInterfacePort& ui, AppValues& app, SetupFileDialogs dialogs,
                       NotifierClient* notifier) {
  SetupOutcome outcome;
  const Settings opened = ReadSettings(locations, box);
  SetupSheetDialog sheet(opened, app, ui, std::move(dialogs), parent, notifier);
  if (sheet.exec() != QDialog::Accepted) return outcome;
  outcome.accepted = true;
  // Both old values are copied before SaveSettings, which updates `app`; read afterwards they
  // would equal the new ones and no change would be reported.
  const bool external_before = app.use_external_browser;
  const std::string browser_before = app.settings.browser.browser;
  outcome.saved = SaveSettings(sheet.edited(), box, ui, app);
  outcome.external_browser_changed = app.use_external_browser != external_before;
  outcome.browser_changed = app.settings.browser.browser != browser_before;
  return outcome;
}

}  // namespace tl::app
