/*
 * Moves the general values of an item between a ProfileValues record and the page's controls. Load
 * fills the controls and Store writes them back; Check then tests the record, not the controls, so
 * it depends on Store having run on the same record. The sheet mode given to the constructor
 * decides which controls can be used and whether Check treats the item as a Channel.
 */
#include "app/properties_general_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/dialog_widgets.h"
#include "model/property_checks.h"

namespace tl::app {

PropertiesGeneralPage::PropertiesGeneralPage(SheetMode mode, QWidget* parent)
    : PropertiesPage(parent), mode_(mode) {
  name_ = new QLineEdit;
  name_->setObjectName(QStringLiteral("name"));
  location_ = new QLineEdit;
  location_->setObjectName(QStringLiteral("location"));
  description_ = new QPlainTextEdit;
  description_->setObjectName(QStringLiteral("description"));
  // Lets the Tab key move on to the next control instead of typing a tab into the description.
  description_->setTabChangesFocus(true);
  description_->setFixedHeight(description_->fontMetrics().lineSpacing() * 4 + 12);

  auto* fields = new QGridLayout;
  fields->addWidget(BuddyLabel(QStringLiteral("&Name:"), name_), 0, 0);
  fields->addWidget(name_, 0, 1);
  fields->addWidget(BuddyLabel(QStringLiteral("&Location:"), location_), 1, 0);
  fields->addWidget(location_, 1, 1);
  auto* description_label = BuddyLabel(QStringLiteral("&Description:"), description_);
  fields->addWidget(description_label, 2, 0, Qt::AlignTop);
  fields->addWidget(description_, 2, 1);

  follow_links_ = new QCheckBox(QStringLiteral("&Follow links"));
  follow_links_->setObjectName(QStringLiteral("followLinks"));
  depth_ = new QSpinBox;
  depth_->setObjectName(QStringLiteral("linkDepth"));
  // The spin box holds any loaded depth within this range: a value of 5 would show as 3, and Store
  // would write 3.
  depth_->setRange(0, 3);
  external_links_ = new QCheckBox(QStringLiteral("Including &external links."));
  external_links_->setObjectName(QStringLiteral("externalLinks"));
  schedule_new_pages_ =
      new QRadioButton(QStringLiteral("&Apply update schedule from this Channel to new pages, or"));
  schedule_new_pages_->setObjectName(QStringLiteral("scheduleNewPages"));
  manual_only_ = new QRadioButton(QStringLiteral("Set to &manual update only."));
  manual_only_->setObjectName(QStringLiteral("manualOnly"));

  auto* depth_row = new QHBoxLayout;
  depth_row->addWidget(follow_links_);
  depth_row->addSpacing(12);
  depth_row->addWidget(BuddyLabel(QStringLiteral("To a de&pth of"), depth_));
  depth_row->addWidget(depth_);
  depth_row->addWidget(new QLabel(QStringLiteral("levels")));
  depth_row->addStretch();
  // Both radio buttons become children of this box through its layout, which makes them exclude
  // each other. Store can therefore read just one of them.
  auto* links = new QGroupBox(QStringLiteral("Links"));
  auto* links_layout = new QVBoxLayout(links);
  links_layout->addLayout(depth_row);
  links_layout->addWidget(external_links_);
  links_layout->addWidget(schedule_new_pages_);
  links_layout->addWidget(manual_only_);

  render_page_ =
      new QCheckBox(QStringLiteral("&Render the page with the browser engine before comparing"));
  render_page_->setObjectName(QStringLiteral("renderPage"));

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(render_page_);
  layout->addWidget(links);
  layout->addStretch();

  connect(follow_links_, &QCheckBox::toggled, this, &PropertiesGeneralPage::UpdateEnabling);
  // Disabling the group box also disables what it contains. UpdateEnabling may still enable the
  // depth or the radio buttons later, but they stay unusable as long as the box is disabled.
  if (mode_ == SheetMode::Subject) {
    location_->setEnabled(false);
    render_page_->setEnabled(false);
    links->setEnabled(false);
  }
  // The limit holds for text set by Load as well as for typing.
  name_->setMaxLength(1000);
}

// Only the controls that depend on following links are switched; their values are kept.
void PropertiesGeneralPage::UpdateEnabling() {
  const bool following = follow_links_->isChecked();
  depth_->setEnabled(following);
  external_links_->setEnabled(following);
  schedule_new_pages_->setEnabled(following);
  manual_only_->setEnabled(following);
}

void PropertiesGeneralPage::Load(const ProfileValues& v) {
  name_->setText(Q(v.Name));
  location_->setText(Q(v.Location));
  description_->setPlainText(ToEditorLines(v.Description));
  follow_links_->setChecked(v.FollowLinks != 0);
  depth_->setValue(v.LinkDepth);
  external_links_->setChecked(v.FollowExternalLinks != 0);
  render_page_->setChecked(v.RenderPage != 0);
  (v.ScheduleNewPages ? schedule_new_pages_ : manual_only_)->setChecked(true);
  // Needed besides the toggled signal, which comes only on a change: loading an item without link
  // following into a fresh, unticked box sends none, and the dependent controls would stay
  // enabled.
  UpdateEnabling();
}

// Disabled controls are stored too. With link following off, a depth of 2 is still written as 2
// and is there again when following is turned on.
void PropertiesGeneralPage::Store(ProfileValues& v) const {
  v.Name = S(name_->text());
  v.Location = S(location_->text());
  v.Description = FromEditorLines(description_->toPlainText());
  v.FollowLinks = follow_links_->isChecked();
  v.LinkDepth = depth_->value();
  v.FollowExternalLinks = external_links_->isChecked();
  v.RenderPage = render_page_->isChecked();
  v.ScheduleNewPages = schedule_new_pages_->isChecked();
}

// The check may change the record, so its results are copied back into the fields. On failure the
// user gets a warning and focus goes to the name if it is empty, otherwise to the location; false
// tells the caller that the values were refused.
bool PropertiesGeneralPage::Check(ProfileValues& v, UserInterfacePort& ui) {
  auto message = CheckGeneralPage(v, mode_ == SheetMode::Channel);
  // The trimmed name goes back into its field even when the location is
  // refused; a refused location stays as typed.
  name_->setText(Q(v.Name));
  if (message) {
    ui.ShowMessage(*message, std::string(), MessageIcon::Warning, MessageButtons::Ok);
    (v.Name.empty() ? name_ : location_)->setFocus();
    return false;
  }
  // Reached only when the check passed, so the field now shows the location as the record holds
  // it.
  location_->setText(Q(v.Location));
  return true;
}

}  // namespace tl::app
