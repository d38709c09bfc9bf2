// "General": name, location, description, rendering with the browser engine
// and link following. In Subject
// mode only the name matters; the Channel controls are shown but disabled.
#pragma once

#include "app/properties_page.h"
#include "model/doc.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;

namespace tl::app {

class PropertiesGeneralPage final : public PropertiesPage {
  Q_OBJECT
 public:
  explicit PropertiesGeneralPage(SheetMode mode, QWidget* parent = nullptr);
  QString Title() const override { return QStringLiteral("General"); }
  void Load(const ProfileValues& values) override;
  void Store(ProfileValues& values) const override;
  bool Check(ProfileValues& values, UserInterfacePort& ui) override;

  QLineEdit* name_field() const { return name_; }
  QLineEdit* location_field() const { return location_; }
  QCheckBox* follow_links_box() const { return follow_links_; }
  QSpinBox* depth_field() const { return depth_; }

 private:
  void UpdateEnabling();

  SheetMode mode_;
  QLineEdit* name_;
  QLineEdit* location_;
  QPlainTextEdit* description_;
  QCheckBox* render_page_;
  QCheckBox* follow_links_;
  QSpinBox* depth_;
  QCheckBox* external_links_;
  QRadioButton* schedule_new_pages_;
  QRadioButton* manual_only_;
};

}  // namespace tl::app
