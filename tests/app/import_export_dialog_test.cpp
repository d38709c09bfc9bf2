// The File menu's Export command and Import sub-menu in the running program:
// their place and enabling, the file dialogs as the user meets them
// (answered here by the test), and the new items arriving in the tree with
// the selection on the first of them.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/command_table.h"
#include "app/main_window.h"
#include "app/tree_widget.h"
#include "app_fixture.h"
#include "dialog_test_support.h"
#include "model/export_import.h"
#include "test_registry.h"

namespace tl::app::test {
namespace {

// Looks only at the direct entries of `menu` and compares the text with its "&" marks, so titles
// must be given as "&Import". Returns null if nothing matches.
QMenu* SubMenu(QMenu* menu, const QString& title) {
  for (QAction* action : menu->actions())
    if (action->menu() && action->text() == title) return action->menu();
  return nullptr;
}

// Separators become "-", so one list comparison checks both the order of the entries and where the
// dividing lines are.
QStringList Texts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : action->text());
  return texts;
}

QMenu* FileMenu(MainWindow* window) {
  for (QAction* action : window->menuBar()->actions())
    if (action->text() == QStringLiteral("&File")) return action->menu();
  return nullptr;
}

// What the next file dialog should look like, and the path to answer.
struct FileAnswer {
  QString title;
  QString directory;
  // An empty list means the filters are not checked.
  QStringList filters;
  // The path to choose: an existing file, a new name without an extension, or a folder, as the
  // command requires.
  QString answer;
  QString proposed = {};  // the file name a save dialog offers
};

// `then` runs once the dialog is answered, for the dialog that follows it.
void AnswerNextFileDialog(const FileAnswer& expected, std::function<void()> then = {}) {
  OnNextModal([expected, then](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), expected.title);
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(expected.directory).canonicalPath());
    if (!expected.filters.isEmpty()) QCOMPARE(dialog->nameFilters(), expected.filters);
    if (!expected.proposed.isEmpty())
      QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), expected.proposed);
    // Once the dialog's window is active its name field holds the focus, and
    // selectFile() leaves a focused field alone: take the focus first.
    dialog->setFocus();
    dialog->selectFile(expected.answer);
    static_cast<QDialog*>(dialog)->accept();  // public there, and virtual
    if (then) then();
  });
}

// Replaces any existing content. The folder must already exist, and the file is closed when the
// function returns, so the program can read it at once.
void WriteText(const QString& path, const QByteArray& text) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(text);
}

// Each Id must belong to an existing item, because the result of FindItem is used without a check.
std::vector<std::string> NamesOf(DesktopApp& app, const std::vector<int>& ids) {
  std::vector<std::string> names;
  for (int id : ids) names.push_back(app.doc().FindItem(id)->GetName());
  return names;
}

// The Ids of the items made since `before` items existed, in table order.
std::vector<int> NewIds(DesktopApp& app, std::size_t before) {
  // Relies on new items being appended to the table: with 3 items before and 5 now, the items at
  // positions 3 and 4 are the new ones.
  std::vector<int> ids;
  for (std::size_t i = before; i < app.doc().ItemCount(); ++i)
    ids.push_back(app.doc().ItemAt(i)->GetId());
  return ids;
}

}  // namespace

// Each test starts a whole DesktopApp on its own Home and runs commands through the window's
// CommandSet, as the menu does. The RecordingPresenter collects messages, so an empty list shows
// that the program reported and asked nothing.
class ImportExportDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void FileMenuHoldsImportAndExport() {
    Home home;
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    QMenu* file = FileMenu(app.window());
    QVERIFY(file);
    const QStringList texts = Texts(file);
    // Takes four entries from "&Reload Channel" on, which pins the separator and the order without
    // fixing the rest of the menu.
    QCOMPARE(texts.mid(texts.indexOf("&Reload Channel"), 4),
             QStringList({"&Reload Channel", "-", "&Import", "&Export ..."}));
    QMenu* import = SubMenu(file, "&Import");
    QCOMPARE(Texts(import),
             QStringList({"&Bookmarks", "Subject or &Channel", "&Links from HTML File"}));
    QCOMPARE(Texts(SubMenu(import, "&Bookmarks")),
             QStringList({"&Netscape", "In&ternet Explorer"}));

    // Export needs a selection; the imports do not.
    CommandSet& commands = app.window()->commands();
    commands.Refresh();
    QVERIFY(!commands.Action(cmd::kExport)->isEnabled());
    // Trigger returns false for a disabled command. No dialog opens, so no answer is registered
    // here.
    QVERIFY(!commands.Trigger(cmd::kExport));
    for (int id :
         {cmd::kImportFile, cmd::kImportNetscape, cmd::kImportFavorites, cmd::kImportLinks})
      QVERIFY(commands.Action(id)->isEnabled());
    const int subject = AddSubject(app, "Harbour");
    app.Select(subject);
    // The new selection reaches the enabled state of the actions through Refresh, so it comes
    // before the check.
    commands.Refresh();
    QVERIFY(commands.Action(cmd::kExport)->isEnabled());
    app.Shutdown();
  }

  void ExportASubjectAndImportItBelowAnotherSelection() {
    Home home;
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    CommandSet& commands = app.window()->commands();
    const int news = AddSubject(app, "Daily News Sites");
    AddChannel(app, news, "Tides", "http://127.0.0.1:9/tides.htm");
    const int other = AddSubject(app, "Other");
    // File names are appended to this directly, so it has to end in a separator.
    const QString working = QString::fromStdString(app.app().working_dir);

    // Typed without an extension: ".exp" is added.
    app.Select(news);
    // The expected proposal "DailyNew.exp" matches the Subject's name without its spaces, cut to
    // eight letters: "Daily News Sites" gives "DailyNew".
    AnswerNextFileDialog({"Export File",
                          working,
                          {"Tidelantern Export Files (*.exp)", "All Files (*)"},
                          working + "news",
                          "DailyNew.exp"});
    QVERIFY(commands.Trigger(cmd::kExport));
    QVERIFY(QFile::exists(working + "news.exp"));
    QVERIFY(presenter.messages.empty());

    app.Select(other);
    // Counted just before the import so that NewIds returns only what the import adds. The
    // exported originals are still in the table under the same names.
    const std::size_t before = app.doc().ItemCount();
    AnswerNextFileDialog(
        {"Import File",
         working,
         {"Tidelantern Export Files (*.exp)", "All Files (*)"},
         working + "news.exp"},
        [] {
          // With an item selected, the import asks for a place in a second dialog, which this
          // handler answers. An export file brings its own items, so only the Subject choice is
          // open and both Channel choices are disabled.
          OnNextModal([](QWidget* add) {
            QVERIFY(Find<QRadioButton>(add, "createSubject")->isChecked());
            QVERIFY(!Find<QRadioButton>(add, "captureChannel")->isEnabled());
            QVERIFY(!Find<QRadioButton>(add, "defineChannel")->isEnabled());
            auto* below = Find<QRadioButton>(add, "belowSelection");
            QVERIFY(below->isVisible() && below->isEnabled());
            // This choice makes `other` the parent of the imported Subject, which is checked
            // below.
            below->setChecked(true);
            add->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
          });
        });
    QVERIFY(commands.Trigger(cmd::kImportFile));
    QVERIFY(presenter.messages.empty());
    const std::vector<int> made = NewIds(app, before);
    // The parent comes before its child in the table, so made[0] is the Subject and made[1] its
    // Channel.
    QCOMPARE(NamesOf(app, made), (std::vector<std::string>{"Daily News Sites", "Tides"}));
    const auto subject = app.doc().FindItem(made[0]);
    QCOMPARE(subject->GetKind(), kind::kSubject);
    QCOMPARE(subject->GetParentId(), other);
    QCOMPARE(app.doc().FindItem(made[1])->GetParentId(), made[0]);
    // The imported Channel starts as never retrieved.
    QCOMPARE(app.doc().FindItem(made[1])->GetKind(), kind::kNeverRetrieved);
    QCOMPARE(app.SelectedId(), made[0]);
    // The program and the tree widget are asked separately, so a selection that reached only one
    // of them would fail.
    QCOMPARE(app.tree_widget()->SelectedId(), made[0]);
    QVERIFY(app.tree().Contains(made[1]));
    app.Shutdown();
  }

  // An export file may bring an Administrative item: it runs no command file
  // until the user allows it, and each import asks only about what it brought.
  void ImportedAdministrativeItemWaitsForConsent() {
    Home home;
    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    const QString working = QString::fromStdString(app.app().working_dir);
    WriteText(working + "admin.exp",
              QByteArray::fromStdString(AdministrativeExport("http://127.0.0.1:9/admin.txt")));

    std::vector<int> admins;
    // The same file is imported twice: the user refuses the first time and agrees the second time.
    for (const bool allow : {false, true}) {
      presenter.answer_yes = allow;
      // Cleared in each round so that the count of one below covers this import alone.
      presenter.messages.clear();
      const std::size_t before = app.doc().ItemCount();
      // Into the empty tree at once; then, with a Subject selected, the Add
      // dialog's "Create Subject" makes another.
      std::function<void()> place;
      // In the first round `place` stays empty and AnswerNextFileDialog skips it, as no Add dialog
      // comes for an empty tree. In the second round the first import has left a selection, so
      // that dialog has to be answered.
      if (!admins.empty()) {
        place = [] {
          OnNextModal([](QWidget* add) {
            add->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
          });
        };
      }
      AnswerNextFileDialog({"Import File", working, {}, working + "admin.exp"}, place);
      QVERIFY(app.window()->commands().Trigger(cmd::kImportFile));
      const std::vector<int> made = NewIds(app, before);
      QCOMPARE(made.size(), std::size_t(2));
      // made[0] is the Subject that holds it; made[1] is the Administrative item the question is
      // about.
      admins.push_back(made[1]);
      QCOMPARE(presenter.messages.size(), std::size_t(1));
      // The text must name this round's item. In the second round the refused item still exists,
      // and asking about it again would fail here or at the count above.
      QCOMPARE(presenter.messages[0].text,
               DisplayText(AllowCommandFilesQuestion(*app.doc().FindItem(made[1]))));
    }
    // Only the refused item is still held; agreeing to the second did not release the first.
    QCOMPARE(HeldCommandFileItems(app.doc()), std::vector<int>{admins[0]});
    app.Shutdown();
  }

  void EachImportEntryReadsItsFixture() {
    Home home;
    const QString dir = home.dir();
    // A settings file that names the bookmark folder.
    QDir().mkpath(dir + "marks");
    QDir().mkpath(QFileInfo(QString::fromStdString(home.settings_file())).path());
    // Written before the program starts, so that the Netscape dialog opens in the folder of
    // BookmarkPath.
    WriteText(QString::fromStdString(home.settings_file()),
              "[Browser]\nBookmarkPath=" + (dir + "marks/bookmarks.html").toUtf8() + "\n");
    // The expected names come from this text: the title gives the top Subject "Bookmarks", the H3
    // heading gives "Tides", and the two links give "Top" and "Tide table".
    WriteText(dir + "marks/bookmarks.html",
              "<TITLE>Bookmarks</TITLE>\n<DL><p>\n"
              "<DT><A HREF=\"http://127.0.0.1:9/top.htm\">Top</A>\n"
              "<DT><H3>Tides</H3>\n<DL><p>\n"
              "<DT><A HREF=\"http://127.0.0.1:9/tide.htm\">Tide table</A>\n</DL><p>\n</DL>\n");
    QDir().mkpath(dir + "Favorites");
    // The item takes its name from the file, so Harbour.url becomes "Harbour".
    WriteText(dir + "Favorites/Harbour.url", "[InternetShortcut]\nURL=http://127.0.0.1:9/h.htm\n");
    // Both links have the same address, and only the first one becomes an item: the expected
    // result is "Ports" with "Port A" and no "Port A again".
    WriteText(dir + "links.html",
              "<html><head><title>Ports</title></head>\n"
              "<a href=\"http://127.0.0.1:9/a.htm\">Port A</a>\n"
              "<a href=\"http://127.0.0.1:9/a.htm\">Port A again</a>\n");

    RecordingPresenter presenter;
    DesktopApp app(home.Options(presenter));
    QCOMPARE(app.Start(), DesktopApp::Started::kRunning);
    struct Case {
      int command;
      FileAnswer dialog;
      std::vector<std::string> names;  // the new items, in table order
    };
    const QStringList netscape{"Netscape Bookmark file (*.htm)", "Netscape Bookmark file (*.html)",
                               "All files (*)"};
    const QStringList html{"HTML file (*.htm)", "HTML file (*.html)", "All files (*)"};
    // The Favorites case answers with a folder instead of a file and leaves the filters unchecked.
    // The starting folders differ too: the bookmark folder from the settings, the home folder and
    // the current folder.
    const std::vector<Case> cases{
        {cmd::kImportNetscape,
         {"Import Netscape Bookmarks", dir + "marks", netscape, dir + "marks/bookmarks.html"},
         {"Bookmarks", "Top", "Tides", "Tide table"}},
        {cmd::kImportFavorites,
         {"Import Internet Explorer Favorites", QDir::homePath(), {}, dir + "Favorites"},
         {"Internet BookMark", "Harbour"}},
        {cmd::kImportLinks,
         {"Import Links from HTML File", QDir::currentPath(), html, dir + "links.html"},
         {"Ports", "Port A"}},
    };
    // From the second round on an item is selected, yet no second dialog is answered: unlike the
    // import of an export file, these three imports place their items without asking.
    for (const Case& c : cases) {
      const std::size_t before = app.doc().ItemCount();
      AnswerNextFileDialog(c.dialog);
      QVERIFY(app.window()->commands().Trigger(c.command));
      const std::vector<int> made = NewIds(app, before);
      QCOMPARE(NamesOf(app, made), c.names);
      // In the tree at once, with the images of their Kinds.
      for (int id : made) {
        const auto entry = app.tree().Entry(id);
        QVERIFY(entry);
        // The image number in the tree is the item's Kind itself, so the two are compared
        // directly.
        QCOMPARE(entry->image, app.doc().FindItem(id)->GetKind());
      }
      QCOMPARE(app.SelectedId(), made.front());
    }
    QVERIFY(presenter.messages.empty());
    app.Shutdown();
  }
};

TL_GUI_TEST(ImportExportDialogTest);

}  // namespace tl::app::test

#include "import_export_dialog_test.moc"
