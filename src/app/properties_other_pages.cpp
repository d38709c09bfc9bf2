/*
 * Five pages of a property sheet, each turning a few record fields into Qt controls and back. A
 * page builds its controls once, in the constructor; Load copies the record into them and Store
 * copies them out again, so the two must cover the same fields. Check judges the values that Store
 * has written, with the typed password confirmation as the one extra taken from a control, and so
 * must run after Store. Pages with rules leave the verdict to a model function and pass its
 * optional message through one shared helper. The Notification and Publish pages keep the base
 * class answer, which lets the user leave.
 */
#include "app/properties_other_pages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/dialog_widgets.h"
#include "model/property_checks.h"

namespace tl::app {

namespace {

// Turns a check's optional message into the answer Check has to give: true, with nothing shown,
// when there is no message, and false after a warning when there is one. True therefore means that
// the page may be left, and callers move the focus only after a false.
bool Refuse(const std::optional<std::string>& message, UserInterfacePort& ui) {
  if (!message) return true;
  ui.ShowMessage(*message, std::string(), MessageIcon::Warning, MessageButtons::Ok);
  return false;
}

}  // namespace

// Archive

PropertiesArchivePage::PropertiesArchivePage(QWidget* parent) : PropertiesPage(parent) {
  keep_ = new QSpinBox;
  keep_->setObjectName(QStringLiteral("keepVersions"));
  // QSpinBox keeps its value inside this range, so a record holding 150 would show 99 here and get
  // 99 back from Store.
  keep_->setRange(0, 99);
  auto* row = new QHBoxLayout;
  row->addWidget(BuddyLabel(QStringLiteral("&Keep"), keep_));
  row->addWidget(keep_);
  row->addWidget(new QLabel(QStringLiteral("older versions of this Channel.")));
  row->addStretch();
  auto* layout = new QVBoxLayout(this);
  // The row's widgets were created without a parent. Adding the row to a layout installed on the
  // page makes them children of the page, which then deletes them.
  layout->addLayout(row);
  layout->addStretch();
}

void PropertiesArchivePage::Load(const ProfileValues& v) { keep_->setValue(v.KeepVersions); }

void PropertiesArchivePage::Store(ProfileValues& v) const { v.KeepVersions = keep_->value(); }

bool PropertiesArchivePage::Check(ProfileValues& v, UserInterfacePort& ui) {
  if (Refuse(CheckArchivePage(v), ui)) return true;
  // The spin box is the only input on this page, so a refused value can only be corrected there.
  keep_->setFocus();
  return false;
}

// Presentation

PropertiesPresentationPage::PropertiesPresentationPage(QWidget* parent) : PropertiesPage(parent) {
  // The two groups repeat the same words, so their shortcut letters are picked from different
  // places: B and C for new information, R and O for deleted. With E, S and G all seven letters
  // differ; keep it so when adding a box.
  new_border_ = NamedCheckBox("Use &Border", "newBorder");
  new_background_ = NamedCheckBox("Use Background &Color", "newBackground");
  new_emphasis_ = NamedCheckBox("&Emphasize Text", "newEmphasis");
  deleted_border_ = NamedCheckBox("Use Bo&rder", "deletedBorder");
  deleted_background_ = NamedCheckBox("Use Background C&olor", "deletedBackground");
  deleted_strikeout_ = NamedCheckBox("&Strike-out Text", "deletedStrikeout");
  group_changes_ = NamedCheckBox("&Group Consecutive Differences", "groupChanges");

  auto* added = new QGroupBox(QStringLiteral("New Information"));
  auto* added_layout = new QVBoxLayout(added);
  added_layout->addWidget(new_border_);
  added_layout->addWidget(new_background_);
  added_layout->addWidget(new_emphasis_);
  auto* deleted = new QGroupBox(QStringLiteral("Deleted Information"));
  auto* deleted_layout = new QVBoxLayout(deleted);
  deleted_layout->addWidget(deleted_border_);
  deleted_layout->addWidget(deleted_background_);
  deleted_layout->addWidget(deleted_strikeout_);
  auto* groups = new QHBoxLayout;
  groups->addWidget(added);
  groups->addWidget(deleted);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(groups);
  layout->addWidget(group_changes_);
  layout->addStretch();
}

// A nonzero field counts as on, whatever its number. Store writes back plain true or false, so a
// loaded 2 would not come back as 2.
void PropertiesPresentationPage::Load(const ProfileValues& v) {
  new_border_->setChecked(v.NewBorder != 0);
  new_background_->setChecked(v.NewBackground != 0);
  new_emphasis_->setChecked(v.NewEmphasis != 0);
  deleted_border_->setChecked(v.DeletedBorder != 0);
  deleted_background_->setChecked(v.DeletedBackground != 0);
  deleted_strikeout_->setChecked(v.DeletedStrikeout != 0);
  group_changes_->setChecked(v.GroupChanges != 0);
}

void PropertiesPresentationPage::Store(ProfileValues& v) const {
  v.NewBorder = new_border_->isChecked();
  v.NewBackground = new_background_->isChecked();
  v.NewEmphasis = new_emphasis_->isChecked();
  v.DeletedBorder = deleted_border_->isChecked();
  v.DeletedBackground = deleted_background_->isChecked();
  v.DeletedStrikeout = deleted_strikeout_->isChecked();
  v.GroupChanges = group_changes_->isChecked();
}

bool PropertiesPresentationPage::Check(ProfileValues& v, UserInterfacePort& ui) {
  // Unlike the Archive and User ID pages, a refusal here leaves the focus where it was.
  return Refuse(CheckPresentationPage(v), ui);
}

// Notification

PropertiesNotificationPage::PropertiesNotificationPage(QWidget* parent) : PropertiesPage(parent) {
  on_screen_ = NamedCheckBox("&On-screen", "notifyOnScreen");
  email_ = NamedCheckBox("&E-mail", "notifyEmail");
  pager_ = NamedCheckBox("&Alphanumeric Pager", "notifyPager");
  auto* group = new QGroupBox(QStringLiteral("Notify of relevant updates by"));
  auto* group_layout = new QVBoxLayout(group);
  group_layout->addWidget(on_screen_);
  group_layout->addWidget(email_);
  group_layout->addWidget(pager_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addStretch();
}

void PropertiesNotificationPage::Load(const ProfileValues& v) {
  on_screen_->setChecked(v.NotifyOnScreen != 0);
  email_->setChecked(v.NotifyEmail != 0);
  pager_->setChecked(v.NotifyPager != 0);
}

void PropertiesNotificationPage::Store(ProfileValues& v) const {
  v.NotifyOnScreen = on_screen_->isChecked();
  v.NotifyEmail = email_->isChecked();
  v.NotifyPager = pager_->isChecked();
}

// User ID

PropertiesUserIdPage::PropertiesUserIdPage(QWidget* parent) : PropertiesPage(parent) {
  user_id_ = new QLineEdit;
  user_id_->setObjectName(QStringLiteral("userId"));
  password_ = new QLineEdit;
  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);
  confirmation_ = new QLineEdit;
  confirmation_->setObjectName(QStringLiteral("confirmation"));
  confirmation_->setEchoMode(QLineEdit::Password);
  // Both radio buttons become children of the page and belong to no button group, so Qt makes them
  // exclusive by itself: checking one clears the other. Load relies on this by setting only the
  // chosen button, and Store by reading only one of them.
  ignore_ = new QRadioButton(QStringLiteral("&Ignore Channels requiring User ID and Password"));
  ignore_->setObjectName(QStringLiteral("ignoreLogin"));
  prompt_ = new QRadioButton(QStringLiteral("P&rompt when User ID and Password required"));
  prompt_->setObjectName(QStringLiteral("promptForLogin"));

  auto* form = new QFormLayout;
  form->addRow(BuddyLabel(QStringLiteral("&User ID:"), user_id_), user_id_);
  form->addRow(BuddyLabel(QStringLiteral("&Password:"), password_), password_);
  form->addRow(BuddyLabel(QStringLiteral("&Confirm Password:"), confirmation_), confirmation_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(ignore_);
  layout->addWidget(prompt_);
  layout->addStretch();
}

void PropertiesUserIdPage::Load(const ProfileValues& v) {
  user_id_->setText(Q(v.UserId));
  password_->setText(Q(v.Password));
  // The confirmation starts equal to the stored password, so a page the user has not touched shows
  // no mismatch when it is checked.
  confirmation_->setText(Q(v.Password));
  (v.PromptForLogin ? prompt_ : ignore_)->setChecked(true);
}

// The confirmation has no field in the values and is left out here; Check reads it straight from
// its control.
void PropertiesUserIdPage::Store(ProfileValues& v) const {
  v.UserId = S(user_id_->text());
  v.Password = S(password_->text());
  v.PromptForLogin = prompt_->isChecked();
}

bool PropertiesUserIdPage::Check(ProfileValues& v, UserInterfacePort& ui) {
  const auto message = CheckUserIdPage(v, S(confirmation_->text()));
  if (Refuse(message, ui)) return true;
  // A mismatch asks for both again; a missing user id asks for that.
  if (v.UserId.empty() && v.Password == S(confirmation_->text())) {
    // Reached with no user id and matching passwords, for example "abc" typed twice: the passwords
    // stay as they are.
    user_id_->setFocus();
  } else {
    // Reached with, say, "abc" against "abd", even if the user id is empty too. The old
    // confirmation is dropped so that it must be typed anew, and the selected password is replaced
    // by the next keystroke.
    confirmation_->clear();
    password_->setFocus();
    password_->selectAll();
  }
  return false;
}

// Publish

PropertiesPublishPage::PropertiesPublishPage(QWidget* parent) : PropertiesPage(parent) {
  in_guide_ = NamedCheckBox("&Include this Subject/Channel in the Channel Guide", "inChannelGuide");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(in_guide_);
  layout->addStretch();
}

void PropertiesPublishPage::Load(const ProfileValues& v) {
  in_guide_->setChecked(v.InChannelGuide != 0);
}

void PropertiesPublishPage::Store(ProfileValues& v) const {
  v.InChannelGuide = in_guide_->isChecked();
}

}  // namespace tl::app
