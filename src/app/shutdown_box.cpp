/*
 * Builds a small frameless window with an icon, a text and a bar, and leaves its pace to the
 * caller, since no timer drives it. Step and Finish set the bar and repaint at once, so progress
 * shows even while the event loop is not running.
 */
#include "app/shutdown_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace tl::app {

ShutdownBox::ShutdownBox()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("shutdownBox"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  row->addWidget(icon);
  auto* text = new QLabel(QStringLiteral("Please wait while Tidelantern shuts down."));
  text->setObjectName(QStringLiteral("text"));
  row->addWidget(text, 1);
  layout->addLayout(row);
  bar_ = new QProgressBar;
  bar_->setRange(0, kRange);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  layout->addWidget(bar_);
  setFrameStyle();
  if (QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // The top left corner goes a third of the way into the usable area: 1920 by 1040 at the origin
    // gives (640, 346).
    move(area.left() + area.width() / 3, area.top() + area.height() / 3);
  }
}

void ShutdownBox::setFrameStyle() {
  setAutoFillBackground(true);
  // The selector matches the object name set in the constructor, which keeps the border off the
  // label and the bar.
  setStyleSheet(QStringLiteral("#shutdownBox { border: 1px solid palette(dark); }"));
}

void ShutdownBox::Step() {
  // A full bar restarts at 0, so 1000 is shown for one step and a whole round takes 1001 steps.
  bar_->setValue(bar_->value() >= kRange ? 0 : bar_->value() + 1);
  repaint();
}

void ShutdownBox::Finish() {
  bar_->setValue(kRange);
  repaint();
}

int ShutdownBox::value() const { return bar_->value(); }

}  // namespace tl::app
