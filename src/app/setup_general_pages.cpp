/*
 * Builds four Setup pages and carries values between the settings and their widgets. Loading fills
 * the widgets, storing writes them into a settings object, and the checks pass such an object to
 * shared rule functions and may move the focus to the field to correct. The checks judge the
 * settings they are given but choose the field from the widgets, so the page has to be stored into
 * those settings first. File dialogs come in as function objects, which lets a caller replace the
 * standard ones.
 */
#include "app/setup_general_pages.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

#include "app/dialog_widgets.h"

namespace tl::app {

// Both functions return an empty string when the user cancels, and the pages rely on that to leave
// their fields alone.
SetupFileDialogs StandardFileDialogs() {
  SetupFileDialogs dialogs;
  dialogs.directory = [](QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start);
  };
  dialogs.program = [](QWidget* parent, const QString& start) {
    // Programs here carry no extension, so every file is offered.
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Find Browser"), start,
                                        QStringLiteral("Programs (*)"));
  };
  return dialogs;
}

// Directory values end in a slash: "/srv/guide" becomes "/srv/guide/", while "/srv/guide/" and "/"
// stay as they are. An empty string stays empty, since adding a slash would turn it into the root
// directory.
QString AsDirectoryValue(const QString& chosen) {
  if (chosen.isEmpty() || chosen.endsWith(QLatin1Char('/'))) return chosen;
  return chosen + QLatin1Char('/');
}

namespace {

QPushButton* BrowseButton(const char* name) {
  auto* button = new QPushButton(QStringLiteral("Browse..."));
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

// Where a file dialog starts: the directory typed, when there is one.
QString StartFor(const QLineEdit* field) {
  // Trimming makes a field of blanks count as empty, so the dialog then starts in the home
  // directory. The field itself is not changed.
  const QString typed = field->text().trimmed();
  return typed.isEmpty() ? QDir::homePath() : typed;
}

}  // namespace

// General

SetupGeneralPage::SetupGeneralPage(SetupFileDialogs dialogs, QWidget* parent)
    : SetupPage(parent), dialogs_(std::move(dialogs)) {
  installation_ = new QLineEdit;
  installation_->setObjectName(QStringLiteral("installationDir"));
  working_ = new QLineEdit;
  working_->setObjectName(QStringLiteral("workingDir"));
  browse_installation_ = BrowseButton("browseInstallation");
  browse_working_ = BrowseButton("browseWorking");
  free_disk_ = new NumberCombo({1, 5, 10, 15});
  free_disk_->setObjectName(QStringLiteral("minFreeDisk"));
  // The combo cannot be edited, yet loading and storing still carry its value, so the setting
  // passes through the page. Its label is greyed out to match.
  free_disk_->setEnabled(false);

  auto* grid = new QGridLayout;
  grid->addWidget(BuddyLabel(QStringLiteral("&Installation Directory:"), installation_), 0, 0);
  grid->addWidget(installation_, 0, 1);
  grid->addWidget(browse_installation_, 0, 2);
  grid->addWidget(BuddyLabel(QStringLiteral("&Working Directory:"), working_), 1, 0);
  grid->addWidget(working_, 1, 1);
  grid->addWidget(browse_working_, 1, 2);
  auto* disk_row = new QHBoxLayout;
  disk_row->addWidget(free_disk_);
  disk_row->addWidget(new QLabel(QStringLiteral("Mb")));
  disk_row->addStretch();
  auto* disk_label = new QLabel(QStringLiteral("Minimum Free Disk Size:"));
  disk_label->setEnabled(false);
  grid->addWidget(disk_label, 2, 0);
  grid->addLayout(disk_row, 2, 1);
  grid->setColumnMinimumWidth(1, 260);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addStretch();

  // Shared by both Browse buttons. The dialog starts at the directory in the field, and a
  // cancelled dialog leaves the text untouched.
  auto browse = [this](QLineEdit* field, const QString& title) {
    const QString chosen = dialogs_.directory(this, title, StartFor(field));
    if (!chosen.isEmpty()) field->setText(AsDirectoryValue(chosen));
  };
  // `browse` is captured by value because the local lambda is gone once the constructor returns.
  // The field pointers are read through `this` at the time of the click.
  connect(browse_installation_, &QPushButton::clicked, this,
          [this, browse] { browse(installation_, QStringLiteral("Installation Directory")); });
  connect(browse_working_, &QPushButton::clicked, this,
          [this, browse] { browse(working_, QStringLiteral("Working Directory")); });
}

void SetupGeneralPage::Load(const Settings& s) {
  installation_->setText(Q(s.general.installation_dir));
  working_->setText(Q(s.general.working_dir));
  free_disk_->SetValue(s.general.min_free_disk);
}

// The paths are written as typed, without trimming or adding a slash; only a directory picked
// through Browse gets its slash here.
void SetupGeneralPage::Store(Settings& s) const {
  s.general.installation_dir = S(installation_->text());
  s.general.working_dir = S(working_->text());
  s.general.min_free_disk = free_disk_->Value();
}

std::optional<PageNotice> SetupGeneralPage::Check(const Settings& edited, const Settings& opened,
                                                  const AppValues& app) const {
  // The opened settings go along with the edited ones, so the rule can compare the two.
  auto notice = CheckGeneralPage(edited.general, opened.general, app.app_title);
  // A notice that still lets the user leave does not move the focus. Only one that holds the page
  // open points at a field.
  if (notice && !notice->may_leave) {
    // The installation field comes first: with both fields blank it gets the focus, and with only
    // the working directory blank the focus goes there. If neither is blank, the working directory
    // gets it.
    QLineEdit* empty = installation_->text().trimmed().isEmpty() ? installation_ : working_;
    empty->setFocus();
  }
  return notice;
}

// Browser

SetupBrowserPage::SetupBrowserPage(SetupFileDialogs dialogs, QWidget* parent)
    : SetupPage(parent), dialogs_(std::move(dialogs)) {
  external_ =
      new QCheckBox(QStringLiteral("&Use an External Browser (such as Firefox or Chromium)"));
  external_->setObjectName(QStringLiteral("useExternalBrowser"));
  browser_ = new QLineEdit;
  browser_->setObjectName(QStringLiteral("browser"));
  find_ = new QPushButton(QStringLiteral("&Find Browser"));
  find_->setObjectName(QStringLiteral("findBrowser"));
  page_cache_ = new NumberCombo({5, 10, 15, 20});
  page_cache_->setObjectName(QStringLiteral("maxWebPageCache"));
  image_cache_ = new NumberCombo({256, 512, 1024, 2048});
  image_cache_->setObjectName(QStringLiteral("imageCacheSize"));
  load_images_ = new QCheckBox(QStringLiteral("&Display Images"));
  load_images_->setObjectName(QStringLiteral("loadImages"));

  auto* external_group = new QGroupBox(QStringLiteral("External Browser"));
  auto* external_layout = new QGridLayout(external_group);
  external_layout->addWidget(external_, 0, 0, 1, 3);
  external_layout->addWidget(BuddyLabel(QStringLiteral("&Browser:"), browser_), 1, 0);
  external_layout->addWidget(browser_, 1, 1);
  external_layout->addWidget(find_, 1, 2);

  auto* internal_group = new QGroupBox(QStringLiteral("Internal Browser"));
  auto* internal_layout = new QGridLayout(internal_group);
  internal_layout->addWidget(BuddyLabel(QStringLiteral("Maximum Channel &Cache:"), page_cache_), 0,
                             0);
  internal_layout->addWidget(page_cache_, 0, 1);
  internal_layout->addWidget(new QLabel(QStringLiteral("pages")), 0, 2);
  internal_layout->addWidget(BuddyLabel(QStringLiteral("&Image Cache Size:"), image_cache_), 1, 0);
  internal_layout->addWidget(image_cache_, 1, 1);
  internal_layout->addWidget(new QLabel(QStringLiteral("Kb")), 1, 2);
  internal_layout->addWidget(load_images_, 2, 0, 1, 3);
  // An empty fourth column takes the spare width, so the unit labels stay next to their combos.
  internal_layout->setColumnStretch(3, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(external_group);
  layout->addWidget(internal_group);
  layout->addStretch();

  // The result is a program and not a directory, so it is set unchanged, without a trailing slash.
  // The dialog opens at the program already named in the field, or in the home directory when the
  // field is blank.
  connect(find_, &QPushButton::clicked, this, [this] {
    const QString chosen = dialogs_.program(this, StartFor(browser_));
    if (!chosen.isEmpty()) browser_->setText(chosen);
  });
}

void SetupBrowserPage::Load(const Settings& s) {
  external_->setChecked(s.browser.use_external_browser);
  browser_->setText(Q(s.browser.browser));
  page_cache_->SetValue(s.browser.max_web_page_cache);
  image_cache_->SetValue(s.browser.image_cache_size);
  load_images_->setChecked(s.browser.load_images);
}

// The browser path is stored even while the external browser is switched off, so switching it off
// does not lose the path.
void SetupBrowserPage::Store(Settings& s) const {
  s.browser.use_external_browser = external_->isChecked();
  s.browser.browser = S(browser_->text());
  s.browser.max_web_page_cache = page_cache_->Value();
  s.browser.image_cache_size = image_cache_->Value();
  s.browser.load_images = load_images_->isChecked();
}

std::optional<PageNotice> SetupBrowserPage::Check(const Settings& edited, const Settings&,
                                                  const AppValues&) const {
  auto notice = CheckBrowserPage(edited.browser);
  // Whatever the notice says, the focus goes to the browser path, including for a notice that
  // would let the user leave.
  if (notice) browser_->setFocus();
  return notice;
}

// Monitor

SetupMonitorPage::SetupMonitorPage(QWidget* parent) : SetupPage(parent) {
  retries_ = new NumberCombo(1, 5, 1);
  retries_->setObjectName(QStringLiteral("retries"));
  warning_count_ = new NumberCombo({1, 2, 3, 4, 5, 10, 15, 20, 40, 60});
  warning_count_->setObjectName(QStringLiteral("warningCount"));
  on_startup_ = new QCheckBox(QStringLiteral("&Enable the Automatic Channel Update Schedule"));
  on_startup_->setObjectName(QStringLiteral("enableMonitorOnStartup"));
  connections_ = new NumberCombo(1, 16, 1);
  connections_->setObjectName(QStringLiteral("connections"));
  chunk_pause_ = new QSpinBox;
  chunk_pause_->setObjectName(QStringLiteral("chunkPause"));
  // A spin box goes from 0 to 99 unless told otherwise, so the ranges here must be set before
  // values are loaded. They also clamp what is loaded: a pause of 700000 shows as 600000, which is
  // ten minutes, and storing the page writes the clamped number.
  chunk_pause_->setRange(0, 600000);
  chunk_pause_->setSingleStep(100);
  transfer_time_limit_ = new QSpinBox;
  transfer_time_limit_->setObjectName(QStringLiteral("transferTimeLimit"));
  // The limit cannot be zero: a setting of 0 loads as 1 second. The arrows move in steps of 30,
  // but any whole number in the range can be typed.
  transfer_time_limit_->setRange(1, kMaxTransferTimeLimit);
  transfer_time_limit_->setSingleStep(30);
  max_page_size_ = new QSpinBox;
  max_page_size_->setObjectName(QStringLiteral("maxPageSize"));
  max_page_size_->setRange(1, kMaxPageSizeLimit);
  max_linked_pages_ = new QSpinBox;
  max_linked_pages_->setObjectName(QStringLiteral("maxLinkedPages"));
  // The only upper bound is what an int can hold. At least one linked page is required, so 0
  // cannot be entered here.
  max_linked_pages_->setRange(1, std::numeric_limits<int>::max());
  max_linked_pages_->setSingleStep(100);

  auto* retrieval = new QGroupBox(QStringLiteral("Channel Retrieval"));
  auto* retrieval_layout = new QGridLayout(retrieval);
  retrieval_layout->addWidget(BuddyLabel(QStringLiteral("&Try"), retries_), 0, 0);
  retrieval_layout->addWidget(retries_, 0, 1);
  retrieval_layout->addWidget(new QLabel(QStringLiteral("times to retrieve Channel")), 0, 2);
  retrieval_layout->addWidget(
      BuddyLabel(QStringLiteral("Issue on-screen &notification after"), warning_count_), 1, 0);
  retrieval_layout->addWidget(warning_count_, 1, 1);
  retrieval_layout->addWidget(new QLabel(QStringLiteral("failures to retrieve Channel")), 1, 2);
  retrieval_layout->addWidget(
      BuddyLabel(QStringLiteral("&Simultaneous Channel Updates:"), connections_), 2, 0);
  retrieval_layout->addWidget(connections_, 2, 1);
  retrieval_layout->addWidget(
      BuddyLabel(QStringLiteral("&Pause after each received part (ms):"), chunk_pause_), 3, 0);
  retrieval_layout->addWidget(chunk_pause_, 3, 1);
  retrieval_layout->addWidget(
      BuddyLabel(QStringLiteral("&Give up a transfer after (seconds):"), transfer_time_limit_), 4,
      0);
  retrieval_layout->addWidget(transfer_time_limit_, 4, 1);
  retrieval_layout->addWidget(
      BuddyLabel(QStringLiteral("&Largest page to retrieve (MB):"), max_page_size_), 5, 0);
  retrieval_layout->addWidget(max_page_size_, 5, 1);
  retrieval_layout->addWidget(
      BuddyLabel(QStringLiteral("Linked pages to &follow per Channel:"), max_linked_pages_), 6, 0);
  retrieval_layout->addWidget(max_linked_pages_, 6, 1);
  // As on the browser page, the spare width goes to an empty column after the labels.
  retrieval_layout->setColumnStretch(3, 1);

  auto* automatic = new QGroupBox(QStringLiteral("Automatic Monitoring"));
  auto* automatic_layout = new QHBoxLayout(automatic);
  automatic_layout->addWidget(new QLabel(QStringLiteral("On Startup:")));
  automatic_layout->addWidget(on_startup_);
  automatic_layout->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(retrieval);
  layout->addWidget(automatic);
  layout->addStretch();
}

// The combos take values through their own `SetValue`, the spin boxes through Qt's `setValue`,
// which clamps to the ranges set in the constructor.
void SetupMonitorPage::Load(const Settings& s) {
  retries_->SetValue(s.monitor.retries);
  warning_count_->SetValue(s.monitor.warning_count);
  on_startup_->setChecked(s.monitor.enable_monitor_on_startup);
  connections_->SetValue(s.monitor.connections);
  chunk_pause_->setValue(s.monitor.chunk_pause_ms);
  transfer_time_limit_->setValue(s.monitor.transfer_time_limit);
  max_page_size_->setValue(s.monitor.max_page_size);
  max_linked_pages_->setValue(s.monitor.max_linked_pages);
}

// Every value the constructor made a control for is written, whether or not the user touched it.
void SetupMonitorPage::Store(Settings& s) const {
  s.monitor.retries = retries_->Value();
  s.monitor.warning_count = warning_count_->Value();
  s.monitor.enable_monitor_on_startup = on_startup_->isChecked();
  s.monitor.connections = connections_->Value();
  s.monitor.chunk_pause_ms = chunk_pause_->value();
  s.monitor.transfer_time_limit = transfer_time_limit_->value();
  s.monitor.max_page_size = max_page_size_->value();
  s.monitor.max_linked_pages = max_linked_pages_->value();
}

std::optional<PageNotice> SetupMonitorPage::Check(const Settings& edited, const Settings& opened,
                                                  const AppValues& app) const {
  // The rule sees both the edited and the opened values. No field is focused here, so the notice
  // alone has to tell the user what to change.
  return CheckMonitorPage(edited.monitor, opened.monitor, app.app_title);
}

// Presentation

SetupPresentationPage::SetupPresentationPage(QWidget* parent) : SetupPage(parent) {
  deleted_ = new QCheckBox(QStringLiteral("Include &Deleted Information"));
  deleted_->setObjectName(QStringLiteral("showDeletedText"));
  relevant_ = new QCheckBox(QStringLiteral("Include Only &Relevant Information"));
  relevant_->setObjectName(QStringLiteral("showRelevantText"));
  // The position in this list is the number stored as the view preference: 0 is "No Highlights"
  // and 3 is "All Updates". Reordering the texts would change the meaning of saved settings.
  static const char* const kModes[] = {
      "&No Highlights (used as default when no updates are available)", "&Only Updates",
      "&Highlighted Updates", "&All Updates (to Oldest Version)"};
  auto* modes = new QGroupBox(QStringLiteral("View Preference"));
  auto* modes_layout = new QVBoxLayout(modes);
  // The bound of 4 has to match both the list of texts and the size of `modes_`.
  for (int i = 0; i < 4; ++i) {
    modes_[i] = new QRadioButton(QString::fromUtf8(kModes[i]));
    modes_[i]->setObjectName(QStringLiteral("viewPreference%1").arg(i));
    modes_layout->addWidget(modes_[i]);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(modes);
  layout->addWidget(deleted_);
  layout->addWidget(relevant_);
  layout->addStretch();
}

void SetupPresentationPage::Load(const Settings& s) {
  deleted_->setChecked(s.presentation.show_deleted_text);
  relevant_->setChecked(s.presentation.show_relevant_text);
  const int mode = s.presentation.view_preference;
  // An auto-exclusive group refuses to uncheck its checked button. Switching that off first lets
  // the page show no choice at all: with a stored value of 7 all four buttons end up clear, where
  // otherwise an earlier choice would stay checked.
  for (int i = 0; i < 4; ++i) modes_[i]->setAutoExclusive(false);
  for (int i = 0; i < 4; ++i) modes_[i]->setChecked(i == mode);
  // Exclusivity must come back before the user clicks, or several modes could be checked at once.
  for (int i = 0; i < 4; ++i) modes_[i]->setAutoExclusive(true);
}

// `s` should come in already holding the current settings, because with no button checked its view
// preference is left untouched.
void SetupPresentationPage::Store(Settings& s) const {
  s.presentation.show_deleted_text = deleted_->isChecked();
  s.presentation.show_relevant_text = relevant_->isChecked();
  // A value outside the four choices (a hand-edited file) stays until the
  // user picks one.
  for (int i = 0; i < 4; ++i)
    if (modes_[i]->isChecked()) s.presentation.view_preference = i;
}

}  // namespace tl::app
