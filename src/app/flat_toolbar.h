// The main window's toolbar as this program draws it: flat buttons on a
// light grey bar with a dark grey and a white line along its top and bottom
// edges. Each button has three pictures: normal, hot (under the mouse,
// drawn one pixel up and left inside a raised edge, or in place inside a
// sunken edge while the left button is held) and disabled (its command
// cannot run). Buttons sit 39 pixels apart; a 400 ms timer drops the hot
// state once the mouse has left them.
//
// Threads: the GUI thread.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <vector>

class QAction;
class QTimer;
class QToolBar;

namespace tl::app {

class CommandSet;

// Three strips of 32x32 pictures side by side, in button order.
struct ToolbarPictures {
  QPixmap normal;
  QPixmap hot;
  QPixmap disabled;
};
// The strips for the given actions, made from each action's icon: the hot
// picture is the icon itself, the normal one a quieter copy, the disabled
// one an engraved grey shape.
ToolbarPictures MakeToolbarPictures(const std::vector<QAction*>& actions);

class FlatToolBar final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPicture = 32;
  static constexpr int kStep = 39;
  static constexpr int kOrigin = 8;
  static constexpr int kThickness = 48;

  explicit FlatToolBar(std::vector<QAction*> actions, QWidget* parent = nullptr);

  void SetOrientation(Qt::Orientation orientation);
  // The button at a point of the bar, or -1.
  int ButtonAt(const QPoint& point) const;
  int hot() const { return hot_; }
  bool pressed() const { return pressed_; }
  QAction* action(int index) const { return actions_.at(static_cast<std::size_t>(index)); }
  int count() const { return static_cast<int>(actions_.size()); }
  // Where button `index`'s picture is drawn in its resting place.
  QPoint PictureOrigin(int index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetHot(int index);
  void CheckMouse();
  QRect PictureSource(int index) const;

  std::vector<QAction*> actions_;
  ToolbarPictures pictures_;
  Qt::Orientation orientation_ = Qt::Horizontal;
  int hot_ = -1;
  bool pressed_ = false;
  QTimer* timer_;
};

// Puts the flat bar with the bound commands of `ids` into `bar`, replacing
// what it held, and keeps it turned with the bar when it is docked at a side.
FlatToolBar* InstallFlatToolBar(QToolBar* bar, CommandSet& commands, const std::vector<int>& ids);

}  // namespace tl::app
