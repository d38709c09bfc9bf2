// "Please wait while Tidelantern shuts down.": the modeless box with a
// progress bar shown while updates are stopped at exit.
//
// Threads: the GUI thread.
#pragma once

#include <QWidget>

class QProgressBar;

namespace tl::app {

class ShutdownBox final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRange = 1000;

  ShutdownBox();
  void Step();    // one step forward, wrapping at the end of the bar
  void Finish();  // the bar full
  int value() const;

 private:
  void setFrameStyle();
  QProgressBar* bar_;
};

}  // namespace tl::app
