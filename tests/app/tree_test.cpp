// The tree view: images from the engine's messages, labels, the status
// texts, the Statistics dialog, marking, and the login dialog handed over
// from a worker thread.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/command_table.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "app/statistics_dialog.h"
#include "app/tree_icons.h"
#include "app/tree_item_model.h"
#include "app/tree_sink.h"
#include "app/tree_widget.h"
#include "app_fixture.h"
#include "model/tree_images.h"
#include "page_server.h"
#include "test_registry.h"

namespace tl::app::test {
namespace {

// Runs the DesktopApp against a local page server and reads the tree back through its item model,
// by item id. Changes made by the engine reach the view as posted messages, so a test calls
// ProcessMessages or waits with a QTRY macro before comparing. Hold and Release on the server keep
// a fetch open while an in-between state is looked at. The login and message tests do without the
// application: a worker thread calls a GuiPort and waits while the GUI thread's event loop shows
// the dialog. Each DesktopApp is started before use and shut down at the end.
int ImageOf(DesktopApp& app, int id) {
  auto* model = static_cast<TreeItemModel*>(app.tree_widget()->model());
  return model->IndexOf(id).data(TreeItemModel::kImageRole).toInt();
}

// data() without a role asks for the display text, which is the label after the model has cut it.
// The cast needs the view to hold the TreeItemModel directly, with no proxy model in between.
QString LabelOf(DesktopApp& app, int id) {
  auto* model = static_cast<TreeItemModel*>(app.tree_widget()->model());
  return model->IndexOf(id).data().toString();
}

// Faint edge pixels count too, since any alpha above 0 is enough. A 16 by 16 image gives at most
// 256.
int OpaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) ++count;
  return count;
}

// A record as a worker or the load pass leaves it, shown through an insert
// message (applied with the next ProcessMessages). `parent` -1: a Subject.
int MakeItem(DesktopApp& app, int parent, const std::string& name, int item_kind, bool first) {
  // The record is filled in under its lock before the insert message is posted, so whoever handles
  // the message finds it complete.
  const int id = app.doc().NewItem();
  app.doc().FindItem(id)->WithLock([&](ProfileValues& v) {
    // A Subject is marked by being its own parent: a `parent` of -1 turns into the new item's own
    // id.
    v.ParentId = parent < 0 ? v.Id : parent;
    v.Kind = item_kind;
    v.Name = name;
    v.Scheduled = 0;
  });
  // With `first` set the row goes in front of its siblings, so the item posted last ends up on
  // top.
  app.doc().tree().Post(MsgInsertItem{id, first, false});
  return id;
}

// The tree as the view shows it: a line per row, indented by level, with
// " +" after an expanded entry.
QStringList Rows(const TreeWidget* tree, const QModelIndex& parent = {}, int depth = 0) {
  // Walks the model depth first and not the visible rows, so children of a collapsed entry are
  // listed too.
  QStringList rows;
  const QAbstractItemModel* model = tree->model();
  for (int row = 0; row < model->rowCount(parent); ++row) {
    const QModelIndex index = model->index(row, 0, parent);
    // Two spaces for each level: a Subject gives "News +", its Channel "  Alpha", and an older
    // version below that "    02 - newer". Alpha has no plus sign because it is collapsed.
    rows << QString(depth * 2, ' ') + index.data().toString() +
                (tree->isExpanded(index) ? QStringLiteral(" +") : QString());
    rows << Rows(tree, index, depth + 1);
  }
  return rows;
}

// Has to run before the application starts, which reads the file. The directory is made first
// because a stream does not create one, and the temporary stream closes at the end of its
// statement, so the text is on disk on return.
void WriteIni(const Home& home, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(home.settings_file()).parent_path());
  std::ofstream(home.settings_file()) << text;
}

}  // namespace

class TreeTest : public QObject {
  Q_OBJECT
 private slots:
  void EveryImageIsDrawnAndTheUsedOnesDiffer() {
    QSet<QByteArray> seen;
    // Starts at 1, so image 0 is not asked for; kTreeImageCount is one past the last number.
    for (int i = 1; i < kTreeImageCount; ++i) {
      const QIcon icon = TreeIcon(i);
      const QImage small = icon.pixmap(QSize(16, 16), 1.0).toImage();
      const QImage sharp = icon.pixmap(QSize(16, 16), 2.0).toImage();
      QCOMPARE(small.size(), QSize(16, 16));
      QCOMPARE(sharp.size(), QSize(32, 32));  // drawn for the screen, not scaled up
      // More than 30 of the 256 pixels must be painted, which catches an icon that comes out blank
      // or nearly so.
      QVERIFY2(OpaquePixels(small) > 30, qPrintable(QString::number(i)));
    }
    // These have to differ from one another. For the remaining numbers the test asks no more than
    // that they are drawn.
    for (int i : {1, 3, 5, 7, 9, 11, 13, 17, 18, 19, 20, 21, 22, 23, 24, 25, 28}) {
      const QImage image = TreeIcon(i).pixmap(QSize(16, 16), 2.0).toImage();
      // The byte array makes its own copy of the pixels, so the set stays valid after `image` is
      // gone.
      const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()),
                             static_cast<int>(image.sizeInBytes()));
      QVERIFY2(!seen.contains(bytes), qPrintable(QString::number(i)));
      seen.insert(bytes);
    }
  }

  void ImagesFollowWaitingUpdatingAndUnseen() {
    Home home;
    // One connection makes the order predictable: while Alpha is being fetched, Beta has to wait.
    WriteIni(home, "[Monitor]\nConnections=1\n");
    PageServer server;
    server.SetPage("/a.htm", "<html><body><p>Alpha news of the day.</p></body></html>");
    server.SetPage("/b.htm", "<html><body><p>Beta news of the day.</p></body></html>");
    // Held before the Channels are added, so the first fetch cannot finish before the updating and
    // waiting images have been seen.
    server.Hold();
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    const int subject = AddSubject(app, "News");
    const int a = AddChannel(app, subject, "Alpha", server.Location("/a.htm"));
    const int b = AddChannel(app, subject, "Beta", server.Location("/b.htm"));
    QCOMPARE(ImageOf(app, subject), 1);

    // New Channels are fetched at once. One connection: the first updates,
    // the second waits for the slot.
    QTRY_COMPARE_WITH_TIMEOUT(ImageOf(app, a), UpdatingImage(kind::kNeverRetrieved), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(ImageOf(app, b), WaitingImage(kind::kNeverRetrieved), 5000);

    server.Release();
    // When nothing is waiting or running the image number is the item's kind itself.
    QTRY_COMPARE_WITH_TIMEOUT(ImageOf(app, a), app.doc().FindItem(a)->GetKind(), 20000);
    // With one connection the next Channel starts at the next tick.
    QCOMPARE(ImageOf(app, b), WaitingImage(kind::kNeverRetrieved));
    // The tick is given by hand, so the test does not depend on when the scheduler's own timer
    // fires.
    app.scheduler().PeriodicStep();
    app.ProcessMessages();
    QTRY_VERIFY_WITH_TIMEOUT(!app.scheduler().updates_active(), 20000);
    // A second wait, because the last image change can still be on its way as a message when the
    // scheduler has already gone idle.
    QTRY_COMPARE_WITH_TIMEOUT(ImageOf(app, b), app.doc().FindItem(b)->GetKind(), 5000);
    QCOMPARE(ImageOf(app, a), app.doc().FindItem(a)->GetKind());
    QVERIFY(app.doc().FindItem(a)->GetKind() >= kind::kUnseen);

    // Unseen and seen again, through the pop-up menu's commands.
    app.Select(a);
    QVERIFY(app.window()->commands().Trigger(cmd::kPopupMarkUnseen));
    QCOMPARE(ImageOf(app, a), kind::kUnseen);
    // The Subject's image follows its Channels: one unseen Channel is enough to change it.
    QCOMPARE(ImageOf(app, subject), image::kSubjectWithUnseen);
    // The command is given on the Subject, yet Alpha has to turn seen as well, and the Subject
    // goes back to image 1.
    app.Select(subject);
    QVERIFY(app.window()->commands().Trigger(cmd::kPopupMarkSeen));
    QCOMPARE(ImageOf(app, a), kind::kSeen);
    QCOMPARE(ImageOf(app, subject), 1);
    app.Shutdown();
  }

  void FailedChannelsShowTheirErrorAndEveryItemItsStatus() {
    Home home;
    PageServer server;
    server.SetPage("/fine.htm", "<html><body><p>Fine news.</p></body></html>");
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    const int subject = AddSubject(app, "News");
    const int fine = AddChannel(app, subject, "Fine", server.Location("/fine.htm"));
    // The server has been given no page for this path, so the fetch ends with a 404.
    const int gone = AddChannel(app, subject, "Gone", server.Location("/gone.htm"));
    QTRY_VERIFY_WITH_TIMEOUT(!app.scheduler().updates_active(), 20000);
    auto* model = static_cast<TreeItemModel*>(app.tree_widget()->model());
    // The index is looked up anew on every call, so no stale index is kept while fetches change
    // the model.
    auto data = [&](int id, int role) { return model->IndexOf(id).data(role); };

    QCOMPARE(data(subject, Qt::ToolTipRole).toString(), QStringLiteral("News"));
    const QStringList fine_tip = data(fine, Qt::ToolTipRole).toString().split('\n');
    QCOMPARE(fine_tip.size(), 2);  // when monitored, when changed
    QVERIFY(fine_tip[0].startsWith(QStringLiteral("Last Monitored: ")));
    // An invalid value means the model sets no colour and the view uses the palette's own text
    // colour.
    QVERIFY(!data(fine, Qt::ForegroundRole).isValid());

    const QString gone_tip = data(gone, Qt::ToolTipRole).toString();
    QVERIFY2(gone_tip.startsWith(QStringLiteral("Last Monitored: ")), qPrintable(gone_tip));
    // The error has to be the last line of the tip, after the time line, with the server's status
    // line quoted in full.
    QVERIFY2(gone_tip.endsWith(QStringLiteral("\n*** Error - HTTP/1.0 404 Not Found")),
             qPrintable(gone_tip));
    QCOMPARE(data(gone, Qt::ForegroundRole).value<QColor>(),
             ErrorColor(QGuiApplication::palette()));
    QCOMPARE(ImageOf(app, gone), kind::kNeverRetrieved);  // the images stay as they are

    // Found again: the colour goes.
    server.SetPage("/gone.htm", "<html><body><p>Back again.</p></body></html>");
    app.Select(gone);
    app.UpdateCurrent();
    QTRY_VERIFY_WITH_TIMEOUT(!app.scheduler().updates_active(), 20000);
    QVERIFY(!data(gone, Qt::ForegroundRole).isValid());
    // A failed fetch is reported in the tree alone; it must not put up a message box.
    QVERIFY(presenter.messages.empty());
    app.Shutdown();
  }

  void ErrorColourSuitsLightAndDarkThemes() {
    QPalette light, dark;
    light.setColor(QPalette::Base, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    // Readable on its own background: far from it in lightness, and red.
    for (const QPalette& palette : {light, dark}) {
      const QColor error = ErrorColor(palette);
      // Lightness runs from 0 to 255. On white (255) the colour has to be darker than 175, and on
      // the dark grey (32) lighter than 112, so one fixed middling red is not enough unless it
      // lies between the two.
      QVERIFY(std::abs(error.lightness() - palette.color(QPalette::Base).lightness()) > 80);
      QVERIFY(error.red() > error.green() && error.red() > error.blue());
    }
  }

  void LabelsAreCutAt79Characters() {
    Home home;
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    QString long_name;
    // These characters take two bytes each in UTF-8, so the test tells characters from bytes: a
    // cut after 79 bytes would keep 39 of them and split the next one.
    for (int i = 0; i < 100; ++i) long_name += QChar(0x00e9 + (i % 5));
    const int subject = AddSubject(app, long_name.toStdString());
    QCOMPARE(LabelOf(app, subject), long_name.left(79));
    // The second way for a label to arrive is a posted message, and it has to be cut in the same
    // way: 90 characters in, 79 shown.
    app.sink().Post(MsgSetLabel{(QStringLiteral("x").repeated(90)).toStdString(), subject});
    QTRY_COMPARE(LabelOf(app, subject), QStringLiteral("x").repeated(79));
    app.Shutdown();
  }

  void StatusTextsAndStatisticsDialog() {
    Home home;
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    QVERIFY(WaitForPage(app, QStringLiteral("getting_started.htm")));  // its text gone
    PageServer server;
    server.SetPage("/daily.htm", "<html><body><p>Daily notes.</p></body></html>");
    // Held so that the Channel is still active when the dialog opens; its status and its count of
    // connections depend on that.
    server.Hold();
    const int subject = AddSubject(app, "News");
    const std::string location = server.Location("/daily.htm");
    const int channel = AddChannel(app, subject, "Daily", location);
    // Held by the server: the first fetch stays active while we look.
    QTRY_COMPARE_WITH_TIMEOUT(app.scheduler().running_workers(), 1, 5000);

    app.tree_widget()->SelectId(subject);
    // The signal is emitted by hand, so the status text follows whatever SelectId itself does or
    // does not signal.
    emit app.tree_widget()->Selected(subject);
    QCOMPARE(app.window()->StatusText(0), QStringLiteral("News"));
    app.tree_widget()->SelectId(channel);
    emit app.tree_widget()->Selected(channel);
    QCOMPARE(app.SelectedId(), channel);
    QCOMPARE(app.window()->StatusText(0), QStringLiteral("Monitored Channel - Automatic"));
    QCOMPARE(app.window()->StatusText(1), QString());

    // `seen` says the dialog came up, `checked` that the comparisons in it were all reached. Both
    // are needed, because a failing comparison leaves the timer's function and not the test.
    bool checked = false;
    const bool seen = [&] {
      bool shown = false;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        // Until the dialog is up there is no active modal widget, the cast gives null and the tick
        // does nothing.
        if (auto* dialog = qobject_cast<StatisticsDialog*>(QApplication::activeModalWidget())) {
          shown = true;
          QCOMPARE(dialog->windowTitle(), QStringLiteral("Statistics and Status"));
          QCOMPARE(dialog->FieldText("Name:"), QStringLiteral("Daily"));
          QCOMPARE(dialog->FieldText("Type:"), QStringLiteral("Monitored Channel - Automatic"));
          QCOMPARE(dialog->FieldText("Location:"), QString::fromStdString(location));
          QVERIFY(dialog->FieldText("Status").startsWith(QStringLiteral("Active for ")));
          QVERIFY(dialog->FieldText("Status").contains(QStringLiteral(" Seconds\n")));
          QVERIFY(dialog->FieldText("Statistics").startsWith(QStringLiteral("Since Creation:\t")));
          // The first fetch is still held by the server, so no connection has succeeded yet.
          QVERIFY(dialog->FieldText("Statistics")
                      .contains(QStringLiteral("\n    Successful Connections:\t\t0\n")));
          checked = true;
          dialog->accept();
        }
      });
      poll.start(20);
      // Does not return until the dialog is closed, which is why the fields are read from the
      // timer inside the dialog's own event loop.
      app.window()->commands().Trigger(cmd::kPopupStatistics);
      return shown;
    }();
    QVERIFY(seen);
    QVERIFY(checked);
    // The held fetch has to be let go before the shutdown, so that its worker can finish.
    server.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!app.scheduler().updates_active(), 20000);
    app.Shutdown();
  }

  void LoginDialogIsAskedForFromAWorkerThread() {
    DialogPresenter dialogs;
    GuiPort port(dialogs, QStringLiteral("Tidelantern"));
    // The dialog runs its own event loop: look at it from a timer inside it.
    QString title, channel, user;
    // The timer's function runs on the GUI thread, as does the test body, so these plain variables
    // need no lock.
    bool modal = false, read_only = false, masked = false, cancel_next = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<LoginDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      if (cancel_next) {
        dialog->reject();
        return;
      }
      title = dialog->windowTitle();
      modal = dialog->isModal();
      channel = dialog->channel_field()->toPlainText();
      read_only = dialog->channel_field()->isReadOnly();
      user = dialog->user_id_field()->text();
      masked = dialog->password_field()->echoMode() == QLineEdit::Password;
      // The password is typed in but the user ID is left alone, so "joe" in the answer shows that
      // the request filled that field.
      dialog->password_field()->setText(QStringLiteral("secret"));
      dialog->accept();
    });
    poll.start(20);

    std::optional<LoginAnswer> answer;
    // The worker sets this after writing `answer`, and the GUI thread polls it. `answer` itself is
    // read after the join.
    std::atomic<bool> answered{false};
    std::thread worker([&] {
      answer = port.AskLogin(LoginRequest{"Members page", "http://host.test/members/", "joe"});
      answered = true;
    });
    // Waiting this way keeps the event loop going. Joining straight away would block the GUI
    // thread, which has to show the dialog the worker is waiting for.
    QTRY_VERIFY_WITH_TIMEOUT(answered.load(), 10000);
    worker.join();
    QCOMPARE(title, QStringLiteral("User ID and Password Required"));
    QVERIFY(modal);
    QCOMPARE(channel, QStringLiteral("Members page\nhttp://host.test/members/"));
    QVERIFY(read_only);
    QCOMPARE(user, QStringLiteral("joe"));
    QVERIFY(masked);
    QVERIFY(answer);
    QCOMPARE(answer->user_id, std::string("joe"));
    QCOMPARE(answer->password, std::string("secret"));

    // Cancel gives no answer.
    cancel_next = true;
    // Without the reset the wait below would pass at once on the first worker's result.
    answered = false;
    std::thread cancelled([&] {
      answer = port.AskLogin(LoginRequest{"Members page", "", ""});
      answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered.load(), 10000);
    cancelled.join();
    // `answer` still held the first login before this call, so an empty one shows that Cancel
    // really returned nothing.
    QVERIFY(!answer);

    // Once the program closes, nobody waits for a dialog.
    poll.stop();
    port.SetClosing();
    std::thread late([&] { answer = port.AskLogin(LoginRequest{"Members page", "", "joe"}); });
    // Joined without running the event loop, so no dialog could be shown here. AskLogin has to
    // return by itself, and if it waited the test would hang at this point.
    late.join();
    QVERIFY(!answer);
  }

  void InsertsInARowAndARestartGiveTheSameTree() {
    Home home;
    RecordingPresenter presenter;
    // "02 - newer" stands above "01 - older" because both are inserted at the front and the newer
    // one is posted last.
    const QStringList expected{"News +", "  Alpha", "    02 - newer", "    01 - older",
                               "  Beta", "Sport +", "  Gamma"};
    // These ids are kept beyond the first run and used as parents in the second, which works
    // because the ids survive the restart.
    int sport = 0;
    int beta = 0;
    {
      DesktopApp app(home.Options(presenter));
      QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
      // One batch: Subjects, their Channels, older versions put first.
      const int news = MakeItem(app, -1, "News", kind::kSubject, false);
      sport = MakeItem(app, -1, "Sport", kind::kSubject, false);
      const int alpha = MakeItem(app, news, "Alpha", kind::kSeen, false);
      beta = MakeItem(app, news, "Beta", kind::kSeen, false);
      MakeItem(app, sport, "Gamma", kind::kNeverRetrieved, false);
      MakeItem(app, alpha, "01 - older", kind::kOlderSeen, true);
      MakeItem(app, alpha, "02 - newer", kind::kOlderSeen, true);
      // MakeItem writes into the records directly, so the document is marked as changed by hand;
      // the second run has to find these items saved.
      app.doc().SetModified();
      app.ProcessMessages();
      QCOMPARE(Rows(app.tree_widget()), expected);
      app.Shutdown();
    }
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    QCOMPARE(Rows(app.tree_widget()), expected);

    // Later inserts in a row, watched for the rules of Qt's models.
    QAbstractItemModelTester tester(app.tree_widget()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    MakeItem(app, sport, "Delta", kind::kSeen, false);
    MakeItem(app, sport, "Epsilon", kind::kSeen, false);
    MakeItem(app, beta, "01 - kept", kind::kOlderSeen, true);
    const int weather = MakeItem(app, -1, "Weather", kind::kSubject, false);
    // The parent's own insert is still in the queue at this point. Weather was posted first, so it
    // has to be in the tree by the time Rain is inserted.
    MakeItem(app, weather, "Rain", kind::kSeen, false);
    app.ProcessMessages();
    // A new Subject with a Channel shows up expanded, while Beta stays collapsed although it has
    // just gained its first older version.
    QCOMPARE(Rows(app.tree_widget()),
             (QStringList{"News +", "  Alpha", "    02 - newer", "    01 - older", "  Beta",
                          "    01 - kept", "Sport +", "  Gamma", "  Delta", "  Epsilon",
                          "Weather +", "  Rain"}));
    QVERIFY(presenter.messages.empty());
    app.Shutdown();
  }

  void MessagesFromWorkersAreShownOnTheGuiThread() {
    RecordingPresenter presenter;
    GuiPort port(presenter, QStringLiteral("Tidelantern"));
    // Starts with a value the call cannot be expected to give, so Ok below must have come from the
    // port.
    MessageAnswer answer = MessageAnswer::Yes;
    std::thread worker([&] {
      answer =
          port.ShowMessage("Line one\r\nLine two", "", MessageIcon::Warning, MessageButtons::Ok);
    });
    // The worker waits until the GUI thread has shown it.
    QTRY_COMPARE_WITH_TIMEOUT(presenter.messages.size(), std::size_t{1}, 5000);
    worker.join();
    QCOMPARE(answer, MessageAnswer::Ok);
    // The port turns "\r\n" into "\n" before the presenter sees the text, and an empty caption is
    // replaced by the name given to the port.
    QCOMPARE(presenter.messages[0].text, QStringLiteral("Line one\nLine two"));
    QCOMPARE(presenter.messages[0].caption, QStringLiteral("Tidelantern"));
  }
};

// The filter in RunRegistered looks for its text anywhere in the class name with its namespaces,
// so TL_GUI_SUITE=TreeTest is enough to pick this suite.
TL_GUI_TEST(TreeTest);

}  // namespace tl::app::test

#include "tree_test.moc"
