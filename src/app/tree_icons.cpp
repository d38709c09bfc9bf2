/*
 * Draws the icons with QPainter when Qt asks for them, without image files. TreeIcon turns a
 * number into a Picture through PictureOf and wraps it in a PictureEngine; to paint, the engine
 * scales the painter to a 16x16 grid and calls DrawGlyph, then DrawBadge on top. The other icon
 * functions either build a Picture themselves or reuse a tree number. Finished icons stay in
 * function-local statics, so later calls return copies of the same icon.
 */
#include "app/tree_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>
#include <cmath>

#include "app/command_table.h"

namespace tl::app {
namespace {

// What a picture is made of: a base glyph and an optional badge in the
// lower right corner.
enum class Glyph { Blank, Folder, FolderOpen, Page, PageLinks, PageEmpty, Older, Lantern };
// Stop is used by the toolbar only; PictureOf never returns it.
enum class Badge { None, Unseen, Waiting, Updating, Stop };

// The defaults describe the blank picture: no glyph and no badge, which is what PictureOf returns
// for 0 and for unlisted numbers.
struct Picture {
  Glyph glyph = Glyph::Blank;
  bool unseen = false;  // the glyph itself carries the "new" colouring
  Badge badge = Badge::None;
};

// Index → picture. Indexes the engine never shows still get a sensible
// picture so a stray number never draws garbage.
Picture PictureOf(int index) {
  // Badged variants lie 14 and 15 above their base: 3 is a page with links, 17 the same with the
  // waiting badge, 18 with the updating badge. Some numbers share a picture on purpose of the
  // table: 3 and 4, 9 and 10, 13 and 14.
  switch (index) {
    case 1:
      return {Glyph::Folder, false, Badge::None};
    case 2:
      return {Glyph::FolderOpen, false, Badge::None};
    case 3:
      return {Glyph::PageLinks, false, Badge::None};
    case 4:
      return {Glyph::PageLinks, false, Badge::None};
    case 5:
      return {Glyph::PageEmpty, false, Badge::None};
    case 6:
      return {Glyph::PageLinks, true, Badge::None};
    case 7:
      return {Glyph::Page, true, Badge::Unseen};
    case 8:
      return {Glyph::Page, true, Badge::None};
    case 9:
      return {Glyph::Page, false, Badge::None};
    case 10:
      return {Glyph::Page, false, Badge::None};
    case 11:
      return {Glyph::Older, true, Badge::Unseen};
    case 12:
      return {Glyph::Older, true, Badge::None};
    case 13:
      return {Glyph::Older, false, Badge::None};
    case 14:
      return {Glyph::Older, false, Badge::None};
    case 15:
      return {Glyph::Folder, false, Badge::Waiting};
    case 16:
      return {Glyph::Folder, false, Badge::Updating};
    case 17:
      return {Glyph::PageLinks, false, Badge::Waiting};
    case 18:
      return {Glyph::PageLinks, false, Badge::Updating};
    case 19:
      return {Glyph::PageEmpty, false, Badge::Waiting};
    case 20:
      return {Glyph::PageEmpty, false, Badge::Updating};
    case 21:
      return {Glyph::Page, true, Badge::Waiting};
    case 22:
      return {Glyph::Page, true, Badge::Updating};
    case 23:
      return {Glyph::Page, false, Badge::Waiting};
    case 24:
      return {Glyph::Page, false, Badge::Updating};
    case 25:
      return {Glyph::PageLinks, true, Badge::Unseen};
    case 26:
      return {Glyph::Older, false, Badge::Waiting};
    case 27:
      return {Glyph::Older, false, Badge::Updating};
    case 28:
      return {Glyph::Folder, true, Badge::Unseen};
    case 29:
      return {Glyph::FolderOpen, true, Badge::Unseen};
    default:
      return {};
  }
}

// Colours shared by the glyphs and badges. kUnseen also fills the Stop badge, so a change to it
// shows in both.
const QColor kOutline(0x3a, 0x46, 0x57);
const QColor kPaper(0xfb, 0xfc, 0xfe);
const QColor kPaperNew(0xff, 0xf3, 0xb0);
const QColor kFolder(0xe8, 0xb8, 0x4a);
const QColor kFolderNew(0xf5, 0x8a, 0x1f);
const QColor kText(0x7d, 0x8a, 0x9c);
const QColor kLink(0x2f, 0x6f, 0xd6);
const QColor kUnseen(0xe0, 0x3a, 0x2e);
const QColor kWaiting(0xd9, 0x8c, 0x00);
const QColor kUpdating(0x1f, 0x9d, 0x4d);

// All drawing happens in a 16x16 design grid scaled to the target rect.
void DrawPage(QPainter& p, const QRectF& r, const QColor& fill, bool lines, bool links) {
  // The outline skips the top right corner by 3 units; the two short lines drawn after it form the
  // folded edge there.
  QPainterPath path;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - 3, r.top());
  path.lineTo(r.right(), r.top() + 3);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(QPen(kOutline, 1.0));
  p.setBrush(fill);
  p.drawPath(path);
  p.drawLine(QPointF(r.right() - 3, r.top()), QPointF(r.right() - 3, r.top() + 3));
  p.drawLine(QPointF(r.right() - 3, r.top() + 3), QPointF(r.right(), r.top() + 3));
  if (lines) {
    p.setPen(QPen(kText, 1.0));
    // For the 13-unit page starting at 1.5 this gives lines at 6.5, 9 and 11.5; the next, 14, is
    // past the limit of 13.5. The shorter front page of Older gets two, at 8.5 and 11.
    for (double y = r.top() + 5; y < r.bottom() - 1; y += 2.5)
      p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
  }
  if (links) {
    p.setPen(QPen(kLink, 1.4));
    p.setBrush(Qt::NoBrush);
    // Two ellipses 4 wide, set 3 apart, overlap by 1 unit and read as chain links near the bottom
    // edge.
    const double cy = r.bottom() - 3.5;
    p.drawEllipse(QRectF(r.left() + 1.5, cy - 1.5, 4, 3));
    p.drawEllipse(QRectF(r.left() + 4.5, cy - 1.5, 4, 3));
  }
}

// Coordinates are grid units, so the painter must already be scaled by paint(). Pen, brush and
// font are left changed; paint() restores them.
void DrawGlyph(QPainter& p, const Picture& pic) {
  switch (pic.glyph) {
    case Glyph::Blank:
      break;
    case Glyph::Folder:
    case Glyph::FolderOpen: {
      const QColor fill = pic.unseen ? kFolderNew : kFolder;
      p.setPen(QPen(kOutline, 1.0));
      // The tab and the back are darker than the front drawn over them, which gives the folder its
      // depth.
      p.setBrush(fill.darker(115));
      QPainterPath tab;
      tab.moveTo(1.5, 4.5);
      tab.lineTo(1.5, 3);
      tab.lineTo(6, 3);
      tab.lineTo(7.5, 4.5);
      tab.closeSubpath();
      p.drawPath(tab);
      p.drawRect(QRectF(1.5, 4.5, 13, 9));
      // The open folder's front is a slanted flap, the closed one's a plain rectangle; both leave
      // a strip of the dark back visible above.
      if (pic.glyph == Glyph::FolderOpen) {
        QPainterPath flap;
        flap.moveTo(3.5, 7);
        flap.lineTo(15, 7);
        flap.lineTo(13, 13.5);
        flap.lineTo(1.5, 13.5);
        flap.closeSubpath();
        p.setBrush(fill);
        p.drawPath(flap);
      } else {
        p.setBrush(fill);
        p.drawRect(QRectF(1.5, 6.5, 13, 7));
      }
      break;
    }
    case Glyph::Page:
      DrawPage(p, QRectF(2.5, 1.5, 10, 13), pic.unseen ? kPaperNew : kPaper, true, false);
      break;
    case Glyph::PageLinks:
      DrawPage(p, QRectF(2.5, 1.5, 10, 13), pic.unseen ? kPaperNew : kPaper, false, true);
      p.setPen(QPen(kText, 1.0));
      // Text lines at 6.5 and 9 only. DrawPage was told to draw none, because its third line, at
      // 11.5, would run through the links.
      for (double y = 6.5; y < 10; y += 2.5) p.drawLine(QPointF(4.5, y), QPointF(10.5, y));
      break;
    case Glyph::PageEmpty: {
      QPen dashed(kOutline, 1.0, Qt::DashLine);
      // Dash lengths count in pen widths; at width 1 they equal 1.5 grid units.
      dashed.setDashPattern({1.5, 1.5});
      p.setPen(dashed);
      p.setBrush(kPaper);
      p.drawRect(QRectF(2.5, 1.5, 10, 13));
      p.setPen(QPen(kText, 1.2));
      QFont font = p.font();
      // The size is in grid units as well, since the painter's scale applies to text: at 32x32 the
      // mark is 18 pixels high.
      font.setPixelSize(9);
      font.setBold(true);
      p.setFont(font);
      p.drawText(QRectF(2.5, 1.5, 10, 13), Qt::AlignCenter, QStringLiteral("?"));
      break;
    }
    case Glyph::Older:
      // A stack: the version behind, then the version itself.
      DrawPage(p, QRectF(4.5, 0.5, 9, 11), kPaper.darker(108), false, false);
      // Lies 3 units left of and 3 below the page behind, and must be drawn second to cover it.
      DrawPage(p, QRectF(1.5, 3.5, 9, 11), pic.unseen ? kPaperNew : kPaper.darker(103), true,
               false);
      break;
    case Glyph::Lantern: {
      p.setPen(QPen(kOutline, 1.0));
      p.setBrush(QColor(0x2b, 0x3a, 0x55));
      p.drawRect(QRectF(5.5, 1.5, 5, 2));
      QRadialGradient glow(8, 8.5, 5);
      glow.setColorAt(0, QColor(0xff, 0xf2, 0x9e));
      glow.setColorAt(1, QColor(0xf0, 0x9a, 0x1c));
      p.setBrush(glow);
      p.drawRoundedRect(QRectF(4, 3.5, 8, 9), 2, 2);
      p.setBrush(QColor(0x2b, 0x3a, 0x55));
      p.drawRect(QRectF(5, 12.5, 6, 2));
      p.setPen(QPen(QColor(0x2f, 0x8f, 0xc9), 1.2));
      p.drawLine(QPointF(1, 15.2), QPointF(15, 15.2));
      break;
    }
  }
}

// Must run after DrawGlyph, since the badge covers the glyph's lower right corner.
void DrawBadge(QPainter& p, Badge badge) {
  if (badge == Badge::None) return;
  // Spans 8.5 to 15.5 both ways, centre (12, 12).
  const QRectF disc(8.5, 8.5, 7, 7);
  switch (badge) {
    case Badge::Unseen: {
      p.setPen(QPen(Qt::white, 0.8));
      p.setBrush(kUnseen);
      QPainterPath star;
      const QPointF c = disc.center();
      // Ten points, 36 degrees apart, alternate between the outer and inner radius and make a
      // five-pointed star. y grows downwards, so -90 degrees points up: point 0 is (12, 8.2).
      for (int i = 0; i < 10; ++i) {
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double radius = (i % 2 == 0) ? 3.8 : 1.7;
        const QPointF point(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        if (i == 0)
          star.moveTo(point);
        else
          star.lineTo(point);
      }
      star.closeSubpath();
      p.drawPath(star);
      break;
    }
    case Badge::Waiting:
      p.setPen(QPen(Qt::white, 0.8));
      p.setBrush(kWaiting);
      p.drawEllipse(disc);
      p.setPen(QPen(Qt::white, 1.1, Qt::SolidLine, Qt::RoundCap));
      // Two clock hands: one straight up, one to the right and slightly down.
      p.drawLine(disc.center(), disc.center() + QPointF(0, -2.4));
      p.drawLine(disc.center(), disc.center() + QPointF(1.8, 0.6));
      break;
    case Badge::Updating: {
      p.setPen(QPen(Qt::white, 0.8));
      p.setBrush(kUpdating);
      p.drawEllipse(disc);
      p.setPen(QPen(Qt::white, 1.1, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      const QRectF arc = disc.adjusted(1.8, 1.8, -1.8, -1.8);
      // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. Starting at 90
      // and sweeping 270 leaves the upper right quarter open; the arrow head at the top points
      // into that gap.
      p.drawArc(arc, 90 * 16, 270 * 16);
      p.setBrush(Qt::white);
      QPainterPath head;
      head.moveTo(arc.center().x() + 0.2, arc.top() - 1.4);
      head.lineTo(arc.center().x() + 2.0, arc.top());
      head.lineTo(arc.center().x() + 0.2, arc.top() + 1.4);
      head.closeSubpath();
      p.drawPath(head);
      break;
    }
    case Badge::Stop:
      p.setPen(QPen(Qt::white, 0.8));
      p.setBrush(kUnseen);
      // Half a unit larger than the disc on each side, so it reaches the grid's edge at 16.
      p.drawRoundedRect(disc.adjusted(-0.5, -0.5, 0.5, 0.5), 1.2, 1.2);
      p.setBrush(Qt::white);
      p.setPen(Qt::NoPen);
      p.drawRect(disc.adjusted(2.2, 2.2, -2.2, -2.2));
      break;
    case Badge::None:
      break;
  }
}

// Keeps the description of a picture instead of pixels, so each requested size is drawn afresh and
// stays sharp.
class PictureEngine final : public QIconEngine {
 public:
  PictureEngine(Picture picture, bool lantern_base = false)
      : picture_(picture), lantern_(lantern_base) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Moving before scaling keeps the offset in target units. In a 32x32 rect the scale is 2, so
    // the badge corner at 8.5 lands 17 from the rect's corner. A rect that is not square stretches
    // the picture.
    painter->translate(rect.topLeft());
    painter->scale(rect.width() / 16.0, rect.height() / 16.0);
    if (mode == QIcon::Disabled) painter->setOpacity(0.4);
    DrawGlyph(*painter, picture_);
    DrawBadge(*painter, picture_.badge);
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pix(size);
    // A new QPixmap has undefined content; without this the area around the shapes would show it.
    pix.fill(Qt::transparent);
    QPainter painter(&pix);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pix;
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    // `size` is already in device pixels here.
    QPixmap pix = pixmap(size, mode, state);
    // Set after painting: with the ratio in place first, the painter would work in logical units
    // and a 32-pixel rect would overflow a 32-pixel pixmap at scale 2.
    pix.setDevicePixelRatio(scale);
    return pix;
  }

  QIconEngine* clone() const override { return new PictureEngine(picture_, lantern_); }

 private:
  Picture picture_;
  bool lantern_;
};

}  // namespace

QIcon TreeIcon(int index) {
  static std::array<QIcon, kTreeImageCount> icons;
  if (index < 0 || index >= kTreeImageCount) index = 0;
  // Built on first use. The blank picture is cached too, because an icon with an engine is not
  // null even when it draws nothing. QIcon takes ownership of the engine.
  if (icons[index].isNull()) icons[index] = QIcon(new PictureEngine(PictureOf(index)));
  return icons[index];
}

QIcon ProgramIcon() {
  static QIcon icon(new PictureEngine(Picture{Glyph::Lantern, false, Badge::None}));
  return icon;
}

QIcon NotifyPendingIcon() {
  static QIcon icon(new PictureEngine(Picture{Glyph::Lantern, false, Badge::Unseen}));
  return icon;
}

// Borrows tree pictures: 9 a plain page, 7 a new page with the star, 2 an open folder, 24 a page
// with the updating badge. Restyling one of those numbers in PictureOf changes the toolbar as
// well.
QIcon ToolbarIcon(int command) {
  switch (command) {
    case cmd::kViewChannel:
      return TreeIcon(9);
    case cmd::kViewNextUpdated:
      return TreeIcon(7);
    case cmd::kAddItem:
      return TreeIcon(2);
    case cmd::kUpdateAll:
      return TreeIcon(24);
    case cmd::kStopAll: {
      static QIcon stop(new PictureEngine(Picture{Glyph::Page, false, Badge::Stop}));
      return stop;
    }
    default:
      return QIcon();
  }
}

}  // namespace tl::app
