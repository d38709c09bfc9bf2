// The command-file dialogs: the buttons of each kind, the answer of each
// button, and the texts in their places.
#include "app/command_file_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "dialog_test_support.h"
#include "test_registry.h"

namespace tl::app::test {
namespace {

// The texts come in the order of the dialog's child list and keep their ampersands, so comparing
// the result checks order and mnemonics as well as wording.
QStringList ButtonTexts(QWidget* dialog) {
  QStringList texts;
  for (auto* button : dialog->findChildren<QPushButton*>()) texts << button->text();
  return texts;
}

// The text must match exactly, ampersand included, or the result is null.
QPushButton* Button(QWidget* dialog, const QString& text) {
  for (auto* button : dialog->findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

// Fills the text fields whatever the kind, but only an error gets a heading and a line number. The
// heading has a carriage return and line feed to be converted, and the interpreted command ends in
// two spaces that must be kept.
CommandDialog Dialog(CommandDialogKind kind) {
  CommandDialog d;
  d.kind = kind;
  d.caption = kind == CommandDialogKind::Error ? "Marrowvane - Error" : "Marrowvane";
  d.heading = kind == CommandDialogKind::Error ? "Heading one\r\nHeading two" : "";
  d.text = "first line\nsecond line";
  d.line_number = kind == CommandDialogKind::Error ? "Line number 7" : "";
  d.original = "Copy: a b";
  d.interpreted = "Copy /x/a /x/b  ";
  return d;
}

}  // namespace

class CommandFileDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void ButtonsAndAnswers() {
    const struct {
      CommandDialogKind kind;
      QStringList buttons;
      QString click;
      CommandDialogAnswer answer;
    } cases[] = {
        {CommandDialogKind::Message, {"&OK"}, "&OK", CommandDialogAnswer::Continue},
        {CommandDialogKind::Prompt, {"&Continue", "&Quit"}, "&Quit", CommandDialogAnswer::Quit},
        {CommandDialogKind::Debug,
         {"&Continue", "&Skip", "&Quit"},
         "&Skip",
         CommandDialogAnswer::Skip},
        {CommandDialogKind::Error,
         {"&Continue", "&Quit"},
         "&Continue",
         CommandDialogAnswer::Continue},
    };
    for (const auto& c : cases) {
      CommandFileDialog dialog(Dialog(c.kind));
      QStringList buttons = ButtonTexts(&dialog);
      // This comes before the click for a reason: a missing button ends the test here, before
      // Button can return null and be dereferenced.
      QCOMPARE(buttons, c.buttons);
      // The dialog is never shown or executed. A click runs its connected slots directly, so the
      // answer can be read on the next line.
      Button(&dialog, c.click)->click();
      QCOMPARE(dialog.answer(), c.answer);
    }
  }

  void TextsInTheirFields() {
    CommandFileDialog error(Dialog(CommandDialogKind::Error));
    QCOMPARE(error.windowTitle(), QStringLiteral("Marrowvane - Error"));
    QStringList labels;
    for (auto* label : error.findChildren<QLabel*>()) labels << label->text();
    // The line break given as "\r\n" has to arrive as a single "\n".
    QVERIFY(labels.contains(QStringLiteral("Heading one\nHeading two")));
    QVERIFY(labels.contains(QStringLiteral("Line number 7")));
    QStringList lines;
    for (auto* line : error.findChildren<QLineEdit*>()) lines << line->text();
    // The whole list is compared, so an error dialog must have exactly these two line edits, the
    // original before the interpreted command, with the trailing spaces intact.
    QCOMPARE(lines, QStringList({"Copy: a b", "Copy /x/a /x/b  "}));

    CommandFileDialog message(Dialog(CommandDialogKind::Message));
    QCOMPARE(message.findChild<QPlainTextEdit*>()->toPlainText(),
             QStringLiteral("first line\nsecond line"));
    // Closed without a button: a question is answered Quit.
    CommandFileDialog prompt(Dialog(CommandDialogKind::Prompt));
    // Escape in a QDialog ends in reject as well, so this covers leaving by the keyboard.
    prompt.reject();
    QCOMPARE(prompt.answer(), CommandDialogAnswer::Quit);
  }
};

TL_GUI_TEST(CommandFileDialogTest);

}  // namespace tl::app::test

#include "command_file_dialog_test.moc"
