/*
 * Loads the picture, shows it centred on the primary screen and paints it before returning to the
 * caller. The caller owns the splash and ends it with Finish, since closeEvent refuses other close
 * requests. Dragging goes to the window system first, with the mouse handlers as the fallback.
 */
#include "app/splash.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace tl::app {

std::unique_ptr<Splash> Splash::Show(const QString& program_dir) {
  QImageReader reader(QDir(program_dir).filePath(QStringLiteral("tideLant.bmp")));
  reader.setFormat("bmp");
  const QImage image = reader.read();
  if (image.isNull()) return nullptr;
  std::unique_ptr<Splash> splash(new Splash(QPixmap::fromImage(image)));
  splash->show();
  splash->raise();
  // Painted now: the steps that follow keep the event loop busy.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return splash;
}

Splash::Splash(QPixmap picture)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(std::move(picture)) {
  setObjectName(QStringLiteral("splash"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(picture_.deviceIndependentSize().toSize());
  if (QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // Relies on the fixed size set above. A 400 by 300 picture on a 1920 by 1080 screen goes to
    // (959, 539) minus (199, 149), which is (760, 390).
    move(area.center() - rect().center());
  }
}

void Splash::Finish() {
  // Must come before close(), whose event would otherwise be ignored.
  closable_ = true;
  close();
}

void Splash::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

void Splash::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The window manager moves it where it can; otherwise we move it ourselves.
  if (windowHandle() && windowHandle()->startSystemMove()) return;
  // Keeps the grabbed point under the pointer: pressed at (810, 420) with the window at (760,
  // 390), the offset is (50, 30), and a move to (900, 500) puts the window at (850, 470).
  drag_offset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void Splash::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - drag_offset_);
}

void Splash::closeEvent(QCloseEvent* event) {
  if (!closable_) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace tl::app
