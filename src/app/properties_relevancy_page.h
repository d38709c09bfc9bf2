// "Relevancy": the keyword expression with its search areas, the change
// threshold with its areas, include or exclude matching Channels, and the
// date-and-size shortcut.
#pragma once

#include "app/properties_page.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace tl::app {

class PropertiesRelevancyPage final : public PropertiesPage {
  Q_OBJECT
 public:
  explicit PropertiesRelevancyPage(QWidget* parent = nullptr);
  QString Title() const override { return QStringLiteral("Relevancy"); }
  void Load(const ProfileValues& values) override;
  void Store(ProfileValues& values) const override;
  bool Check(ProfileValues& values, UserInterfacePort& ui) override;

  QLineEdit* keywords_field() const { return keywords_; }
  QLineEdit* threshold_field() const { return threshold_; }
  QLabel* note() const { return note_; }

 private:
  QLineEdit* keywords_;
  QCheckBox* search_text_;
  QCheckBox* search_title_;
  QCheckBox* search_links_;
  QCheckBox* search_images_;
  QCheckBox* search_comments_;
  QCheckBox* search_other_;
  QLineEdit* threshold_;
  QCheckBox* change_text_;
  QCheckBox* change_links_;
  QCheckBox* change_images_;
  QRadioButton* include_;
  QRadioButton* exclude_;
  QCheckBox* always_retrieve_;
  QLabel* note_;
};

// The threshold as typed: its leading decimal number; text that is not a
// number gives 0.
int ThresholdFromText(const QString& text);

}  // namespace tl::app
