// The start-up picture "tideLant.bmp" from the program's directory, shown
// while the main window is built. It can be dragged, and it ignores close
// requests until the application lets it go. Qt draws widgets on the GUI
// thread only, so the splash lives there and is painted before the slow
// steps of start-up.
//
// Threads: the GUI thread.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <memory>

namespace tl::app {

class Splash final : public QWidget {
  Q_OBJECT
 public:
  // Null when the picture is missing or unreadable: then there is no splash.
  static std::unique_ptr<Splash> Show(const QString& program_dir);

  // Lets the splash close and closes it.
  void Finish();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  explicit Splash(QPixmap picture);

  QPixmap picture_;
  QPoint drag_offset_;
  bool closable_ = false;
};

}  // namespace tl::app
