// The Setup sheet's E-mail and Pager buttons against a stand-in notification
// program, and the "Notification" dialog.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/notification_dialog.h"
#include "app/setup_sheet.h"
#include "dialog_test_support.h"
#include "support/fake_notifier.h"
#include "support/sandbox.h"
#include "test_registry.h"

namespace tl::app::test {
namespace {

// Tab positions on the setup sheet, passed to page(). They have to follow the order in which the
// sheet adds its pages.
enum Page { kEmail = 4, kPager = 5 };
// The byte 0x7F that parts the arguments inside one command. It is joined on as its own string
// because a \x escape written inside a longer literal would also take in any hex digits that
// follow it.
const std::string kSep(1, '\x7F');

}  // namespace

class NotifySheetTest : public QObject {
  Q_OBJECT
 private slots:
  void PagerButtonsDriveTheProgram() {
    tl::test::Sandbox sandbox;
    QDir().mkpath(QString::fromStdString(sandbox.dir() + "install"));
    tl::test::WriteFile(sandbox / "install" / "ntfy.pag", "post http://x/\n");
    tl::test::WriteFile(sandbox / "install" / "webhook.pag", "post http://x/\n");
    tl::test::WriteFile(sandbox / "alerts.pag", "post http://x/\n");
    tl::test::FakeNotifier program(sandbox / "n.sock");
    program.SetStatus("Page Sent");
    NotifierProgram where;
    where.socket_path = (sandbox / "n.sock").string();
    NotifierClient client(where);

    // Scripts come from two places: alerts.pag lies beside the ini file, the other two in the
    // installation directory. The box must show both sets as one sorted list.
    AppValues app;
    app.ini_path = sandbox.dir() + "tideLant.ini";
    app.installation_dir = sandbox.dir() + "install/";
    Settings opened;
    // The saved user is "topic" and the saved script webhook.pag, which is not the first in the
    // list, so finding it selected shows that the saved choice was looked up.
    opened.pager = {"555", "topic", {"pw", ""}, "webhook.pag"};
    RecordingPort ui;
    SetupSheetDialog sheet(opened, app, ui, SetupFileDialogs{}, nullptr, &client);
    QWidget* pager = sheet.page(kPager);
    auto* scripts = Find<QComboBox>(pager, "script");
    QStringList names;
    for (int i = 0; i < scripts->count(); ++i) names << scripts->itemText(i);
    QCOMPARE(names, QStringList({"alerts.pag", "ntfy.pag", "webhook.pag"}));
    QCOMPARE(scripts->currentText(), QStringLiteral("webhook.pag"));

    // The edit is not stored anywhere before the click. The commands below carry "other" and not
    // "topic", so the button works from the text now in the fields.
    Find<QLineEdit>(pager, "pagerId")->setText(QStringLiteral("other"));
    Find<QPushButton>(pager, "testScript")->click();
    Find<QPushButton>(pager, "editScript")->click();
    // The order matters: the user is added and the address book saved before the test message is
    // sent. The script goes out without its extension, webhook.pag as webhook.
    QCOMPARE(program.Commands(),
             (std::vector<std::string>{
                 "[OPEN(NOTIFY)]", "[SELECTUSER(Marrowv)]",
                 "[ADDUSERTOBOOK(555" + kSep + "other" + kSep + "pw" + kSep + "webhook)]",
                 "[SAVEADDRBOOK()]", "[OPEN(NOTIFY)]", "[SELECTUSER(Marrowv)]",
                 "[TESTSCRIPT(Marrowv" + kSep + "Tidelantern: Test Message)]",
                 "[EDITSCRIPT(webhook)]"}));

    auto* status = Find<QPushButton>(pager, "pagerStatus");
    status->click();
    QCOMPARE(ui.Last(),
             QStringLiteral("E-mail/Pager Notification Status\r\n\r\nInactive - Page Sent"));
    QVERIFY(status->isEnabled());
    // Both pages ask the same program, but this heading is spelled "E-Mail" and the Pager page's
    // "E-mail", and the comparison is exact.
    Find<QPushButton>(sheet.page(kEmail), "emailStatus")->click();
    QCOMPARE(ui.Last(),
             QStringLiteral("E-Mail/Pager Notification Status\r\n\r\nInactive - Page Sent"));

    // A saved script that is gone: the first one is chosen.
    opened.pager.script = "gone.pag";
    SetupSheetDialog again(opened, app, ui, SetupFileDialogs{});
    QCOMPARE(Find<QComboBox>(again.page(kPager), "script")->currentText(),
             QStringLiteral("alerts.pag"));
    // Without a client the buttons cannot be used.
    QVERIFY(!Find<QPushButton>(again.page(kPager), "testScript")->isEnabled());
  }

  void SmtpLoginIsKeptAndItsPasswordMasked() {
    RecordingPort ui;
    AppValues app;
    Settings opened;
    opened.email.smtp_login = "ann";
    opened.email.smtp_password = {"secret", ""};
    SetupSheetDialog sheet(opened, app, ui, SetupFileDialogs{});
    auto* password = Find<QLineEdit>(sheet.page(kEmail), "smtpPassword");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    Find<QLineEdit>(sheet.page(kEmail), "smtpLogin")->setText(QStringLiteral("bob"));
    Settings edited = opened;
    // Store writes the page's fields into a copy of the opened settings. Only the login was typed
    // over, so the password must come through unchanged.
    sheet.page(kEmail)->Store(edited);
    QCOMPARE(QString::fromStdString(edited.email.smtp_login), QStringLiteral("bob"));
    QCOMPARE(QString::fromStdString(edited.email.smtp_password.clear), QStringLiteral("secret"));
  }

  void NotificationDialogShowsTheLinesAndAnyCloseIsOk() {
    NotificationDialog dialog(QStringLiteral("Tidelantern Notification"),
                              {QStringLiteral("1997/06/16 - 07:00 AM -- Bulls"),
                               QStringLiteral("\t*** E-mail notification not sent.")});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Notification"));
    QCOMPARE(dialog.heading()->text(), QStringLiteral("Tidelantern Notification"));
    QCOMPARE(dialog.list()->count(), 2);
    // The line went in with a leading tab, and the list shows eight spaces in its place.
    QVERIFY(dialog.list()->item(1)->text().startsWith(QStringLiteral("        ***")));
    dialog.show();
    // Escape rejects a plain QDialog. This one must report Accepted for it.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }
};

TL_GUI_TEST(NotifySheetTest);

}  // namespace tl::app::test

#include "notify_sheet_test.moc"
