// Looks at the real window: a highlight page in the pane must have been
// drawn, so a broken browser engine set-up shows up here (without a GPU it
// is drawn without any OpenGL context in the process); a failed Channel's
// label must be drawn in the error colour, with its error as tool tip; and
// the File menu opens down to its Bookmarks sub-menu, inside the screen.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QOpenGLContext>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QToolTip>

#include "app/browser_pane.h"
#include "app/command_table.h"
#include "app/main_window.h"
#include "app/notification_dialog.h"
#include "app/tree_item_model.h"
#include "app/tree_widget.h"
#include "app/web_engine_setup.h"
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
    if (!HasGpu()) {
      // The software rasteriser's context would cost more than the rest.
      const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
      QVERIFY(!shared || !shared->isValid());
    }

    // The Channel Guide of that update, in the pane.
    QVERIFY(app.window()->commands().Trigger(cmd::kPublishToDirectory));
    QTRY_VERIFY_WITH_TIMEOUT(!app.scheduler().publishing(), 20000);
    QVERIFY(app.window()->commands().Trigger(cmd::kViewChannelGuide));
    QVERIFY(WaitForPage(app, QStringLiteral("/Ch_Guide.htm")));
    QTest::qWait(1500);
    SaveScreenshot(QStringLiteral("main_window_guide.png"));
    QVERIFY(presenter.messages.empty());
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
      SaveScreenshot(QStringLiteral("notification_dialog.png"));
      heading = dialog.heading()->text();
      shown_lines = lines;
      dialog.reject();
    };
    DesktopApp app(options);
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    const int subject = AddSubject(app, "Coast");
    const int first = AddChannel(app, subject, "Tide table", "http://127.0.0.1:9/tides.htm");
    const int second = AddChannel(app, subject, "Harbour gates", "http://127.0.0.1:9/gates.htm");
    // New Channels are fetched at once; their ends must not meet the step.
    QTRY_VERIFY_WITH_TIMEOUT(!app.scheduler().updates_active(), 20000);
    app.doc().FindItem(first)->WithLock([](ProfileValues& v) {
      v.NotifyPending = 0x1;
      v.LastChangeTime = 866444700;  // 1997/06/16 - 07:05 AM
    });
    app.doc().FindItem(second)->WithLock([](ProfileValues& v) {
      v.NotifyPending = 0x1;
      v.ConsecutiveFailures = 99;
      v.LastError = "*** E-mail notification not sent - Mail sending failed: 535 5.7.8";
    });
    // The on-screen worker an earlier step started may still be ending; a
    // step starts the next one once its end has been taken.
    QTRY_VERIFY_WITH_TIMEOUT((app.scheduler().PeriodicStep(), !shown_lines.isEmpty()), 10000);
    QCOMPARE(heading, QStringLiteral("Tidelantern Notification"));
    QCOMPARE(shown_lines.size(), 3);
    QCOMPARE(shown_lines.at(0), QStringLiteral("1997/06/16 - 07:05 AM -- Tide table"));
    QVERIFY(shown_lines.at(1).endsWith(QStringLiteral(" -- Harbour gates")));
    QCOMPARE(shown_lines.at(2).left(5), QStringLiteral("\t*** "));
    QTRY_VERIFY(!app.notifications().running());
    QCOMPARE(app.doc().FindItem(first)->GetNotifyPending(), 0);
    app.Shutdown();
  }

  void FailedChannelIsRedWithItsErrorAsToolTip() {
    Home home;
    PageServer server;  // nothing to serve: every page is missing
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    const int subject = AddSubject(app, "Coast");
    const int channel = AddChannel(app, subject, "Lost tide table", server.Location("/gone.htm"));
    QTRY_VERIFY_WITH_TIMEOUT(!app.scheduler().updates_active(), 20000);
    app.Select(subject);

    TreeWidget* tree = app.tree_widget();
    auto* model = static_cast<TreeItemModel*>(tree->model());
    const QRect item = tree->visualRect(model->IndexOf(channel));
    QHelpEvent hover(QEvent::ToolTip, item.center(), tree->viewport()->mapToGlobal(item.center()));
    QApplication::sendEvent(tree->viewport(), &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().endsWith(QStringLiteral("*** Error - HTTP/1.0 404 Not Found")),
             qPrintable(QToolTip::text()));
    QTest::qWait(500);

    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    SaveScreenshot(QStringLiteral("main_window_failed_channel.png"));

    // The label is drawn in the error colour.
    const QRect label(tree->viewport()->mapToGlobal(item.topLeft()), item.size());
    const QColor error = ErrorColor(tree->palette());
    int red = 0;
    for (int y = label.top(); y <= label.bottom(); ++y)
      for (int x = label.left(); x <= label.right(); ++x) {
        const QColor pixel = shot.pixelColor(x, y);
        if (std::abs(pixel.red() - error.red()) < 40 &&
            std::abs(pixel.green() - error.green()) < 40 &&
            std::abs(pixel.blue() - error.blue()) < 40)
          ++red;
      }
    QVERIFY2(red > 20, qPrintable(QString::number(red)));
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
