// Start-up and shutdown of the desktop program on a private home.
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <fstream>

#include "app/browser_pane.h"
#include "app/command_table.h"
#include "app/main_window.h"
#include "app/tree_widget.h"
#include "app/web_engine_setup.h"
#include "app_fixture.h"
#include "model/workdir_lock.h"
#include "test_registry.h"

namespace tl::app::test {
namespace {

namespace fs = std::filesystem;

// Compared with the whole message, so any change to the program's wording must be made here as
// well.
const QString kRecoveryText = QStringLiteral(
    "Tidelantern was improperly shut down. Your cache has been recovered, but if you "
    "experience problems when you send a Channel to the browser (it displays a message that "
    "it cannot find the Channel), just update the Channel again.");

// Lists each file with its time of last change in milliseconds, so a rewritten file shows up as
// well as a new or removed one. Folders are not listed.
QStringList FilesBelow(const QString& dir) {
  QStringList files;
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files << path + ' ' + QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
  }
  // QDirIterator promises no order, so two lists can be compared only after sorting.
  files.sort();
  return files;
}

std::string IniText(const Home& home) { return ReadAll(home.settings_file()); }

}  // namespace

// Each test that starts the program works on its own Home. Where one test needs several runs, each
// run sits in its own block, so that the previous DesktopApp is gone before the next one starts on
// the same files.
class LifecycleTest : public QObject {
  Q_OBJECT
 private slots:
  void StartsOnEmptyWorkingDirectoryAndShutsDownCleanly() {
    Home home;
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    QVERIFY(presenter.messages.empty());
    QVERIFY(Exists(home.cache_dir() + "Marrowv.prf"));
    // The backup exists while the program runs and goes away in an orderly shutdown. One found at
    // the next start is therefore the sign of a run that ended badly.
    QVERIFY(Exists(home.cache_dir() + "Marrowv.prb"));
    QVERIFY(app.window()->isVisible());
    QCOMPARE(app.window()->windowTitle(), QStringLiteral("Tidelantern "));
    QVERIFY(app.scheduler_timer()->isActive());
    // The interval is in milliseconds, so the scheduler ticks once a minute.
    QCOMPARE(app.scheduler_timer()->interval(), 60000);
    // The page loads asynchronously; finished_ok means something only after this wait.
    QVERIFY(WaitForPage(app, QStringLiteral("/Help/getting_started.htm")));
    QVERIFY(app.pane()->finished_ok());

    // The spy has to be connected before Shutdown, since the signal is sent during that call.
    QSignalSpy finished(&app, &DesktopApp::ShutdownFinished);
    app.Shutdown();
    QCOMPARE(finished.count(), 1);
    QVERIFY(!Exists(home.cache_dir() + "Marrowv.prb"));
    QVERIFY(Exists(home.cache_dir() + "Marrowv.prf"));
    QVERIFY(app.pane()->requested_url().toString().endsWith(QStringLiteral("/Help/blank.htm")));
    QVERIFY(presenter.messages.empty());
    // The working directory is free for the command line again.
    WorkdirLock lock;
    // `app` still exists here, so it is Shutdown and not the destructor that gives up the lock.
    QCOMPARE(lock.Acquire(home.cache_dir(), false), WorkdirLock::Result::kLocked);
  }

  void RecoveryBoxAfterLeftOverBackupShownOnce() {
    Home home;
    {
      RecordingPresenter presenter;
      DesktopApp app(home.Options(presenter));
      QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
      AddSubject(app, "Kept");
      app.Shutdown();
    }
    // A run that ended improperly leaves its backup; its profile is damaged.
    fs::copy_file(home.cache_dir() + "Marrowv.prf", home.cache_dir() + "Marrowv.prb");
    // Emptied only after the copy above; the other way round the backup would be empty too and
    // there would be nothing to recover.
    fs::resize_file(home.cache_dir() + "Marrowv.prf", 0);
    {
      RecordingPresenter presenter;
      DesktopApp app(home.Options(presenter));
      QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
      QCOMPARE(presenter.messages.size(), std::size_t{1});
      QCOMPARE(presenter.messages[0].caption, QStringLiteral("Warning!"));
      QCOMPARE(presenter.messages[0].text, kRecoveryText);
      // The backup became the profile again.
      QCOMPARE(app.tree().size(), std::size_t{1});
      // "Kept" was saved by the first run and can only come from the backup, because the profile
      // was cut to zero bytes.
      QCOMPARE(app.tree_widget()->model()->index(0, 0).data().toString(), QStringLiteral("Kept"));
      app.Shutdown();
    }
    {
      RecordingPresenter presenter;
      DesktopApp app(home.Options(presenter));
      QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
      // The second run removed the backup when it shut down, so the third start finds no trace of
      // the crash and stays silent.
      QVERIFY(presenter.messages.empty());
      app.Shutdown();
    }
  }

  void SecondInstanceHandsOverWithoutTouchingFiles() {
    Home home;
    RecordingPresenter presenter;
    DesktopApp first(home.Options(presenter));
    QCOMPARE(first.Start(), DesktopApp::Started::kRunning);
    // Minimized first so that coming forward is a change the test can see.
    first.window()->showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(first.window()->isMinimized(), 5000);

    // Taken after the first program has started, so a difference later can only come from the
    // second start or from what the first one does on being called.
    const QStringList before = FilesBelow(home.dir());
    RecordingPresenter second_presenter;
    StartOptions options = home.Options(second_presenter);
    // Points into a folder that does not exist. If the second program got as far as creating its
    // settings, the folder would appear.
    options.settings_file = (home.dir() + "elsewhere/tideLant.ini").toStdString();
    DesktopApp second(options);
    QCOMPARE(second.Start(), DesktopApp::Started::kHandedOver);
    QCOMPARE(FilesBelow(home.dir()), before);
    // Needs its own check because FilesBelow would not report an empty folder.
    QVERIFY(!QDir(home.dir() + "elsewhere").exists());
    QVERIFY(second_presenter.messages.empty());

    // The first one comes forward.
    QTRY_VERIFY_WITH_TIMEOUT(!first.window()->isMinimized(), 5000);
    QVERIFY(first.window()->isVisible());
    first.Shutdown();
  }

  void SplashPictureIsShownWhilePresentAndClosedAfterwards() {
    Home home;
    QImage picture(120, 60, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    // Start looks for the picture in the home folder under this name, so it has to be saved before
    // the program starts.
    QVERIFY(picture.save(home.dir() + "tideLant.bmp", "BMP"));
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    bool seen = false;
    // The splash is up while the window is being built.
    QTimer poll;
    // The splash is gone by the time Start returns, so it can only be caught from inside. The
    // timer fires whenever Start lets events run, and remembers a single sighting.
    connect(&poll, &QTimer::timeout, [&seen] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("splash") && widget->isVisible()) seen = true;
    });
    poll.start(0);
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    poll.stop();
    QVERIFY(seen);
    // A splash widget may still exist at this point, but it must not be visible.
    for (QWidget* widget : QApplication::topLevelWidgets())
      QVERIFY(widget->objectName() != QLatin1String("splash") || !widget->isVisible());
    app.Shutdown();
  }

  void WorkingDirectoryInUseEndsStartUp() {
    Home home;
    fs::create_directories(home.cache_dir());
    WorkdirLock other;
    // Stands in for another process: the lock is held through a separate object for the whole
    // test, so Start has to fail to get it.
    QCOMPARE(other.Acquire(home.cache_dir(), false), WorkdirLock::Result::kLocked);
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kEnded);
    QCOMPARE(app.exit_code(), 1);
    QCOMPARE(presenter.messages.size(), std::size_t{1});
    QCOMPARE(presenter.messages[0].text,
             QStringLiteral("The working directory is in use by another Tidelantern process."));
    // Start gave up before making a backup. One left here would make the next start announce a
    // crash that never happened.
    QVERIFY(!Exists(home.cache_dir() + "Marrowv.prb"));
  }

  void ToolbarAndWindowStateWrittenOnlyWhenChanged() {
    Home home;
    {
      RecordingPresenter presenter;
      DesktopApp app(home.Options(presenter));
      QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
      // No "State" key reads as 0; a toolbar at the top is 1.
      QCOMPARE(app.window()->toolBarArea(app.window()->toolbar()), Qt::TopToolBarArea);
      app.Shutdown();
    }
    // Read only after the block has ended, when the run has written its settings.
    std::string ini = IniText(home);
    // The missing key was read as 0 and the toolbar at the top counts as 1; the values differ, so
    // the key is written.
    QVERIFY2(ini.find("State=1") != std::string::npos, ini.c_str());
    // A normal window is 0, as read: not written.
    QVERIFY2(ini.find("Window=") == std::string::npos, ini.c_str());
    {
      RecordingPresenter presenter;
      DesktopApp app(home.Options(presenter));
      QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
      // Adding a toolbar the window already has moves it, here from the top to the left edge.
      app.window()->addToolBar(Qt::LeftToolBarArea, app.window()->toolbar());
      app.Shutdown();
    }
    ini = IniText(home);
    // The left edge is stored as 4, and the third run below must turn that back into the left
    // toolbar area.
    QVERIFY2(ini.find("State=4") != std::string::npos, ini.c_str());
    {
      RecordingPresenter presenter;
      DesktopApp app(home.Options(presenter));
      QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
      QCOMPARE(app.window()->toolBarArea(app.window()->toolbar()), Qt::LeftToolBarArea);
      app.Shutdown();
    }
  }

  // An update that never ends holds the shutdown only for the wait; a close
  // request meanwhile does not start a second shutdown.
  void ShutdownWaitEndsWhenAnUpdateNeverStops() {
    Home home;
    RecordingPresenter presenter;
    StartOptions options = home.Options(presenter);
    // Short, so the test need not sit through a long wait, but long enough for the second close
    // request at 300 ms to fall inside it.
    options.shutdown_wait = std::chrono::milliseconds(1500);
    DesktopApp app(options);
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    const int subject = AddSubject(app, "News");
    // As a worker leaves it that was asked to stop and never got to it.
    app.doc().FindItem(subject)->SetUpdateState(state::kStopRequested);

    QSignalSpy finished(&app, &DesktopApp::ShutdownFinished);
    // Set up before the first close, which does not return until the wait is over. The timer can
    // still fire because the wait lets events run.
    QTimer::singleShot(300, app.window(), [&app] { app.window()->close(); });
    QElapsedTimer elapsed;
    elapsed.start();
    app.window()->close();
    // The limit is 100 ms below the configured 1500 ms to allow for timer inaccuracy. The upper
    // limit shows that the wait does end although the item never leaves its state.
    QVERIFY(elapsed.elapsed() >= 1400);
    QVERIFY(elapsed.elapsed() < 15000);
    QCOMPARE(finished.count(), 1);
    QTest::qWait(400);  // the second close request has come and gone
    QCOMPARE(finished.count(), 1);
    // Giving up on the update still counts as an orderly shutdown: the backup is removed and the
    // next start will not report a crash.
    QVERIFY(!Exists(home.cache_dir() + "Marrowv.prb"));
    QVERIFY(Exists(home.cache_dir() + "Marrowv.prf"));
  }

  void ExternalBrowserLayoutSendsTheHelpPages() {
    Home home;
    std::filesystem::create_directories(std::filesystem::path(home.settings_file()).parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the program reads it.
    std::ofstream(home.settings_file()) << "[Browser]\nUseExternalBrowser=1\n";
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    std::vector<std::string> sent;
    // Set before Start, because Start already sends the first help page.
    app.send_to_external_browser = [&sent](const std::string& url) { sent.push_back(url); };
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    QVERIFY(app.window()->external_layout());
    QVERIFY(app.pane()->isHidden());
    QVERIFY(app.window()->findChild<QLabel*>(QStringLiteral("status2"))->isHidden());
    // The narrow window on the left leaves the screen to the browser.
    const QRect work = app.window()->screen()->availableGeometry();
    // Integer division: a work area 1920 pixels wide gives a window of 640.
    QCOMPARE(app.window()->geometry().width(), work.width() / 3);
    QCOMPARE(sent.size(), std::size_t{1});
    QVERIFY(QString::fromStdString(sent[0]).endsWith(QStringLiteral("/Help/getting_started.htm")));
    // The hidden pane gets the blank page, while the help page goes to the external browser alone.
    QVERIFY(app.pane()->requested_url().toString().endsWith(QStringLiteral("/Help/blank.htm")));
    // The browser-pane commands are off in this layout.
    app.window()->commands().Refresh();
    QVERIFY(!app.window()->commands().Action(cmd::kViewSource)->isEnabled());
    QVERIFY(!app.window()->commands().Action(cmd::kExpandBrowser)->isEnabled());
    app.Shutdown();
    // Shutdown adds exactly one page, the farewell page, after the one sent by Start.
    QCOMPARE(sent.size(), std::size_t{2});
    QVERIFY(QString::fromStdString(sent[1]).endsWith(QStringLiteral("/Help/Thank_you.htm")));
    QVERIFY(IniText(home).find("State=1") != std::string::npos);  // docked at the top
  }

  void ExpandBrowserToFullViewHidesTheTree() {
    Home home;
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    auto* splitter = app.window()->findChild<QSplitter*>(QStringLiteral("splitter"));
    // The tree is the first pane of the splitter and starts 200 pixels wide.
    QCOMPARE(splitter->sizes().at(0), 200);
    // The command is a toggle: the first call brings the tree to width 0 and checks the action,
    // the second restores the 200 pixels and clears the check.
    QVERIFY(app.window()->commands().Trigger(cmd::kExpandBrowser));
    QCOMPARE(splitter->sizes().at(0), 0);
    QVERIFY(app.window()->commands().Action(cmd::kExpandBrowser)->isChecked());
    QVERIFY(app.window()->commands().Trigger(cmd::kExpandBrowser));
    QCOMPARE(splitter->sizes().at(0), 200);
    QVERIFY(!app.window()->commands().Action(cmd::kExpandBrowser)->isChecked());
    app.Shutdown();
  }

  void ChromiumFlagsTurnTheSandboxOffOnlyForRoot() {
    // With the second argument true the result gains --no-sandbox; with the third false it gains
    // --disable-gpu. Here neither applies and the result stays empty.
    QCOMPARE(ChromiumFlags("", false, true), QByteArray());
    QCOMPARE(ChromiumFlags("", true, true), QByteArray("--no-sandbox"));
    QCOMPARE(ChromiumFlags("", false, false), QByteArray("--disable-gpu"));
    // A flag that is already present is not added twice, and the user's own flags stay in front.
    QCOMPARE(ChromiumFlags("--foo --no-sandbox", true, false),
             QByteArray("--foo --no-sandbox --disable-gpu"));
    // Spaces around the given text are dropped, and the flag in it is still recognised as present.
    QCOMPARE(ChromiumFlags(" --disable-gpu ", false, false), QByteArray("--disable-gpu"));
  }
};

TL_GUI_TEST(LifecycleTest);

}  // namespace tl::app::test

#include "lifecycle_test.moc"
