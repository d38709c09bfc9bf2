// One page of the Setup sheet: shows a part of the settings, writes it back
// into the values being edited, and checks it when the user leaves it.
//
// Threads: the GUI thread.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "settings/app_values.h"
#include "settings/settings.h"
#include "settings/setup_checks.h"

namespace tl::app {

// The file dialogs behind "Browse..." and "Find Browser"; tests replace them.
// Each answers the chosen path, or an empty text when cancelled.
struct SetupFileDialogs {
  std::function<QString(QWidget* parent, const QString& title, const QString& start)> directory;
  std::function<QString(QWidget* parent, const QString& start)> program;
};
SetupFileDialogs StandardFileDialogs();

class SetupPage : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  virtual QString Title() const = 0;
  virtual void Load(const Settings& settings) = 0;
  virtual void Store(Settings& settings) const = 0;
  // The page's check over the edited values, against the values the sheet
  // was opened with.
  virtual std::optional<PageNotice> Check(const Settings& edited, const Settings& opened,
                                          const AppValues& app) const {
    (void)edited;
    (void)opened;
    (void)app;
    return std::nullopt;
  }
};

// A directory chosen in a file dialog, as the settings keep it: ending in '/'.
QString AsDirectoryValue(const QString& chosen);

}  // namespace tl::app
