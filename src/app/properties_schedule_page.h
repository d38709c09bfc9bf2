// "Schedule": start-up update, manual or scheduled, the days, once a day or
// every so often inside an optional From/To window.
#pragma once

#include <array>

#include "app/properties_page.h"

class QCheckBox;
class QRadioButton;

namespace tl::app {

// Declared only by name, which is enough for the pointers below; code that uses the combos needs
// the full type.
class NumberCombo;

// Apart from the start-up box, what is enabled follows from three buttons: scheduled, every and
// the window box.
class PropertiesSchedulePage final : public PropertiesPage {
  Q_OBJECT
 public:
  explicit PropertiesSchedulePage(QWidget* parent = nullptr);
  QString Title() const override { return QStringLiteral("Schedule"); }
  void Load(const ProfileValues& values) override;
  void Store(ProfileValues& values) const override;
  bool Check(ProfileValues& values, UserInterfacePort& ui) override;

  // Changing the checked state through these also updates which controls are enabled, as a click
  // would.
  QRadioButton* scheduled_button() const { return scheduled_; }
  QRadioButton* every_button() const { return every_; }
  QCheckBox* window_box() const { return use_window_; }
  NumberCombo* every_hours() const { return every_hours_; }
  NumberCombo* every_minutes() const { return every_minutes_; }
  NumberCombo* from_hour() const { return from_hour_; }
  NumberCombo* to_hour() const { return to_hour_; }

 private:
  // Reads the buttons and sets only the enabled state, so it can run at any moment once the
  // controls exist.
  void UpdateEnabling();

  QCheckBox* on_startup_;
  QRadioButton* manually_;
  QRadioButton* scheduled_;
  // Index 0 is Sunday and 6 is Saturday.
  std::array<QCheckBox*, 7> days_{};
  QRadioButton* once_;
  QRadioButton* every_;
  NumberCombo* daily_hour_;
  NumberCombo* daily_minute_;
  NumberCombo* every_hours_;
  NumberCombo* every_minutes_;
  QCheckBox* use_window_;
  NumberCombo* from_hour_;
  NumberCombo* from_minute_;
  NumberCombo* to_hour_;
  NumberCombo* to_minute_;
};

}  // namespace tl::app
