/*
 * Edits when a Channel is updated: at start-up, by hand, or on chosen days, either once a day or
 * at an interval with an optional time window. The controls form a hierarchy in which the schedule
 * choice governs the days and the repeat choice, and the repeat choice governs the times and the
 * window. UpdateEnabling derives what is enabled from the buttons alone; it runs on each relevant
 * toggle and once at the end of Load. Disabling does not clear a control, so Store writes the
 * values of disabled ones too, and switching to manual keeps the old schedule for later.
 */
#include "app/properties_schedule_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/dialog_widgets.h"
#include "model/property_checks.h"

namespace tl::app {

namespace {

// Makes a new combo on each call, since a widget can stand in only one place. The same range
// serves times of day and the length of the interval.
NumberCombo* Hours() { return new NumberCombo(0, 23, 1); }
NumberCombo* Minutes() { return new NumberCombo(0, 55, 5, 2); }

// The row ends in a stretch, which counts as an item of the layout; code that inserts into the row
// later has to allow for it.
QHBoxLayout* TimeRow(NumberCombo* hour, NumberCombo* minute) {
  auto* row = new QHBoxLayout;
  row->setSpacing(2);
  row->addWidget(hour);
  row->addWidget(new QLabel(QStringLiteral(":")));
  row->addWidget(minute);
  row->addStretch();
  return row;
}

}  // namespace

PropertiesSchedulePage::PropertiesSchedulePage(QWidget* parent) : PropertiesPage(parent) {
  on_startup_ = new QCheckBox(QStringLiteral("Automatically update this Channel on &startup"));
  on_startup_->setObjectName(QStringLiteral("updateOnStartup"));
  manually_ = new QRadioButton(QStringLiteral("&Manually"));
  manually_->setObjectName(QStringLiteral("manually"));
  scheduled_ = new QRadioButton(QStringLiteral("&According to Schedule"));
  scheduled_->setObjectName(QStringLiteral("scheduled"));

  // Sunday is index 0. Load and Store list the record's day fields in this same order, and all
  // three must change together.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  auto* day_row = new QHBoxLayout;
  for (std::size_t i = 0; i < days_.size(); ++i) {
    days_[i] = new QCheckBox(QString::fromLatin1(kDays[i]));
    days_[i]->setObjectName(QString::fromLatin1(kDays[i]));
    day_row->addWidget(days_[i]);
  }
  day_row->addStretch();

  once_ = new QRadioButton(QStringLiteral("&Once a day at:"));
  once_->setObjectName(QStringLiteral("onceADay"));
  every_ = new QRadioButton(QStringLiteral("&Every"));
  every_->setObjectName(QStringLiteral("every"));
  // All four radio buttons end up in the same group box, where Qt would treat them as one
  // exclusive set, and choosing once a day would uncheck the schedule button. The button group
  // makes this pair a set of its own.
  auto* repeat = new QButtonGroup(this);
  repeat->addButton(once_);
  repeat->addButton(every_);
  daily_hour_ = Hours();
  daily_minute_ = Minutes();
  every_hours_ = Hours();
  every_minutes_ = Minutes();
  use_window_ = new QCheckBox(QStringLiteral("&From"));
  use_window_->setObjectName(QStringLiteral("useWindow"));
  from_hour_ = Hours();
  from_minute_ = Minutes();
  to_hour_ = Hours();
  to_minute_ = Minutes();

  auto* times = new QGridLayout;
  times->addWidget(once_, 0, 0);
  times->addLayout(TimeRow(daily_hour_, daily_minute_), 0, 1);
  times->addWidget(every_, 1, 0);
  auto* every_row = TimeRow(every_hours_, every_minutes_);
  // The row holds hour, colon, minute and stretch, so count() is 4 and the label goes in at index
  // 3, after the minutes and before the stretch.
  every_row->insertWidget(every_row->count() - 1, new QLabel(QStringLiteral("hours : minutes")));
  times->addLayout(every_row, 1, 1);
  auto* window_row = new QHBoxLayout;
  window_row->addWidget(use_window_);
  for (NumberCombo* combo : {from_hour_, from_minute_}) window_row->addWidget(combo);
  // Index 2 lies between the hour at 1 and the minute at 2, as the check box takes 0.
  window_row->insertWidget(2, new QLabel(QStringLiteral(":")));
  window_row->addSpacing(8);
  window_row->addWidget(new QLabel(QStringLiteral("To")));
  window_row->addWidget(to_hour_);
  window_row->addWidget(new QLabel(QStringLiteral(":")));
  window_row->addWidget(to_minute_);
  window_row->addStretch();
  times->addLayout(window_row, 2, 1);
  times->setColumnStretch(2, 1);

  auto* schedule = new QGroupBox(QStringLiteral("Update Channel"));
  auto* schedule_layout = new QVBoxLayout(schedule);
  schedule_layout->addWidget(manually_);
  schedule_layout->addWidget(scheduled_);
  auto* indented = new QVBoxLayout;
  indented->setContentsMargins(20, 0, 0, 0);
  indented->addLayout(day_row);
  indented->addLayout(times);
  schedule_layout->addLayout(indented);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(on_startup_);
  layout->addWidget(schedule);
  layout->addStretch();

  // Three signals are enough: manually_ and once_ change only together with their partner, whose
  // toggle is heard. The casts give the list one element type, without which the loop would not
  // compile.
  for (QAbstractButton* button :
       {static_cast<QAbstractButton*>(scheduled_), static_cast<QAbstractButton*>(every_),
        static_cast<QAbstractButton*>(use_window_)})
    connect(button, &QAbstractButton::toggled, this, &PropertiesSchedulePage::UpdateEnabling);
}

// Each level includes the one above it. With the schedule on, the interval chosen and the window
// box clear, the interval fields and the box are enabled but the From and To fields are not; with
// manual updating all of them are disabled, whatever is checked below. The start-up box is
// independent and stays enabled.
void PropertiesSchedulePage::UpdateEnabling() {
  const bool scheduled = scheduled_->isChecked();
  const bool every = scheduled && every_->isChecked();
  const bool once = scheduled && once_->isChecked();
  for (QCheckBox* day : days_) day->setEnabled(scheduled);
  once_->setEnabled(scheduled);
  every_->setEnabled(scheduled);
  daily_hour_->setEnabled(once);
  daily_minute_->setEnabled(once);
  every_hours_->setEnabled(every);
  every_minutes_->setEnabled(every);
  use_window_->setEnabled(every);
  const bool window = every && use_window_->isChecked();
  for (NumberCombo* combo : {from_hour_, from_minute_, to_hour_, to_minute_})
    combo->setEnabled(window);
}

void PropertiesSchedulePage::Load(const ProfileValues& v) {
  on_startup_->setChecked(v.UpdateOnStartup != 0);
  (v.Scheduled ? scheduled_ : manually_)->setChecked(true);
  // The order must match days_, Sunday first.
  const int on[] = {v.OnSunday,   v.OnMonday, v.OnTuesday, v.OnWednesday,
                    v.OnThursday, v.OnFriday, v.OnSaturday};
  for (std::size_t i = 0; i < days_.size(); ++i) days_[i]->setChecked(on[i] != 0);
  (v.RepeatMode == 1 ? every_ : once_)->setChecked(true);
  // Out-of-sight rules do not matter here: all times are loaded, including those the chosen mode
  // does not use.
  daily_hour_->SetValue(v.DailyHour);
  daily_minute_->SetValue(v.DailyMinute);
  every_hours_->SetValue(v.EveryHours);
  every_minutes_->SetValue(v.EveryMinutes);
  use_window_->setChecked(v.UseWindow != 0);
  from_hour_->SetValue(v.FromHour);
  from_minute_->SetValue(v.FromMinute);
  to_hour_->SetValue(v.ToHour);
  to_minute_->SetValue(v.ToMinute);
  // Signals come only from buttons that change. On a new page, a manual record without interval or
  // window toggles none of the three connected buttons, and without this call the schedule
  // controls would stay enabled.
  UpdateEnabling();
}

void PropertiesSchedulePage::Store(ProfileValues& v) const {
  v.UpdateOnStartup = on_startup_->isChecked();
  v.Scheduled = scheduled_->isChecked();
  // Pointers rather than copies, so that the loop writes into the record itself.
  field_type::Bool* on[] = {&v.OnSunday,   &v.OnMonday, &v.OnTuesday, &v.OnWednesday,
                            &v.OnThursday, &v.OnFriday, &v.OnSaturday};
  for (std::size_t i = 0; i < days_.size(); ++i) *on[i] = days_[i]->isChecked();
  // Load takes any mode other than 1 as once a day, so such a record is stored as 0 from then on.
  v.RepeatMode = every_->isChecked() ? 1 : 0;
  v.DailyHour = daily_hour_->Value();
  v.DailyMinute = daily_minute_->Value();
  v.EveryHours = every_hours_->Value();
  v.EveryMinutes = every_minutes_->Value();
  v.UseWindow = use_window_->isChecked();
  v.FromHour = from_hour_->Value();
  v.FromMinute = from_minute_->Value();
  v.ToHour = to_hour_->Value();
  v.ToMinute = to_minute_->Value();
}

bool PropertiesSchedulePage::Check(ProfileValues& v, UserInterfacePort& ui) {
  if (auto message = CheckSchedulePage(v)) {
    ui.ShowMessage(*message, std::string(), MessageIcon::Warning, MessageButtons::Ok);
    return false;
  }
  return true;
}

}  // namespace tl::app
