// "About Vantorell Tidelantern": the program's name, version and purpose,
// and where it keeps its settings and its data.
//
// Threads: the GUI thread.
#pragma once

#include <QDialog>

#include "settings/app_values.h"

namespace tl::app {

class AboutBox final : public QDialog {
  Q_OBJECT
 public:
  explicit AboutBox(const AppValues& app, QWidget* parent = nullptr);
};

}  // namespace tl::app
