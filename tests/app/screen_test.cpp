// One look at the real window: a highlight page in the pane must have been
// drawn, so a broken browser engine set-up shows up here.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QTest>

#include "app/browser_pane.h"
#include "app/command_table.h"
#include "app/main_window.h"
#include "app_fixture.h"
#include "page_server.h"
#include "test_registry.h"

namespace tl::app::test {

class ScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void HighlightPageIsDrawnInThePane() {
    Home home;
    PageServer server;
    server.SetPage("/tides.htm",
                   "<html><body><h1>Tide table</h1><p>High water at 06:12 and 18:40.</p>"
                   "<p>Low water at 00:05 and 12:30.</p></body></html>");
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    const int subject = AddSubject(app, "Coast");
    const int channel = AddChannel(app, subject, "Tide table", server.Location("/tides.htm"));
    QTRY_VERIFY_WITH_TIMEOUT(!app.scheduler().updates_active(), 20000);
    server.SetPage("/tides.htm",
                   "<html><body><h1>Tide table</h1><p>High water at 07:02 and 19:31, a spring "
                   "tide with a storm warning for the evening.</p><p>Low water at 00:55 and "
                   "13:20.</p><p>Harbour gates close an hour before high water.</p></body></html>");
    app.Select(channel);
    app.UpdateCurrent();
    QTRY_VERIFY_WITH_TIMEOUT(!app.scheduler().updates_active(), 20000);

    app.SetViewMode(ViewMode::Highlighted);
    app.ViewChannel();
    QVERIFY(WaitForPage(app, QStringLiteral("/Highlite.htm")));
    QTest::qWait(1500);  // let the engine put its frame on the screen

    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage shot = screen->grabWindow(0).toImage();
    const QString dir = qEnvironmentVariable("TL_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    shot.save(dir + "/main_window_highlight.png");

    const QRect pane(app.pane()->mapToGlobal(QPoint(0, 0)), app.pane()->size());
    QVERIFY(pane.width() > 200 && pane.height() > 200);
    QSet<QRgb> colours;
    int dark = 0;
    for (int y = pane.top(); y < pane.bottom(); y += 2)
      for (int x = pane.left(); x < pane.right(); x += 2) {
        const QRgb pixel = shot.pixel(x, y);
        colours.insert(pixel);
        if (qGray(pixel) < 128) ++dark;
      }
    // Text and highlight colours, not an empty or black pane.
    QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
    QVERIFY2(dark > 50, qPrintable(QString::number(dark)));
    QVERIFY(dark < pane.width() * pane.height() / 8);

    // The Channel Guide of that update, in the pane.
    QVERIFY(app.window()->commands().Trigger(cmd::kPublishToDirectory));
    QTRY_VERIFY_WITH_TIMEOUT(!app.scheduler().publishing(), 20000);
    QVERIFY(app.window()->commands().Trigger(cmd::kViewChannelGuide));
    QVERIFY(WaitForPage(app, QStringLiteral("/Ch_Guide.htm")));
    QTest::qWait(1500);
    screen->grabWindow(0).toImage().save(dir + "/main_window_guide.png");
    QVERIFY(presenter.messages.empty());
    app.Shutdown();
  }
};

TL_GUI_TEST(ScreenTest);

}  // namespace tl::app::test

#include "screen_test.moc"
