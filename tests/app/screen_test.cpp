// One look at the real window: a highlight page in the pane must have been
// drawn, so a broken browser engine set-up shows up here.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QTest>

#include "app/browser_pane.h"
#include "app/main_window.h"
#include "app/notification_dialog.h"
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
    app.Shutdown();
  }

  // A pending on-screen notification reaches the "Notification" dialog
  // through the worker, over the main window.
  void NotificationDialogIsShown() {
    Home home;
    RecordingPresenter presenter;
    StartOptions options = home.Options(presenter);
    QStringList shown_lines;
    QString heading;
    options.notification_dialog = [&](const QString& title, const QStringList& lines,
                                      MainWindow* window) {
      NotificationDialog dialog(title, lines, window);
      dialog.show();
      QTest::qWait(800);
      const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
      const QString dir = qEnvironmentVariable("TL_SCREENSHOT_DIR", QDir::tempPath());
      QDir().mkpath(dir);
      shot.save(dir + "/notification_dialog.png");
      heading = dialog.heading()->text();
      shown_lines = lines;
      dialog.reject();
    };
    DesktopApp app(options);
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    const int subject = AddSubject(app, "Coast");
    const int first = AddChannel(app, subject, "Tide table", "http://127.0.0.1:9/tides.htm");
    const int second = AddChannel(app, subject, "Harbour gates", "http://127.0.0.1:9/gates.htm");
    app.doc().FindItem(first)->WithLock([](ProfileValues& v) {
      v.NotifyPending = 0x1;
      v.LastChangeTime = 866444700;  // 1997/06/16 - 07:05 AM
    });
    app.doc().FindItem(second)->WithLock([](ProfileValues& v) {
      v.NotifyPending = 0x1;
      v.ConsecutiveFailures = 99;
      v.LastError = "*** E-mail notification not sent - Mail sending failed: 535 5.7.8";
    });
    app.scheduler().PeriodicStep();
    QTRY_VERIFY_WITH_TIMEOUT(!shown_lines.isEmpty(), 10000);
    QCOMPARE(heading, QStringLiteral("Tidelantern Notification"));
    QCOMPARE(shown_lines.size(), 3);
    QCOMPARE(shown_lines.at(0), QStringLiteral("1997/06/16 - 07:05 AM -- Tide table"));
    QVERIFY(shown_lines.at(1).endsWith(QStringLiteral(" -- Harbour gates")));
    QCOMPARE(shown_lines.at(2).left(5), QStringLiteral("\t*** "));
    QTRY_VERIFY(!app.notifications().running());
    QCOMPARE(app.doc().FindItem(first)->GetNotifyPending(), 0);
    app.Shutdown();
  }
};

TL_GUI_TEST(ScreenTest);

}  // namespace tl::app::test

#include "screen_test.moc"
