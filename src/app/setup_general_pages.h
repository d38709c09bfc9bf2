// The Setup pages "General", "Browser", "Monitor" and "Presentation".
#pragma once

#include "app/setup_page.h"

// The pages hold pointers to these widgets only, so forward declarations are enough and including
// this header does not pull in the Qt widget headers.
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tl::app {

// Declared inside the namespace, since a declaration outside it would name a different type.
class NumberCombo;

// Edits the two directories and carries the free disk size along, whose combo is disabled.
class SetupGeneralPage final : public SetupPage {
  Q_OBJECT
 public:
  explicit SetupGeneralPage(SetupFileDialogs dialogs, QWidget* parent = nullptr);
  QString Title() const override { return QStringLiteral("General"); }
  void Load(const Settings& settings) override;
  void Store(Settings& settings) const override;
  // When the notice holds the page open, this also moves the focus to a blank directory field.
  std::optional<PageNotice> Check(const Settings& edited, const Settings& opened,
                                  const AppValues& app) const override;
  QLineEdit* installation_field() const { return installation_; }
  QLineEdit* working_field() const { return working_; }
  QPushButton* browse_installation() const { return browse_installation_; }
  NumberCombo* free_disk() const { return free_disk_; }

 private:
  // Kept for the life of the page, because the Browse buttons call into it on each click.
  SetupFileDialogs dialogs_;
  // The widgets are owned by Qt's parent tree: adding the layouts makes them children of the page,
  // which deletes them. The pointers here only refer to them.
  QLineEdit* installation_;
  QLineEdit* working_;
  QPushButton* browse_installation_;
  QPushButton* browse_working_;
  NumberCombo* free_disk_;
};

// Covers both the external program and the caches of the built-in browser. Its check uses only the
// edited values, not the opened ones.
class SetupBrowserPage final : public SetupPage {
  Q_OBJECT
 public:
  explicit SetupBrowserPage(SetupFileDialogs dialogs, QWidget* parent = nullptr);
  QString Title() const override { return QStringLiteral("Browser"); }
  void Load(const Settings& settings) override;
  void Store(Settings& settings) const override;
  std::optional<PageNotice> Check(const Settings& edited, const Settings& opened,
                                  const AppValues& app) const override;
  QCheckBox* external_box() const { return external_; }
  QLineEdit* browser_field() const { return browser_; }
  QPushButton* find_button() const { return find_; }

 private:
  SetupFileDialogs dialogs_;
  QCheckBox* external_;
  QLineEdit* browser_;
  QPushButton* find_;
  NumberCombo* page_cache_;
  NumberCombo* image_cache_;
  QCheckBox* load_images_;
};

// Numeric limits for retrieval plus the startup switch. The spin boxes clamp loaded values to
// their ranges.
class SetupMonitorPage final : public SetupPage {
  Q_OBJECT
 public:
  explicit SetupMonitorPage(QWidget* parent = nullptr);
  QString Title() const override { return QStringLiteral("Monitor"); }
  void Load(const Settings& settings) override;
  void Store(Settings& settings) const override;
  std::optional<PageNotice> Check(const Settings& edited, const Settings& opened,
                                  const AppValues& app) const override;
  NumberCombo* retries() const { return retries_; }
  NumberCombo* connections() const { return connections_; }
  QSpinBox* chunk_pause() const { return chunk_pause_; }
  QSpinBox* transfer_time_limit() const { return transfer_time_limit_; }
  QSpinBox* max_page_size() const { return max_page_size_; }

 private:
  NumberCombo* retries_;
  NumberCombo* warning_count_;
  QCheckBox* on_startup_;
  NumberCombo* connections_;
  QSpinBox* chunk_pause_;
  QSpinBox* transfer_time_limit_;
  QSpinBox* max_page_size_;
  QSpinBox* max_linked_pages_;
};

// Declares no check of its own, so the one inherited from `SetupPage` applies.
class SetupPresentationPage final : public SetupPage {
  Q_OBJECT
 public:
  explicit SetupPresentationPage(QWidget* parent = nullptr);
  QString Title() const override { return QStringLiteral("Presentation"); }
  void Load(const Settings& settings) override;
  void Store(Settings& settings) const override;

 private:
  QCheckBox* deleted_;
  QCheckBox* relevant_;
  // The index is the stored view preference, 0 to 3. All four may be unchecked when the stored
  // value lies outside that range.
  QRadioButton* modes_[4];
};

}  // namespace tl::app
