// Placing another program's window under a real window manager (openbox on
// the suite's own X server): the window is found by its process id, and
// what the window manager made of each request is read back.
#include "app/window_placement.h"

#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include "test_registry.h"

namespace tl::app::test {

class WindowPlacementTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
      QSKIP("openbox is not installed (scripts/setup installs it)");
    window_manager_.setProgram(QStringLiteral("openbox"));
    window_manager_.setArguments({QStringLiteral("--sm-disable")});
    window_manager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window_manager_.start();
    QVERIFY(window_manager_.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(WindowPlacement::Available(), 10000);
    QTest::qWait(1000);
  }

  void cleanupTestCase() {
    if (window_manager_.state() == QProcess::NotRunning) return;
    window_manager_.terminate();
    window_manager_.waitForFinished(5000);
  }

  void FindsPlacesMaximisesAndActivatesTheWindow() {
    // The stand-in browser window belongs to this process.
    QWidget browser;
    browser.setWindowTitle(QStringLiteral("Fake browser"));
    browser.resize(300, 200);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser, 10000));
    std::optional<std::uint32_t> window;
    QTRY_VERIFY_WITH_TIMEOUT((window = WindowPlacement::FindWindowOf(::getpid())).has_value(),
                             5000);
    QCOMPARE(static_cast<WId>(*window), browser.winId());
    QVERIFY(!WindowPlacement::FindWindowOf(::getpid() + 100000));
    // Once the window manager has framed it.
    QTRY_VERIFY_WITH_TIMEOUT(browser.frameGeometry() != browser.geometry(), 5000);

    // The frame takes the rectangle, decorations included.
    const QRect frame(400, 60, 700, 500);
    WindowPlacement::Place(*window, frame);
    QTRY_COMPARE_WITH_TIMEOUT(browser.frameGeometry(), frame, 5000);

    WindowPlacement::Maximize(*window);
    QTRY_VERIFY_WITH_TIMEOUT(browser.isMaximized(), 5000);
    // Placing restores it first.
    WindowPlacement::Place(*window, frame);
    QTRY_VERIFY_WITH_TIMEOUT(!browser.isMaximized(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(browser.frameGeometry(), frame, 5000);

    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.show();
    other.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(other.isActiveWindow(), 5000);
    WindowPlacement::Activate(*window);
    QTRY_VERIFY_WITH_TIMEOUT(browser.isActiveWindow(), 5000);
  }

 private:
  QProcess window_manager_;
};

TL_GUI_TEST(WindowPlacementTest);

}  // namespace tl::app::test

#include "window_placement_test.moc"
