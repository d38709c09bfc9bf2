// Publishing the Channel Guide from the File menu behind its box, and
// viewing it in the browser pane.
#include <QProgressBar>
#include <QTest>

#include "app/browser_pane.h"
#include "app/command_table.h"
#include "app/main_window.h"
#include "app/publish_dialogs.h"
#include "app_fixture.h"
#include "page_server.h"
#include "test_registry.h"

namespace tl::app::test {

// Runs the whole desktop application against a loopback server, so fetching, publishing and
// showing the guide all happen for real. The order matters, as the guide can be viewed only once
// it has been published.
class PublishTest : public QObject {
  Q_OBJECT
 private slots:
  void PublishesAndShowsTheGuide() {
    Home home;
    PageServer server;
    server.SetPage("/news.htm",
                   "<html><head><title>Harbour news</title></head><body><p>The ferry leaves at "
                   "nine.</p></body></html>");
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    CommandSet& commands = app.window()->commands();

    // Nothing published yet.
    QVERIFY(commands.Trigger(cmd::kViewChannelGuide));
    QCOMPARE(presenter.messages.size(), std::size_t{1});
    QCOMPARE(presenter.messages[0].text,
             QStringLiteral("You must Publish a Channel Guide before you can view it."));

    const int subject = AddSubject(app, "Harbour");
    AddChannel(app, subject, "Harbour news", server.Location("/news.htm"));
    // A new Channel is fetched at once. Waiting for that to end keeps the update from overlapping
    // the publishing.
    QTRY_VERIFY_WITH_TIMEOUT(!app.scheduler().updates_active(), 20000);

    QVERIFY(commands.Trigger(cmd::kPublishToDirectory));
    // Checked straight after the trigger, while the publishing is still under way.
    QVERIFY(app.scheduler().publishing());
    QCOMPARE(app.window()->windowTitle(), QStringLiteral("Tidelantern - [Publishing]"));
    QVERIFY(app.window()->findChild<PublishProgressBox*>() != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!app.scheduler().publishing(), 20000);
    QTRY_VERIFY(app.window()->findChild<PublishProgressBox*>() == nullptr);
    const std::string guide = app.app().settings.publish.publish_directory + "Ch_Guide.htm";
    QVERIFY(Exists(guide));
    // The Subject's file name is the first six letters of "Harbour" and a two-digit number.
    QVERIFY(ReadAll(guide).find("NoFrame/Harbou00.htm") != std::string::npos);

    QVERIFY(commands.Trigger(cmd::kViewChannelGuide));
    // The frame page loads its two frames; on a busy machine that takes a while.
    QVERIFY(WaitForPage(app, QStringLiteral("/Ch_Guide.htm"), 60000));
    QVERIFY(app.pane()->finished_ok());
    // Still the one message from before, so this second viewing raised none.
    QCOMPARE(presenter.messages.size(), std::size_t{1});
    app.Shutdown();
  }
};

TL_GUI_TEST(PublishTest);

}  // namespace tl::app::test

#include "publish_test.moc"
