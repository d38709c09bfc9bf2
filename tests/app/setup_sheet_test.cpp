// The Setup sheet: the page checks with their messages (blocking or the
// restart notice), the file dialogs behind "Browse..." and "Find Browser",
// passwords, and saving on OK only, with the message when the file cannot
// be written.
#include "app/setup_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "app/dialog_widgets.h"
#include "app/setup_general_pages.h"
#include "dialog_test_support.h"
#include "settings/settings_file.h"
#include "test_registry.h"

namespace tl::app::test {
namespace {

// Drives the Setup sheet as a user would: a test builds a SetupSheetDialog or calls OpenSetup,
// finds widgets by object name, edits them, and then looks at the messages in its RecordingPort,
// the edited settings or the bytes of the settings file. The enumerators serve as tab indexes, so
// their order has to match the tab order that PagesInOrder checks. Opened and App give starting
// values that fit each other, and Answering replaces the file dialogs with fixed answers. A modal
// dialog runs inside the call that opens it, so its OnNextModal action has to be queued before
// that call.
enum Page { kGeneral, kBrowser, kMonitor, kPresentation, kEmail, kPager, kProxy, kPublish };

// A sheet opened with these values has to pass its page checks unedited: both General directories
// are filled in, the installation directory equals the one in App(), and the publish directory is
// not the one App() names.
Settings Opened() {
  Settings s;
  s.general.installation_dir = "/opt/tidelantern/";
  s.general.working_dir = "/home/ann/.local/share/tidelantern/";
  s.publish.publish_directory = "/srv/guide/";
  return s;
}

// The "publishing over the templates" case types in exactly this publish_dir to get the page
// refused.
AppValues App() {
  AppValues app;
  app.installation_dir = "/opt/tidelantern/";
  app.publish_dir = "/opt/tidelantern/Publish/";
  return app;
}

QLineEdit* Line(QWidget* w, const char* name) { return Find<QLineEdit>(w, name); }

// The answers are captured by value, so the callbacks stay usable after this function returns. An
// empty string plays the part of a cancelled dialog.
SetupFileDialogs Answering(QString directory, QString program) {
  SetupFileDialogs dialogs;
  dialogs.directory = [directory](QWidget*, const QString&, const QString&) { return directory; };
  dialogs.program = [program](QWidget*, const QString&) { return program; };
  return dialogs;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a contains()
// check on the result fails in both cases.
QByteArray FileBytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Compared character for character, including the line feed followed by the carriage return. The
// publish message in the table below has the two the other way round.
const char* const kRestart =
    "You will have to restart Tidelantern\n\rfor these changes to take effect.";

// One row of the table in EveryPageCheckShowsItsMessage. The edit runs with `page` in front;
// `may_leave` tells a notice, after which the tab change goes through, from a blocking message,
// which keeps the page in front.
struct CheckCase {
  const char* name;
  Page page;
  std::function<void(SetupSheetDialog&)> edit;
  const char* message;
  bool may_leave;
};

}  // namespace

// Qt Test runs the private slots one by one. They share no members: each builds its own port,
// values and sheet, so their order does not matter.
class SetupSheetTest : public QObject {
  Q_OBJECT
 private slots:
  void PagesInOrder() {
    RecordingPort ui;
    const AppValues app = App();
    SetupSheetDialog sheet(Opened(), app, ui, Answering({}, {}));
    QCOMPARE(sheet.windowTitle(), QStringLiteral("Setup"));
    QStringList titles;
    for (int i = 0; i < sheet.tabs()->count(); ++i) titles << sheet.tabs()->tabText(i);
    QCOMPARE(titles, QStringList({"General", "Browser", "Monitor", "Presentation", "E-mail",
                                  "Pager", "Proxy", "Publish"}));
    QVERIFY(!Find<QComboBox>(&sheet, "minFreeDisk")->isEnabled());
    QCOMPARE(Find<QComboBox>(&sheet, "connections")->count(), 16);
  }

  void EveryPageCheckShowsItsMessage() {
    const std::vector<CheckCase> cases = {
        {"no installation directory", kGeneral,
         [](auto& d) { Line(&d, "installationDir")->setText(""); },
         "Please specify the Installation Directory.", false},
        {"blank working directory", kGeneral,
         [](auto& d) { Line(&d, "workingDir")->setText("  "); },
         "Please specify the Working Directory.", false},
        {"changed installation directory", kGeneral,
         [](auto& d) { Line(&d, "installationDir")->setText("/opt/other/"); }, kRestart, true},
        {"changed working directory", kGeneral,
         [](auto& d) { Line(&d, "workingDir")->setText("/data/watch"); }, kRestart, true},
        {"external browser without a path", kBrowser,
         [](auto& d) { Find<QCheckBox>(&d, "useExternalBrowser")->setChecked(true); },
         "The External Browser location must be specified.", false},
        {"changed connections", kMonitor,
         [](auto& d) { Find<QComboBox>(&d, "connections")->setCurrentIndex(0); }, kRestart, true},
        {"changed tries", kMonitor,
         [](auto& d) { Find<QComboBox>(&d, "retries")->setCurrentIndex(0); }, kRestart, true},
        {"part of the e-mail values", kEmail,
         [](auto& d) { Line(&d, "mailServer")->setText("smtp.example.com"); },
         "Please fill in all E-mail parameters", false},
        {"publishing over the templates", kPublish,
         [](auto& d) { Line(&d, "publishDirectory")->setText("/opt/tidelantern/Publish/"); },
         "The Publish directory cannot be the same directory as \r\nthe Installation directory.",
         false},
    };
    // A new port and sheet for every row keep the edits and messages of one case out of the next.
    for (const CheckCase& c : cases) {
      RecordingPort ui;
      const AppValues app = App();
      SetupSheetDialog sheet(Opened(), app, ui, Answering({}, {}));
      // The page has to be in front before the edit, because the check is provoked by leaving it.
      sheet.tabs()->ShowPage(c.page);
      c.edit(sheet);
      // Leaving needs a different page to go to: General goes to Browser, and the other pages go
      // to General.
      const int target = c.page == kGeneral ? kBrowser : kGeneral;
      sheet.tabs()->setCurrentIndex(target);
      // Exactly one message is allowed, so a check that speaks twice, or a second page's check
      // joining in, fails the case as well.
      QVERIFY2(ui.texts.size() == 1 && ui.Last() == QString::fromUtf8(c.message),
               qPrintable(QString::fromUtf8(c.name) + ": " + ui.Last()));
      // With a blank working directory the index stays at 0 (General); with a changed one it ends
      // at 1 (Browser), after the restart notice.
      QVERIFY2(sheet.tabs()->currentIndex() == (c.may_leave ? target : c.page), c.name);
      // A blocking message has to hold back OK too, so the result must not become Accepted while
      // the bad value is still in the field.
      if (!c.may_leave) {
        sheet.accept();
        QVERIFY2(sheet.result() != QDialog::Accepted, c.name);
      }
    }
  }

  void UnchangedSheetLeavesEveryPageSilently() {
    RecordingPort ui;
    const AppValues app = App();
    SetupSheetDialog sheet(Opened(), app, ui, Answering({}, {}));
    // Page 0 is in front at the start, so with eight pages i runs from 1 to 7 and each step leaves
    // the page before it. The last page is still in front when accept() is called.
    for (int i = 1; i < sheet.page_count(); ++i) sheet.tabs()->setCurrentIndex(i);
    QCOMPARE(sheet.tabs()->currentIndex(), int(kPublish));
    sheet.accept();
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QVERIFY(ui.texts.empty());
  }

  void FileDialogsFillTheirFields() {
    RecordingPort ui;
    const AppValues app = App();
    SetupSheetDialog sheet(Opened(), app, ui, Answering("/data/install", "/usr/bin/navigator"));
    Find<QPushButton>(&sheet, "browseInstallation")->click();
    // The dialog answers without a closing slash and the field gets one: "/data/install" becomes
    // "/data/install/".
    QCOMPARE(Line(&sheet, "installationDir")->text(), QStringLiteral("/data/install/"));
    Find<QPushButton>(&sheet, "browsePublish")->click();
    QCOMPARE(Line(&sheet, "publishDirectory")->text(), QStringLiteral("/data/install/"));
    // A program path goes into its field as it is, with no slash added.
    Find<QPushButton>(&sheet, "findBrowser")->click();
    QCOMPARE(Line(&sheet, "browser")->text(), QStringLiteral("/usr/bin/navigator"));

    // An empty answer means cancelled and must leave the field as it was, not clear it.
    SetupSheetDialog cancelled(Opened(), app, ui, Answering({}, {}));
    Find<QPushButton>(&cancelled, "browseWorking")->click();
    QCOMPARE(Line(&cancelled, "workingDir")->text(),
             QStringLiteral("/home/ann/.local/share/tidelantern/"));
  }

  // Two sheets are opened over the same settings. The first is accepted without typing a password
  // and has to hand the sealed text back untouched; the second gets a new password, which has to
  // replace it.
  void PasswordsAndHiddenValuesSurviveTheSheet() {
    RecordingPort ui;
    const AppValues app = App();
    Settings opened = Opened();
    // The first value is the clear text, the second the stored form that could not be opened.
    // Losing the second on a plain OK would lose the user's password.
    opened.pager.password = PasswordSetting{"", "TLP1$sealed-for-another-key"};
    // No step of this test touches this value through a widget, so it shows that accepting the
    // sheet carries it over from the opened settings.
    opened.publish.mark_published_web_pages = false;
    opened.publish.publish_message = "First line\r\nSecond line";
    {
      SetupSheetDialog sheet(opened, app, ui, Answering({}, {}));
      QCOMPARE(Line(&sheet, "pagerPassword")->echoMode(), QLineEdit::Password);
      OnNextModal([](QWidget* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Channel Guide Notification Message"));
        // The stored "\r\n" has to count as one line break: two lines give two text blocks, not
        // three.
        QCOMPARE(Find<QPlainTextEdit>(dialog, "publishMessage")->document()->blockCount(), 2);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
      });
      Find<QPushButton>(&sheet, "publishMessageButton")->click();
      sheet.accept();
      QCOMPARE(sheet.edited().pager.password.unopened, opened.pager.password.unopened);
      QCOMPARE(sheet.edited().publish.mark_published_web_pages, false);
      // Opening the message dialog and pressing OK without typing must give the same bytes back,
      // with "\r\n" between the lines.
      QCOMPARE(sheet.edited().publish.publish_message, opened.publish.publish_message);
    }
    SetupSheetDialog sheet(opened, app, ui, Answering({}, {}));
    Line(&sheet, "pagerPassword")->setText("new secret");
    // The message dialog is opened twice on this sheet: the text typed before Cancel is followed
    // by one confirmed with OK, and the confirmed one is what the sheet hands out.
    OnNextModal([](QWidget* dialog) {
      Find<QPlainTextEdit>(dialog, "publishMessage")->setPlainText("Only line");
      dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    Find<QPushButton>(&sheet, "publishMessageButton")->click();
    OnNextModal([](QWidget* dialog) {
      Find<QPlainTextEdit>(dialog, "publishMessage")->setPlainText("New\nmessage");
      dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    Find<QPushButton>(&sheet, "publishMessageButton")->click();
    sheet.accept();
    // The editor works with "\n" and the settings hold "\r\n", so "New\nmessage" comes out as
    // "New\r\nmessage".
    QCOMPARE(sheet.edited().publish.publish_message, std::string("New\r\nmessage"));
    QCOMPARE(sheet.edited().pager.password.clear, std::string("new secret"));
    // Once a new password is typed the sealed text has to go, or the settings would carry two
    // different passwords.
    QCOMPARE(sheet.edited().pager.password.unopened, std::string());
  }

  void FtpValuesGoThroughTheirDialog() {
    RecordingPort ui;
    const AppValues app = App();
    Settings opened = Opened();
    opened.publish.ftp_server = "ftp.example.com";
    opened.publish.password = PasswordSetting{"", "TLP1$sealed-for-another-key"};
    // The first pass leaves the password field empty and expects the sealed text to stay; the
    // second types a password and expects the sealed text to be gone. Both start from the same
    // opened settings with a fresh sheet.
    for (const char* password : {"", "new secret"}) {
      SetupSheetDialog sheet(opened, app, ui, Answering({}, {}));
      OnNextModal([password](QWidget* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("FTP Server Configuration"));
        QCOMPARE(Line(dialog, "ftpPassword")->echoMode(), QLineEdit::Password);
        Line(dialog, "remoteFtpServer")->setText("ftp.guide.test");
        Line(dialog, "ftpDirectory")->setText("");
        Line(dialog, "ftpPassword")->setText(password);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
      });
      Find<QPushButton>(&sheet, "configureFtp")->click();
      // The dialog's OK already updates the server field on the Publish page, before the sheet
      // itself is accepted.
      QCOMPARE(Line(&sheet, "ftpServer")->text(), QStringLiteral("ftp.guide.test"));
      sheet.accept();
      const PublishSettings& edited = sheet.edited().publish;
      QCOMPARE(edited.ftp_server, std::string("ftp.guide.test"));
      // The directory was cleared in the dialog, and an empty one is replaced by this default
      // name.
      QCOMPARE(edited.uploading_directory, std::string("Ch_Guide"));
      // A password left as it was keeps its stored form.
      QCOMPARE(edited.password.clear, std::string(password));
      // *password is the first character: for "" it is the terminating zero, so the sealed text is
      // expected; for "new secret" it is 'n', so an empty string is.
      QCOMPARE(edited.password.unopened,
               std::string(*password ? "" : "TLP1$sealed-for-another-key"));
    }
  }

  // Opens Setup three times on one file: changed and accepted, changed and cancelled, then
  // accepted unchanged. The later openings depend on what the first one saved.
  void OpenSetupSavesOnOkOnly() {
    QTemporaryDir dir;
    SettingsLocations locations{dir.filePath("tideLant.ini").toStdString(),
                                dir.filePath("install").toStdString() + "/",
                                dir.filePath("work").toStdString() + "/"};
    RecordingPort ui;
    tl::test::ClearSecretBox box;
    // The settings file does not exist yet, so these are the defaults, with the external browser
    // switched off.
    AppValues app = LoadSettings(locations, &box);

    const QString guide = dir.filePath("guide") + '/';
    OnNextModal([guide](QWidget* sheet) {
      Line(sheet, "publishDirectory")->setText(guide);
      Line(sheet, "proxyServer")->setText("proxy.example.com");
      Find<QCheckBox>(sheet, "useExternalBrowser")->setChecked(true);
      Line(sheet, "browser")->setText("/usr/bin/navigator");
      // The transfer bounds show their defaults when the file has none.
      QCOMPARE(Find<QSpinBox>(sheet, "transferTimeLimit")->value(), 300);
      QCOMPARE(Find<QSpinBox>(sheet, "maxPageSize")->value(), 64);
      QCOMPARE(Find<QSpinBox>(sheet, "maxLinkedPages")->value(), 1000);
      Find<QSpinBox>(sheet, "transferTimeLimit")->setValue(90);
      Find<QSpinBox>(sheet, "maxPageSize")->setValue(8);
      Find<QSpinBox>(sheet, "maxLinkedPages")->setValue(250);
      sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    SetupOutcome outcome = OpenSetup(nullptr, locations, &box, ui, app, Answering({}, {}));
    // The browser flag reports a change against the values before this opening: off before, on
    // now.
    QVERIFY(outcome.accepted && outcome.saved && outcome.external_browser_changed);
    // OpenSetup writes the accepted values into the `app` it was given, so they hold at once
    // without loading the file again.
    QVERIFY(app.use_external_browser);
    QCOMPARE(app.settings.proxy.proxy_server, std::string("proxy.example.com"));
    const QByteArray saved = FileBytes(locations.ini_path);
    QVERIFY(saved.contains("ProxyServer=proxy.example.com"));
    // One search string for the three lines, so they have to stand next to each other and in this
    // order.
    QVERIFY(saved.contains("TransferTimeLimit=90\nMaxPageSize=8\nMaxLinkedPages=250\n"));
    QCOMPARE(app.settings.monitor.transfer_time_limit, 90);
    QCOMPARE(app.settings.monitor.max_page_size, 8);
    QCOMPARE(app.max_linked_pages, 250);
    QVERIFY(QDir(guide).exists());  // saving makes the publish directory

    OnNextModal([](QWidget* sheet) {
      Line(sheet, "proxyServer")->setText("other.example.com");
      sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    outcome = OpenSetup(nullptr, locations, &box, ui, app, Answering({}, {}));
    QVERIFY(!outcome.accepted && !outcome.external_browser_changed);
    // The whole file is compared with the bytes saved before, so even a rewrite that changed
    // nothing but the layout would be noticed.
    QCOMPARE(FileBytes(locations.ini_path), saved);

    // The sheet opens with what the file holds now.
    OnNextModal([](QWidget* sheet) {
      QCOMPARE(Line(sheet, "proxyServer")->text(), QStringLiteral("proxy.example.com"));
      QVERIFY(Find<QCheckBox>(sheet, "useExternalBrowser")->isChecked());
      QCOMPARE(Find<QSpinBox>(sheet, "transferTimeLimit")->value(), 90);
      sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    outcome = OpenSetup(nullptr, locations, &box, ui, app, Answering({}, {}));
    // The external browser was on before and is still on, so accepting reports no change this
    // time.
    QVERIFY(outcome.accepted && !outcome.external_browser_changed);
    // Covers the three openings together: neither the first set of changes nor the later ones may
    // bring up a warning or a restart notice.
    QVERIFY(ui.texts.empty());
  }

  void UnwritableFileGivesTheNotSavedMessage() {
    QTemporaryDir dir;
    // An ordinary file stands where the settings path needs a directory. Neither the directory nor
    // the file below it can be created then, even for a user whom file permissions would not stop.
    QFile blocker(dir.filePath("not-a-directory"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsLocations locations{dir.filePath("not-a-directory/tideLant.ini").toStdString(),
                                dir.filePath("install").toStdString() + "/",
                                dir.filePath("work").toStdString() + "/"};
    RecordingPort ui;
    tl::test::ClearSecretBox box;
    AppValues app = LoadSettings(locations, &box);
    OnNextModal([](QWidget* sheet) {
      Line(sheet, "proxyPort")->setText("8080");
      sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    const SetupOutcome outcome = OpenSetup(nullptr, locations, &box, ui, app, Answering({}, {}));
    QVERIFY(outcome.accepted && !outcome.saved);
    QVERIFY(!ui.texts.empty());
    // Other messages may come before it; the comparison is with the last one.
    QCOMPARE(ui.Last(), QStringLiteral("Setup was not saved to disk"));
    // The running program takes the values all the same.
    QCOMPARE(app.settings.proxy.proxy_port, std::string("8080"));
  }
};

// Registration happens during static initialisation, so the class is in the list before main()
// starts running the suites.
TL_GUI_TEST(SetupSheetTest);

}  // namespace tl::app::test

#include "setup_sheet_test.moc"
