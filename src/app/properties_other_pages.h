// The smaller pages of the item property sheet: "Archive", "Presentation",
// "Notification", "User ID" and "Publish".
#pragma once

#include "app/properties_page.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace tl::app {

// Carries a single number. A refusal by Check puts the focus back on its spin box.
class PropertiesArchivePage final : public PropertiesPage {
  Q_OBJECT
 public:
  explicit PropertiesArchivePage(QWidget* parent = nullptr);
  QString Title() const override { return QStringLiteral("Archive"); }
  void Load(const ProfileValues& values) override;
  void Store(ProfileValues& values) const override;
  bool Check(ProfileValues& values, UserInterfacePort& ui) override;
  // Lends out the control; the page keeps it, so the pointer is good only as long as the page
  // exists.
  QSpinBox* keep_field() const { return keep_; }

 private:
  QSpinBox* keep_;
};

// Seven independent flags. Load and Store list them one by one, so a new box needs a line in both,
// and one in CopyBackPageFields to reach the record.
class PropertiesPresentationPage final : public PropertiesPage {
  Q_OBJECT
 public:
  explicit PropertiesPresentationPage(QWidget* parent = nullptr);
  QString Title() const override { return QStringLiteral("Presentation"); }
  void Load(const ProfileValues& values) override;
  void Store(ProfileValues& values) const override;
  bool Check(ProfileValues& values, UserInterfacePort& ui) override;

 private:
  QCheckBox* new_border_;
  QCheckBox* new_background_;
  QCheckBox* new_emphasis_;
  QCheckBox* deleted_border_;
  QCheckBox* deleted_background_;
  QCheckBox* deleted_strikeout_;
  QCheckBox* group_changes_;
};

// Does not override Check, so any combination of the three boxes, including none, lets the user
// leave.
class PropertiesNotificationPage final : public PropertiesPage {
  Q_OBJECT
 public:
  explicit PropertiesNotificationPage(QWidget* parent = nullptr);
  QString Title() const override { return QStringLiteral("Notification"); }
  void Load(const ProfileValues& values) override;
  void Store(ProfileValues& values) const override;

 private:
  QCheckBox* on_screen_;
  QCheckBox* email_;
  QCheckBox* pager_;
};

// The password is masked and typed twice; the record keeps it in clear in
// memory only (the profile file stores it protected).
class PropertiesUserIdPage final : public PropertiesPage {
  Q_OBJECT
 public:
  explicit PropertiesUserIdPage(QWidget* parent = nullptr);
  QString Title() const override { return QStringLiteral("User ID"); }
  void Load(const ProfileValues& values) override;
  void Store(ProfileValues& values) const override;
  bool Check(ProfileValues& values, UserInterfacePort& ui) override;
  // These accessors hand out the live controls: text changed through them reaches the values only
  // at the next Store.
  QLineEdit* user_id_field() const { return user_id_; }
  QLineEdit* password_field() const { return password_; }
  QLineEdit* confirmation_field() const { return confirmation_; }

 private:
  QLineEdit* user_id_;
  QLineEdit* password_;
  // Exists only as a control: Load fills it from the password and Check compares it with the
  // password.
  QLineEdit* confirmation_;
  // Never read by Store; it matters because checking it clears prompt_.
  QRadioButton* ignore_;
  QRadioButton* prompt_;
};

// One flag and no Check override, so nothing on this page can keep it open.
class PropertiesPublishPage final : public PropertiesPage {
  Q_OBJECT
 public:
  explicit PropertiesPublishPage(QWidget* parent = nullptr);
  QString Title() const override { return QStringLiteral("Publish"); }
  void Load(const ProfileValues& values) override;
  void Store(ProfileValues& values) const override;

 private:
  QCheckBox* in_guide_;
};

}  // namespace tl::app
