// The flat toolbar: where each picture is drawn in each state, which button
// the mouse is over, the disabled picture following its command (Stop
// Updating ALL Channels while nothing updates), tool tips, and clicks.
#include "app/flat_toolbar.h"

#include <QAction>
#include <QPainter>
#include <QTest>
#include <QToolBar>
#include <QToolTip>

#include "app/command_table.h"
#include "app/tree_icons.h"
#include "dialog_test_support.h"
#include "test_registry.h"

namespace tl::app::test {
namespace {

// The order here is the button index the tests use: kAddItem is button 2, kUpdateAll button 3 and
// kStopAll button 4. Moving an entry shifts the positions, tool tips and pictures the tests
// expect.
const std::vector<int> kButtons = {cmd::kViewChannel, cmd::kViewNextUpdated, cmd::kAddItem,
                                   cmd::kUpdateAll, cmd::kStopAll};

// A window with the five commands bound, Stop All enabled by `updating`.
struct Bar {
  // Handlers and icons are bound before the flat bar is installed. `updating` is kept as a
  // pointer, so the caller's flag must outlive the Bar; the tests declare it first.
  explicit Bar(bool* updating) : window(new QWidget), commands(window.get()) {
    for (int id : kButtons) {
      commands.Bind(id, [this, id] { triggered.push_back(id); });
      commands.Action(id)->setIcon(ToolbarIcon(id));
    }
    commands.SetEnabledRule(cmd::kStopAll, [updating] { return *updating; });
    toolbar = new QToolBar(window.get());
    flat = InstallFlatToolBar(toolbar, commands, kButtons);
    window->resize(400, 60);
    toolbar->resize(400, 60);
    window->show();
    exposed = QTest::qWaitForWindowExposed(window.get());
  }
  bool exposed = false;
  // Declared before `commands`, which is constructed with this pointer; in reverse order of
  // destruction the commands go first and the window after them.
  std::unique_ptr<QWidget> window;
  CommandSet commands;
  QToolBar* toolbar;
  FlatToolBar* flat;
  std::vector<int> triggered;
};

// Renders the whole bar and cuts out 32 by 32 pixels at `origin`. The conversion matters because
// QImage equality also compares formats, and Strip returns Format_RGB32.
QImage PictureAt(FlatToolBar* flat, QPoint origin) {
  return flat->grab()
      .toImage()
      .copy(QRect(origin, QSize(32, 32)))
      .convertToFormat(QImage::Format_RGB32);
}

// Builds the expected picture: cell `index` of the strip, painted over the grey of the bar's face
// so that transparent pixels match the grabbed bar. Index 4 starts at x = 128.
QImage Strip(const QPixmap& strip, int index) {
  QImage picture(32, 32, QImage::Format_RGB32);
  picture.fill(QColor(192, 192, 192));
  QPainter painter(&picture);
  painter.drawPixmap(0, 0, strip, index * 32, 0, 32, 32);
  return picture;
}

}  // namespace

// Each test builds its own Bar, so no hot button or list of triggered commands carries over from
// one test to the next.
class FlatToolBarTest : public QObject {
  Q_OBJECT
 private slots:
  void ButtonsSit39PixelsApart() {
    bool updating = false;
    Bar bar(&updating);
    QVERIFY(bar.exposed);
    QCOMPARE(bar.flat->height(), 48);
    QCOMPARE(bar.flat->count(), 5);
    QCOMPARE(bar.flat->PictureOrigin(0), QPoint(8, 8));
    QCOMPARE(bar.flat->PictureOrigin(4), QPoint(8 + 39 * 4, 8));
    // Each button owns 39 pixels along the bar: x = 38 is still button 0 and x = 39 is already
    // button 1. Across the bar, y = 39 still hits while 0 and 40 do not.
    QCOMPARE(bar.flat->ButtonAt({0, 20}), 0);
    QCOMPARE(bar.flat->ButtonAt({38, 20}), 0);
    QCOMPARE(bar.flat->ButtonAt({39, 20}), 1);
    QCOMPARE(bar.flat->ButtonAt({4 * 39 + 10, 39}), 4);
    QCOMPARE(bar.flat->ButtonAt({50, 0}), -1);   // the edge line
    QCOMPARE(bar.flat->ButtonAt({50, 40}), -1);  // below the buttons
    // Five buttons end at 5 * 39 = 195, so x = 196 lies past the last one.
    QCOMPARE(bar.flat->ButtonAt({5 * 39 + 1, 20}), -1);
    QCOMPARE(bar.flat->action(3)->toolTip(), QStringLiteral("Update ALL Channels Now"));
    QCOMPARE(bar.flat->action(4)->toolTip(), QStringLiteral("Stop Updating ALL Channels"));
    // In a vertical bar the 39-pixel step moves to the y axis: picture 2 starts at 8 + 78 = 86,
    // and y = 83 falls in button 2.
    bar.flat->SetOrientation(Qt::Vertical);
    QCOMPARE(bar.flat->PictureOrigin(2), QPoint(8, 8 + 39 * 2));
    QCOMPARE(bar.flat->ButtonAt({20, 2 * 39 + 5}), 2);
  }

  void StopAllShowsItsDisabledPictureWhileNothingUpdates() {
    bool updating = false;
    Bar bar(&updating);
    bar.commands.Refresh();
    // The expected strips are made from the bar's own actions in button order, so cell n belongs
    // to button n.
    const ToolbarPictures pictures =
        MakeToolbarPictures({bar.flat->action(0), bar.flat->action(1), bar.flat->action(2),
                             bar.flat->action(3), bar.flat->action(4)});
    const QPoint stop = bar.flat->PictureOrigin(4);
    QVERIFY(!bar.flat->action(4)->isEnabled());
    QCOMPARE(PictureAt(bar.flat, stop), Strip(pictures.disabled, 4));
    QCOMPARE(PictureAt(bar.flat, bar.flat->PictureOrigin(3)), Strip(pictures.normal, 3));
    // A click on the disabled button runs nothing.
    QTest::mouseClick(bar.flat, Qt::LeftButton, {}, stop + QPoint(10, 10));
    QVERIFY(bar.triggered.empty());

    updating = true;
    // Changing the flag alone is not enough: Refresh has to run the rule again before the action
    // and its picture follow.
    bar.commands.Refresh();
    QVERIFY(bar.flat->action(4)->isEnabled());
    QTest::mouseMove(bar.flat, QPoint(2, 45));  // away, so the button is not hot
    QCOMPARE(PictureAt(bar.flat, stop), Strip(pictures.normal, 4));
    QTest::mouseClick(bar.flat, Qt::LeftButton, {}, stop + QPoint(10, 10));
    QCOMPARE(bar.triggered, std::vector<int>({cmd::kStopAll}));
    // The three pictures of a button differ.
    QVERIFY(Strip(pictures.normal, 4) != Strip(pictures.hot, 4));
    // If these two were equal, the picture check made while the command was disabled could not
    // tell the states apart.
    QVERIFY(Strip(pictures.normal, 4) != Strip(pictures.disabled, 4));
  }

  void HotButtonRisesAndSinksWhilePressed() {
    bool updating = true;
    Bar bar(&updating);
    bar.commands.Refresh();
    const ToolbarPictures pictures =
        MakeToolbarPictures({bar.flat->action(0), bar.flat->action(1), bar.flat->action(2),
                             bar.flat->action(3), bar.flat->action(4)});
    const QPoint add = bar.flat->PictureOrigin(2);
    QTest::mouseMove(bar.flat, add + QPoint(5, 5));
    QCOMPARE(bar.flat->hot(), 2);
    // The hot picture is drawn one pixel up and left of its resting origin (86, 8), so the cut
    // starts at (85, 7).
    QCOMPARE(PictureAt(bar.flat, add - QPoint(1, 1)), Strip(pictures.hot, 2));
    const QImage raised = bar.flat->grab().toImage();
    // Four pixels outside the picture, at (82, 4), runs the button's edge: white while raised,
    // dark grey while pressed.
    QCOMPARE(QColor(raised.pixel(add.x() - 4, add.y() - 4)), QColor(255, 255, 255));

    QTest::mousePress(bar.flat, Qt::LeftButton, {}, add + QPoint(5, 5));
    QVERIFY(bar.flat->pressed());
    // While pressed the hot picture is back at its resting origin, which is the visible sinking by
    // one pixel.
    QCOMPARE(PictureAt(bar.flat, add), Strip(pictures.hot, 2));
    const QImage sunken = bar.flat->grab().toImage();
    QCOMPARE(QColor(sunken.pixel(add.x() - 4, add.y() - 4)), QColor(128, 128, 128));
    QTest::mouseRelease(bar.flat, Qt::LeftButton, {}, add + QPoint(5, 5));
    QCOMPARE(bar.triggered, std::vector<int>({cmd::kAddItem}));

    // Off the buttons, no button is hot.
    QTest::mouseMove(bar.flat, QPoint(2, 45));
    QCOMPARE(bar.flat->hot(), -1);
    QCOMPARE(PictureAt(bar.flat, add), Strip(pictures.normal, 2));
  }

  void BarHasItsGreyFaceAndEdgeLines() {
    bool updating = false;
    Bar bar(&updating);
    const QImage image = bar.flat->grab().toImage();
    // With the height of 48 this is row 47. Both edges are a dark line followed by a white one, in
    // rows 0 and 1 and in rows 46 and 47.
    const int bottom = image.height() - 1;
    QCOMPARE(QColor(image.pixel(3, 20)), QColor(192, 192, 192));
    QCOMPARE(QColor(image.pixel(3, 0)), QColor(128, 128, 128));
    QCOMPARE(QColor(image.pixel(3, 1)), QColor(255, 255, 255));
    QCOMPARE(QColor(image.pixel(3, bottom - 1)), QColor(128, 128, 128));
    QCOMPARE(QColor(image.pixel(3, bottom)), QColor(255, 255, 255));
  }
};

TL_GUI_TEST(FlatToolBarTest);

}  // namespace tl::app::test

#include "flat_toolbar_test.moc"
