// Looks at the real window: a highlight page in the pane must have been
// drawn, so a broken browser engine set-up shows up here; and the File
// menu opens down to its Bookmarks sub-menu, inside the screen.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSet>
#include <QTest>

#include "app/browser_pane.h"
#include "app/main_window.h"
#include "app_fixture.h"
#include "page_server.h"
#include "test_registry.h"

namespace tl::app::test {

namespace {

void SaveScreenshot(const QString& name) {
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  const QString dir = qEnvironmentVariable("TL_SCREENSHOT_DIR", QDir::tempPath());
  QDir().mkpath(dir);
  shot.save(dir + '/' + name);
}

QAction* ActionNamed(const QList<QAction*>& actions, const QString& text) {
  for (QAction* action : actions)
    if (action->text() == text) return action;
  return nullptr;
}

}  // namespace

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

    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    SaveScreenshot(QStringLiteral("main_window_highlight.png"));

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

  void FileMenuOpensToItsImportSubmenus() {
    Home home;
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    app.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(app.window(), 10000));
    QMenuBar* bar = app.window()->menuBar();
    QAction* file = ActionNamed(bar->actions(), QStringLiteral("&File"));
    QVERIFY(file && file->menu());
    bar->setActiveAction(file);
    QTRY_VERIFY_WITH_TIMEOUT(file->menu()->isVisible(), 5000);
    // Down the way a user's pointer goes: Import, then Bookmarks.
    QMenu* menu = file->menu();
    QList<QMenu*> opened{menu};
    for (const QString& title : {QStringLiteral("&Import"), QStringLiteral("&Bookmarks")}) {
      QAction* entry = ActionNamed(menu->actions(), title);
      QVERIFY(entry && entry->menu());
      menu->setActiveAction(entry);
      QTest::keyClick(menu, Qt::Key_Right);
      QTRY_VERIFY_WITH_TIMEOUT(entry->menu()->isVisible(), 5000);
      menu = entry->menu();
      opened << menu;
    }
    QTest::qWait(300);
    SaveScreenshot(QStringLiteral("file_menu_import.png"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (QMenu* shown : opened) QVERIFY(screen.contains(shown->geometry()));
    for (QMenu* shown : opened) shown->close();
    app.Shutdown();
  }
};

TL_GUI_TEST(ScreenTest);

}  // namespace tl::app::test

#include "screen_test.moc"
