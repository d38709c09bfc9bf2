// The dialog commands in the running program: where they stand in the menus,
// adding through the Edit menu, the delete question reached by menu and by
// the Delete key, the pop-up menu's wording, and Setup switching the layout.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "app/command_table.h"
#include "app/main_window.h"
#include "app/tree_widget.h"
#include "app_fixture.h"
#include "dialog_test_support.h"
#include "test_registry.h"

namespace tl::app::test {
namespace {

// Gives the entries of the top-level menu with this exact title, without separators. A title that
// matches nothing gives an empty list, which then fails the caller's comparison.
QStringList MenuTexts(MainWindow* window, const QString& title) {
  QStringList texts;
  for (QAction* menu_action : window->menuBar()->actions()) {
    if (menu_action->text() != title) continue;
    for (QAction* action : menu_action->menu()->actions())
      if (!action->isSeparator()) texts << action->text();
  }
  return texts;
}

// The dialog must hold a button box with this standard button, since neither lookup is checked for
// null.
void Click(QWidget* dialog, QDialogButtonBox::StandardButton which) {
  dialog->findChild<QDialogButtonBox*>()->button(which)->click();
}

}  // namespace

class DialogCommandsTest : public QObject {
  Q_OBJECT
 private slots:
  void MenusHoldTheDialogCommands() {
    Home home;
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    const QStringList file = MenuTexts(app.window(), QStringLiteral("&File"));
    QVERIFY(file.indexOf("&Setup...") >= 0);
    // The check above is needed for this one: were Setup missing, indexOf would give -1, and -1 +
    // 1 = 0 would match an Exit standing first. Together they say that Exit follows Setup
    // directly.
    QCOMPARE(file.indexOf("&Setup...") + 1, file.indexOf("E&xit"));
    const QStringList edit = MenuTexts(app.window(), QStringLiteral("&Edit"));
    // The part after the tab is the key shown at the right of the entry, and it belongs to the
    // action's text.
    QCOMPARE(edit, QStringList({"Cu&t", "&Copy", "&Paste", "&Add Subject or Channel...",
                                "&Modify Properties...", "&Delete Subject or Channel\tDel",
                                "Make &Older Version Most Current", "&Capture Channel from Browser",
                                "&Send Channel to Browser"}));

    // The handler has to be armed before the command is triggered. Trigger blocks while the dialog
    // is open, and the handler's timer fires from the dialog's own event loop.
    OnNextModal([](QWidget* about) {
      QCOMPARE(about->windowTitle(), QStringLiteral("About Vantorell Tidelantern"));
      QCOMPARE(Find<QLabel>(about, "programName")->text(), QStringLiteral("Vantorell Tidelantern"));
      Click(about, QDialogButtonBox::Ok);
    });
    QVERIFY(app.window()->commands().Trigger(cmd::kAbout));
    app.Shutdown();
  }

  void AddModifyAndDeleteThroughTheEditMenu() {
    Home home;
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    CommandSet& commands = app.window()->commands();

    // Two dialogs follow each other within one command. The handler for the sheet is armed inside
    // the first handler, because the Add dialog's loop ends only after that handler returns, and
    // the sheet opens after it.
    OnNextModal([](QWidget* add) {
      QVERIFY(Find<QRadioButton>(add, "createSubject")->isChecked());
      Click(add, QDialogButtonBox::Ok);
      OnNextModal([](QWidget* sheet) {
        Find<QLineEdit>(sheet, "name")->setText("Harbour");
        Click(sheet, QDialogButtonBox::Ok);
      });
    });
    // Trigger returns once both dialogs are closed, so the document can be checked at once.
    QVERIFY(commands.Trigger(cmd::kAddItem));
    QCOMPARE(app.doc().ItemCount(), std::size_t(1));
    const int subject = app.doc().ItemAt(0)->GetId();
    // The new Subject becomes the selection, and the modify and delete commands below rely on
    // that, as nothing here calls Select.
    QCOMPARE(app.SelectedId(), subject);

    // The pop-up wording depends on the selection, so the actions are refreshed before the text is
    // read.
    commands.Refresh();
    QCOMPARE(commands.Action(cmd::kPopupDelete)->text(), QStringLiteral("&Delete Subject"));

    OnNextModal([](QWidget* sheet) {
      Find<QLineEdit>(sheet, "name")->setText("Harbour news");
      Click(sheet, QDialogButtonBox::Ok);
    });
    QVERIFY(commands.Trigger(cmd::kModifyProperties));
    QCOMPARE(app.doc().FindItem(subject)->GetName(), std::string("Harbour news"));

    // With No as the answer the question must still be asked, but the item has to stay.
    presenter.answer_yes = false;
    QVERIFY(commands.Trigger(cmd::kDeleteItem));
    QVERIFY(!presenter.messages.empty());
    QCOMPARE(presenter.messages.back().caption, QStringLiteral("Delete Confirmation"));
    QCOMPARE(
        presenter.messages.back().text,
        QStringLiteral("Are you sure you want to delete\nHarbour news\nand all of its content?"));
    QCOMPARE(app.doc().ItemCount(), std::size_t(1));

    // The Delete key asks the same while the tree has the focus.
    presenter.messages.clear();
    // The list was emptied just before, so a size of one below means that the key asked exactly
    // once.
    presenter.answer_yes = true;
    app.window()->show();
    QApplication::setActiveWindow(app.window());
    // A key shortcut fires only in the active window, so the window is shown and activated, and
    // the tree given the focus, before the key is sent.
    QVERIFY(QTest::qWaitForWindowActive(app.window()));
    app.tree_widget()->setFocus();
    QTest::keyClick(app.tree_widget(), Qt::Key_Delete);
    QCOMPARE(presenter.messages.size(), std::size_t(1));
    QCOMPARE(presenter.messages.back().caption, QStringLiteral("Delete Confirmation"));
    QCOMPARE(app.doc().ItemCount(), std::size_t(0));
    app.Shutdown();
  }

  // Ticking "Follow links" on a Channel that keeps versions of its own
  // page is refused with the reason; on one never retrieved it converts it.
  void FollowLinksOnAnExistingChannelConvertsOrIsRefused() {
    Home home;
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    // Makes the callback that stands in for the property sheet; returning true accepts it. The
    // lambda copies the pointers and not the text, so the strings must outlive the AddItem call,
    // as literals do.
    auto named = [](const char* name, const char* location) {
      return [=](CProfile& record, SheetMode) {
        record.SetName(name);
        record.SetLocation(location);
        return true;
      };
    };
    CWathDoc& doc = app.doc();
    const int subject = doc.AddItem(AddChoice::CreateSubject, CWathDoc::kNoItem,
                                    named("News", "http://news.test/"));
    const int fresh =
        doc.AddItem(AddChoice::DefineManually, subject, named("Fresh", "http://news.test/a.htm"));
    const int kept =
        doc.AddItem(AddChoice::DefineManually, subject, named("Kept", "http://news.test/b.htm"));
    // The kind alone marks this Channel as one that keeps versions; nothing is retrieved in this
    // test. The other Channel keeps the kind it was created with.
    doc.FindItem(kept)->SetKind(kind::kSeen);
    // Both get the same update state, so the different outcomes below come from the kind.
    for (int id : {fresh, kept}) doc.FindItem(id)->SetUpdateState(state::kIdle);
    app.ProcessMessages();

    for (int id : {fresh, kept}) {
      app.Select(id);
      OnNextModal([](QWidget* sheet) {
        Find<QCheckBox>(sheet, "followLinks")->setChecked(true);
        Click(sheet, QDialogButtonBox::Ok);
      });
      // Cleared on each pass, so the count after the loop covers the second Channel, the one that
      // is refused.
      presenter.messages.clear();
      QVERIFY(app.window()->commands().Trigger(cmd::kModifyProperties));
    }
    // The same tick gives opposite results: the first Channel changes its kind and has the flag at
    // 1, while the second keeps its kind and the flag stays 0.
    QCOMPARE(doc.FindItem(fresh)->GetKind(), kind::kChannelFollowing);
    QCOMPARE(doc.FindItem(fresh)->GetFollowLinks(), 1);
    QCOMPARE(doc.FindItem(kept)->GetKind(), kind::kSeen);
    QCOMPARE(doc.FindItem(kept)->GetFollowLinks(), 0);
    QCOMPARE(presenter.messages.size(), std::size_t(1));
    QCOMPARE(presenter.messages.back().text,
             QStringLiteral("This Channel keeps versions of its own page, so it cannot start "
                            "following links.  Add a new Channel that follows links instead."));
    app.Shutdown();
  }

  void DesktopKeysReachTheirCommands() {
    Home home;
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    CommandSet& commands = app.window()->commands();
    // Each with the described accelerators kept beside it.
    const std::pair<QKeySequence, int> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Q), cmd::kExit},
        {QKeySequence(Qt::ALT | Qt::Key_F4), cmd::kExit},
        {QKeySequence(Qt::Key_F5), cmd::kUpdateCurrent},
        {QKeySequence(Qt::CTRL | Qt::Key_F5), cmd::kUpdateAll},
        {QKeySequence(Qt::CTRL | Qt::Key_N), cmd::kAddItem},
        {QKeySequence(Qt::ALT | Qt::Key_Return), cmd::kModifyProperties},
        {QKeySequence(Qt::CTRL | Qt::Key_I), cmd::kViewNextUpdated},
    };
    // Asks whether the key is among the action's shortcuts, not whether it is the only one, as
    // Exit has both Ctrl+Q and Alt+F4.
    for (const auto& [key, id] : keys)
      QVERIFY2(commands.Action(id)->shortcuts().contains(key), qPrintable(key.toString()));
    // The singular shortcut() gives the first of the list, so Ctrl+Q has to be registered ahead of
    // Alt+F4.
    QCOMPARE(commands.Action(cmd::kExit)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QCOMPARE(commands.Action(cmd::kExit)->text(), QStringLiteral("E&xit"));

    // Pressed in the tree, they act (a closed dialog hands the activation
    // back later, so the window is made active again before each key).
    const int subject = AddSubject(app, "Harbour");
    app.window()->show();
    app.Select(subject);
    app.tree_widget()->setFocus();
    // A QVERIFY that fails in here leaves the lambda only; the comparison after each press then
    // catches the key that was never sent.
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
      QApplication::setActiveWindow(app.window());
      QVERIFY(QTest::qWaitForWindowActive(app.window()));
      QTest::keyClick(app.tree_widget(), key, modifiers);
    };
    // The handlers write to this by reference, which holds because each dialog closes before press
    // returns. It is not cleared between keys, but the expected titles differ, so an old one
    // cannot pass for a new one.
    QString opened;
    OnNextModal([&opened](QWidget* add) {
      opened = add->windowTitle();
      Click(add, QDialogButtonBox::Cancel);
    });
    press(Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(opened, QStringLiteral("Add Subject or Channel"));
    // Cancelling the Add dialog left the Subject selected, so this key opens the sheet of that
    // Subject.
    OnNextModal([&opened](QWidget* sheet) {
      opened = sheet->windowTitle();
      Click(sheet, QDialogButtonBox::Cancel);
    });
    press(Qt::Key_Return, Qt::AltModifier);
    QCOMPARE(opened, QStringLiteral("Properties"));
    // No dialog handler is armed: with a Subject selected, the update command only reports through
    // the presenter.
    press(Qt::Key_F5, Qt::NoModifier);
    QCOMPARE(presenter.messages.back().text, QStringLiteral("Please select a Channel to update."));
    app.Shutdown();
  }

  void SetupSwitchesToTheExternalLayout() {
    Home home;
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    // The layout has to start as the internal one, or the check after Setup would prove nothing.
    QVERIFY(!app.window()->external_layout());
    const QString guide = home.dir() + "guide/";
    // One OK carries all five fields, so the layout switch and the new transfer options are
    // checked from the same run of the sheet.
    OnNextModal([guide](QWidget* sheet) {
      Find<QLineEdit>(sheet, "publishDirectory")->setText(guide);
      Find<QCheckBox>(sheet, "useExternalBrowser")->setChecked(true);
      Find<QLineEdit>(sheet, "browser")->setText("/usr/bin/navigator");
      Find<QLineEdit>(sheet, "proxyServer")->setText("proxy.example.com");
      Find<QSpinBox>(sheet, "transferTimeLimit")->setValue(90);
      Click(sheet, QDialogButtonBox::Ok);
    });
    QVERIFY(app.window()->commands().Trigger(cmd::kSetup));
    QVERIFY(app.app().use_external_browser);
    QVERIFY(app.window()->external_layout());
    // The requests that start from now on take the new proxy and limit.
    const HttpOptions http = app.monitor().http_options();
    QCOMPARE(http.proxy.proxy_server, std::string("proxy.example.com"));
    // The sheet takes seconds and the options hold milliseconds: 90 * 1000 = 90000.
    QCOMPARE(http.transfer_time_limit_ms, 90000);
    QVERIFY(presenter.messages.empty());
    app.Shutdown();
  }
};

TL_GUI_TEST(DialogCommandsTest);

}  // namespace tl::app::test

#include "dialog_commands_test.moc"
