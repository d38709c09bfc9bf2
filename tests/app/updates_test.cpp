// Updates against a loopback server as the user sees them: the window
// title while workers run, the Update menu's enabling, and viewing the
// result in the browser pane.
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/browser_pane.h"
#include "app/command_table.h"
#include "app/main_window.h"
#include "app/tree_widget.h"
#include "app_fixture.h"
#include "model/profile.h"
#include "page_server.h"
#include "test_registry.h"

namespace tl::app::test {
namespace {

const QByteArray kFirstPage =
    "<html><head><title>Harbour news</title></head><body><h1>Harbour news</h1>"
    "<p>The ferry leaves at nine every morning.</p><p>The lighthouse is closed for "
    "repairs until spring.</p></body></html>";
const QByteArray kSecondPage =
    "<html><head><title>Harbour news</title></head><body><h1>Harbour news</h1>"
    "<p>The ferry leaves at seven from Monday on, and a second boat runs at noon.</p>"
    "<p>The lighthouse opens again this weekend with guided tours every hour.</p>"
    "<p>A new fish market stands beside the pier.</p></body></html>";

// An initial profile holding one Subject with an Administrative item.
void WriteInitialProfile(const Home& home, const std::string& location) {
  std::filesystem::create_directories(home.cache_dir());
  std::ofstream(home.cache_dir() + "start.ipr", std::ios::binary) << AdministrativeExport(location);
}

bool StopAllEnabled(DesktopApp& app) {
  app.window()->commands().Refresh();
  return app.window()->commands().Action(cmd::kStopAll)->isEnabled();
}

}  // namespace

class UpdatesTest : public QObject {
  Q_OBJECT
 private slots:
  void AllowedCommandFileShowsItsMessageAndPage() {
    Home home;
    PageServer server;
    server.SetPage("/shown.htm", "<html><head><title>shown</title></head><body>x</body></html>");
    server.SetPage("/admin.txt", QByteArray::fromStdString("Message: hello\nDisplay: " +
                                                           server.Location("/shown.htm") + "\n"));
    WriteInitialProfile(home, server.Location("/admin.txt"));
    RecordingPresenter presenter;
    presenter.answer_yes = true;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    QCOMPARE(presenter.messages.size(), std::size_t(1));
    QVERIFY(presenter.messages[0].text.contains(QString::fromStdString(
        "\"commands\" fetches command files from\n" + server.Location("/admin.txt"))));
    // The fetch thread's message reaches the GUI thread, then the page the pane.
    QTRY_COMPARE_WITH_TIMEOUT(presenter.command_dialogs.size(), std::size_t(1), 20000);
    QCOMPARE(presenter.command_dialogs[0].text, std::string("hello"));
    QCOMPARE(presenter.command_dialogs[0].caption, std::string("Marrowvane"));
    QTRY_COMPARE_WITH_TIMEOUT(app.pane()->title(), QStringLiteral("shown"), 20000);
    app.Shutdown();
  }

  void RefusedCommandFileIsNotFetched() {
    Home home;
    PageServer server;
    server.SetPage("/admin.txt", "Message: hello\n");
    WriteInitialProfile(home, server.Location("/admin.txt"));
    RecordingPresenter presenter;
    presenter.answer_yes = false;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    QCOMPARE(presenter.messages.size(), std::size_t(1));
    app.scheduler().PeriodicStep();
    QTest::qWait(300);
    app.ProcessMessages();
    QCOMPARE(server.requests(), 0);
    QVERIFY(presenter.command_dialogs.empty());
    app.Shutdown();
  }

  void TitleFollowsTwoRunningWorkers() {
    Home home;
    PageServer server;
    server.SetPage("/a.htm", kFirstPage);
    server.SetPage("/b.htm", kSecondPage);
    server.Hold("/a.htm");
    server.Hold("/b.htm");
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    const int subject = AddSubject(app, "Harbour");
    QCOMPARE(app.window()->windowTitle(), QStringLiteral("Tidelantern "));
    QVERIFY(!StopAllEnabled(app));
    AddChannel(app, subject, "Ferry", server.Location("/a.htm"));
    AddChannel(app, subject, "Lighthouse", server.Location("/b.htm"));
    // New Channels are fetched at once; both wait for the server.
    QTRY_COMPARE_WITH_TIMEOUT(app.window()->windowTitle(),
                              QStringLiteral("Tidelantern  - [2 Channels Active]"), 5000);
    QVERIFY(StopAllEnabled(app));

    server.Release("/a.htm");
    QTRY_COMPARE_WITH_TIMEOUT(app.window()->windowTitle(),
                              QStringLiteral("Tidelantern [1 Channel Active]"), 20000);
    server.Release("/b.htm");
    QTRY_COMPARE_WITH_TIMEOUT(app.window()->windowTitle(), QStringLiteral("Tidelantern "), 20000);
    QVERIFY(!StopAllEnabled(app));
    QVERIFY(presenter.messages.empty());
    app.Shutdown();
  }

  void StoppingShowsInTheTitleUntilTheWorkersEnd() {
    Home home;
    PageServer server;
    server.SetPage("/a.htm", kFirstPage);
    server.Hold();
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    const int subject = AddSubject(app, "Harbour");
    AddChannel(app, subject, "Ferry", server.Location("/a.htm"));
    QTRY_COMPARE_WITH_TIMEOUT(app.window()->windowTitle(),
                              QStringLiteral("Tidelantern [1 Channel Active]"), 5000);
    // The worker must be waiting for the server when the stop comes: a
    // worker stopped before it sent anything ends at once, before any
    // title could tell of it.
    QTRY_COMPARE_WITH_TIMEOUT(server.held(), 1, 5000);
    QSignalSpy titles(app.window(), &QWidget::windowTitleChanged);
    QVERIFY(app.window()->commands().Trigger(cmd::kStopAll));
    // The stopping texts show while the worker winds down (how many refreshes
    // that takes depends on when the worker sees the request, which may be
    // at once; the two texts' turns are the title's own test).
    const auto stopping = [&titles] {
      for (const QList<QVariant>& title : titles)
        if (title.at(0).toString().startsWith(QStringLiteral("Tidelantern - Stopping Update")))
          return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(stopping(), 5000);
    server.Release();
    QTRY_COMPARE_WITH_TIMEOUT(app.window()->windowTitle(), QStringLiteral("Tidelantern "), 20000);
    app.Shutdown();
  }

  void ViewingTwoVersionsShowsTheHighlightPageAndMarksItSeen() {
    Home home;
    PageServer server;
    server.SetPage("/news.htm", kFirstPage);
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    const int subject = AddSubject(app, "Harbour");
    const int channel = AddChannel(app, subject, "Harbour news", server.Location("/news.htm"));
    QTRY_VERIFY_WITH_TIMEOUT(!app.scheduler().updates_active(), 20000);
    server.SetPage("/news.htm", kSecondPage);
    app.Select(channel);
    app.UpdateCurrent();
    QTRY_VERIFY_WITH_TIMEOUT(!app.scheduler().updates_active(), 20000);
    auto item = app.doc().FindItem(channel);
    QCOMPARE(item->GetKind(), kind::kUnseen);
    QCOMPARE(item->GetLastVersionTag(), std::string("01"));

    // "Last Monitored: " once an update has run.
    app.Select(channel);
    QVERIFY(app.window()->StatusText(0).startsWith(QStringLiteral("Last Monitored: ")));

    app.SetViewMode(ViewMode::Highlighted);
    emit app.tree_widget()->ViewRequested(channel);  // a double click
    QVERIFY(WaitForPage(app, QStringLiteral("/Highlite.htm")));
    QVERIFY(app.pane()->finished_ok());
    QVERIFY(Exists(home.working_dir() + "Highlite.htm"));
    QCOMPARE(item->GetKind(), kind::kSeen);
    QVERIFY(presenter.messages.empty());

    // Ctrl+I: the older version is still unseen; after it, nothing is left.
    const auto versions = app.doc().tree_order().Children(channel);
    QCOMPARE(versions.size(), std::size_t{1});
    QCOMPARE(app.doc().FindItem(versions[0])->GetKind(), kind::kOlderUnseen);
    app.Select(subject);
    QVERIFY(app.window()->commands().Trigger(cmd::kViewNextUpdated));
    QCOMPARE(app.SelectedId(), versions[0]);
    QCOMPARE(app.doc().FindItem(versions[0])->GetKind(), kind::kOlderSeen);
    QVERIFY(presenter.messages.empty());
    QVERIFY(app.window()->commands().Trigger(cmd::kViewNextUpdated));
    QCOMPARE(presenter.messages.size(), std::size_t{1});
    QCOMPARE(presenter.messages[0].text, QStringLiteral("No updated Channels to view."));

    // Marked unseen again, Ctrl+I finds it and shows it in the view mode.
    app.Select(channel);
    QVERIFY(app.window()->commands().Trigger(cmd::kPopupMarkUnseen));
    QCOMPARE(item->GetKind(), kind::kUnseen);
    app.Select(subject);
    app.SetViewMode(ViewMode::OnlyUpdates);
    QVERIFY(app.window()->commands().Trigger(cmd::kViewNextUpdated));
    QVERIFY(WaitForPage(app, QStringLiteral("/DiffOnly.htm")));
    QCOMPARE(app.SelectedId(), channel);
    QCOMPARE(item->GetKind(), kind::kSeen);

    // The stored page, from the pop-up menu.
    QVERIFY(app.window()->commands().Trigger(cmd::kPopupNoHighlights));
    QVERIFY(WaitForPage(app, QStringLiteral("00.htm")));

    // The View menu's modes show the item on view again in the new mode.
    const std::pair<int, const char*> modes[] = {{cmd::kHighlightedUpdates, "/Highlite.htm"},
                                                 {cmd::kAllUpdates, "/DiffAll.htm"},
                                                 {cmd::kNoHighlights, "00.htm"},
                                                 {cmd::kOnlyUpdates, "/DiffOnly.htm"}};
    for (const auto& [mode, page] : modes) {
      QVERIFY(app.window()->commands().Trigger(mode));
      QVERIFY2(WaitForPage(app, QString::fromLatin1(page)), page);
    }
    QVERIFY(presenter.messages.size() == 1);  // no "Cannot view updates" on the way
    // With another item selected, the pane is left as it is.
    app.Select(subject);
    const QUrl shown = app.pane()->url();
    QVERIFY(app.window()->commands().Trigger(cmd::kHighlightedUpdates));
    QCOMPARE(app.pane()->requested_url(), shown);
    app.Shutdown();
  }
};

TL_GUI_TEST(UpdatesTest);

}  // namespace tl::app::test

#include "updates_test.moc"
