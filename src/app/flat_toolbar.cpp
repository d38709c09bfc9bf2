/*
 * Draws a row of commands as one custom widget and turns mouse input into action triggers. The
 * pictures are rendered once from the action icons into three strips, and painting then copies
 * 32-pixel cells out of them. Mouse events pass through ButtonAt to get an index, SetHot stores it
 * in hot_, and paintEvent picks the strip and edge from hot_, pressed_ and the action's enabled
 * state. A command runs on release, not on press. InstallFlatToolBar builds the widget from the
 * bound commands and ties its orientation to the hosting QToolBar.
 */
#include "app/flat_toolbar.h"

#include <QAction>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

#include "app/command_table.h"

namespace tl::app {

namespace {

const QColor kFace(192, 192, 192);
const QColor kShadow(128, 128, 128);
const QColor kLight(255, 255, 255);

// Halfway between the picture and grey of the same lightness: the hot
// picture stands out when the mouse reaches it.
QImage Quieter(const QImage& picture) {
  // ARGB32 stores each pixel as an unpremultiplied QRgb, which the cast of the scan line below
  // relies on. Alpha is copied unchanged, so the outline stays the same. Example: (200, 100, 0)
  // has grey 118 and becomes (159, 109, 59).
  QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = line[x];
      const int grey = qGray(p);
      line[x] =
          qRgba((qRed(p) + grey) / 2, (qGreen(p) + grey) / 2, (qBlue(p) + grey) / 2, qAlpha(p));
    }
  }
  return image;
}

// The picture's dark strokes in dark grey over a white copy one pixel down
// and right: the engraved look of a button that cannot be pressed. Light
// areas vanish into the bar.
QImage Engraved(const QImage& picture) {
  QImage shape = picture.convertToFormat(QImage::Format_ARGB32);
  auto tinted = [&shape](const QColor& colour) {
    QImage out = shape;
    for (int y = 0; y < out.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < out.width(); ++x) {
        // A pixel counts as a stroke only if it is both fairly opaque and fairly dark: opaque grey
        // 128 is kept, opaque grey 192 becomes fully transparent.
        const bool stroke = qAlpha(line[x]) > 96 && qGray(line[x]) < 150;
        line[x] = qRgba(colour.red(), colour.green(), colour.blue(), stroke ? 255 : 0);
      }
    }
    return out;
  };
  QImage result(shape.size(), QImage::Format_ARGB32);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  // The white copy must go first: the grey one then covers it except for a rim at the lower right
  // of each stroke. The shifted copy's last row and column fall outside the image and are clipped.
  painter.drawImage(1, 1, tinted(kLight));
  painter.drawImage(0, 0, tinted(kShadow));
  return result;
}

}  // namespace

ToolbarPictures MakeToolbarPictures(const std::vector<QAction*>& actions) {
  const int size = FlatToolBar::kPicture;
  const int n = static_cast<int>(actions.size());
  QImage normal(size * n, size, QImage::Format_ARGB32);
  QImage hot(size * n, size, QImage::Format_ARGB32);
  QImage disabled(size * n, size, QImage::Format_ARGB32);
  for (QImage* strip : {&normal, &hot, &disabled}) strip->fill(Qt::transparent);
  QPainter normal_painter(&normal), hot_painter(&hot), disabled_painter(&disabled);
  for (int i = 0; i < n; ++i) {
    // The ratio 1.0 asks for 32 real pixels whatever the screen's scaling, so a picture fits its
    // cell. An icon may return a smaller pixmap, which then sits at the cell's top left.
    const QImage picture = actions[static_cast<std::size_t>(i)]
                               ->icon()
                               .pixmap(QSize(size, size), 1.0)
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32);
    hot_painter.drawImage(i * size, 0, picture);
    normal_painter.drawImage(i * size, 0, Quieter(picture));
    disabled_painter.drawImage(i * size, 0, Engraved(picture));
  }
  normal_painter.end();
  hot_painter.end();
  disabled_painter.end();
  return {QPixmap::fromImage(normal), QPixmap::fromImage(hot), QPixmap::fromImage(disabled)};
}

// actions_ is declared before pictures_, so it is already filled when the strips are made from it;
// swapping the two members would break this.
FlatToolBar::FlatToolBar(std::vector<QAction*> actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), pictures_(MakeToolbarPictures(actions_)) {
  setObjectName(QStringLiteral("flatToolBar"));
  setMouseTracking(true);
  // Promises Qt that every pixel gets painted, so the background is not cleared first. The full
  // fillRect in paintEvent keeps that promise.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  timer_ = new QTimer(this);
  timer_->setInterval(400);
  connect(timer_, &QTimer::timeout, this, &FlatToolBar::CheckMouse);
  // The enabled state is read while painting, so a changed action needs only a repaint to switch
  // between its pictures.
  for (QAction* action : actions_)
    connect(action, &QAction::changed, this, qOverload<>(&QWidget::update));
}

void FlatToolBar::SetOrientation(Qt::Orientation orientation) {
  orientation_ = orientation;
  setSizePolicy(orientation == Qt::Horizontal ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                orientation == Qt::Horizontal ? QSizePolicy::Fixed : QSizePolicy::Expanding);
  // Makes the enclosing layout ask for sizeHint again, whose width and height have just changed
  // places.
  updateGeometry();
  update();
}

QSize FlatToolBar::sizeHint() const {
  // Five buttons give 8 + 39 * 5 = 203 pixels by 48; the last picture ends after 196, which leaves
  // a small margin.
  const int length = kOrigin + kStep * count();
  return orientation_ == Qt::Horizontal ? QSize(length, kThickness) : QSize(kThickness, length);
}

QPoint FlatToolBar::PictureOrigin(int index) const {
  const int along = kOrigin + kStep * index;
  return orientation_ == Qt::Horizontal ? QPoint(along, kOrigin) : QPoint(kOrigin, along);
}

QRect FlatToolBar::PictureSource(int index) const {
  return QRect(index * kPicture, 0, kPicture, kPicture);
}

// Cells are counted from the bar's edge, not from kOrigin, so button 1 answers from 39 to 77 along
// the bar. The test for a negative `along` is needed because -5 / 39 truncates to 0 and would hit
// the first button.
int FlatToolBar::ButtonAt(const QPoint& point) const {
  const bool horizontal = orientation_ == Qt::Horizontal;
  const int along = horizontal ? point.x() : point.y();
  const int across = horizontal ? point.y() : point.x();
  if (across < 1 || across > 39 || along < 0) return -1;
  const int index = along / kStep;
  return index < count() ? index : -1;
}

void FlatToolBar::SetHot(int index) {
  if (index == hot_) return;
  hot_ = index;
  // A press carried off the buttons is forgotten, so releasing there, or after coming back,
  // triggers nothing.
  if (hot_ < 0) pressed_ = false;
  if (hot_ >= 0 && !timer_->isActive()) timer_->start();
  update();
}

// Polls the real cursor position, so the hot state ends even if no move or leave event reports the
// departure. While the cursor is over a button the timer keeps running; otherwise it stops until
// SetHot starts it again.
void FlatToolBar::CheckMouse() {
  const int under = underMouse() ? ButtonAt(mapFromGlobal(QCursor::pos())) : -1;
  if (under >= 0) return;
  timer_->stop();
  pressed_ = false;
  SetHot(-1);
  update();
}

bool FlatToolBar::event(QEvent* event) {
  // The buttons are not widgets of their own, so the tip has to be looked up by position here.
  // Leave, below, still goes on to the base class.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = ButtonAt(help->pos());
    if (index >= 0) {
      QToolTip::showText(help->globalPos(), action(index)->toolTip(), this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  if (event->type() == QEvent::Leave) SetHot(-1);
  return QWidget::event(event);
}

void FlatToolBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect all = rect();
  painter.fillRect(all, kFace);
  // The edge lines run along the bar: top and bottom when it lies, left and
  // right when it stands at a side.
  if (orientation_ == Qt::Horizontal) {
    painter.setPen(kShadow);
    painter.drawLine(0, 0, all.right(), 0);
    painter.drawLine(0, all.bottom() - 1, all.right(), all.bottom() - 1);
    painter.setPen(kLight);
    painter.drawLine(0, 1, all.right(), 1);
    painter.drawLine(0, all.bottom(), all.right(), all.bottom());
  } else {
    painter.setPen(kShadow);
    painter.drawLine(0, 0, 0, all.bottom());
    painter.drawLine(all.right() - 1, 0, all.right() - 1, all.bottom());
    painter.setPen(kLight);
    painter.drawLine(1, 0, 1, all.bottom());
    painter.drawLine(all.right(), 0, all.right(), all.bottom());
  }
  for (int i = 0; i < count(); ++i) {
    const QPoint at = PictureOrigin(i);
    // Tested before hot_, so a disabled button keeps its engraved picture even with the mouse on
    // it.
    if (!action(i)->isEnabled()) {
      painter.drawPixmap(at, pictures_.disabled, PictureSource(i));
      continue;
    }
    if (i != hot_) {
      painter.drawPixmap(at, pictures_.normal, PictureSource(i));
      continue;
    }
    // For a picture at (8, 8) the edge runs from 4 to 41 both ways. The next button's edge starts
    // at 43, so neighbours never touch.
    const QRect edge(at.x() - 4, at.y() - 4, kPicture + 6, kPicture + 6);
    const QColor top_left = pressed_ ? kShadow : kLight;
    const QColor bottom_right = pressed_ ? kLight : kShadow;
    painter.setPen(top_left);
    painter.drawLine(edge.topLeft(), edge.topRight());
    painter.drawLine(edge.topLeft(), edge.bottomLeft());
    painter.setPen(bottom_right);
    painter.drawLine(edge.bottomLeft(), edge.bottomRight());
    painter.drawLine(edge.topRight(), edge.bottomRight());
    painter.drawPixmap(pressed_ ? at : at - QPoint(1, 1), pictures_.hot, PictureSource(i));
  }
}

void FlatToolBar::mouseMoveEvent(QMouseEvent* event) {
  SetHot(ButtonAt(event->position().toPoint()));
}

void FlatToolBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // The press may arrive without a move before it, so the hot button is set first. pressed_
  // follows, and update() is called here because SetHot does nothing when the index is unchanged.
  SetHot(ButtonAt(event->position().toPoint()));
  pressed_ = hot_ >= 0;
  update();
}

void FlatToolBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const int index = ButtonAt(event->position().toPoint());
  // The press is cleared before the action is triggered, so a command that opens a modal dialog
  // does not leave the button held down.
  const bool was_pressed = pressed_;
  pressed_ = false;
  update();
  if (was_pressed && index >= 0 && index == hot_ && action(index)->isEnabled())
    action(index)->trigger();
}

FlatToolBar* InstallFlatToolBar(QToolBar* bar, CommandSet& commands, const std::vector<int>& ids) {
  std::vector<QAction*> actions;
  for (int id : ids)
    if (commands.IsBound(id)) actions.push_back(commands.Action(id));
  bar->clear();
  auto* flat = new FlatToolBar(std::move(actions), bar);
  // orientationChanged reports only later changes, so the bar's present orientation is applied by
  // hand.
  flat->SetOrientation(bar->orientation());
  QObject::connect(bar, &QToolBar::orientationChanged, flat, &FlatToolBar::SetOrientation);
  bar->addWidget(flat);
  commands.Refresh();
  return flat;
}

}  // namespace tl::app
