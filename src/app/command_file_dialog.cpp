/*
 * Turns a CommandDialog value into a modal box and the pressed button into a CommandDialogAnswer.
 * The constructor picks body and buttons by the dialog's kind. A button stores its answer in
 * answer_ before it closes the box, and PresentCommandDialog reads it once exec returns. Closing
 * the box any other way stores nothing, so the answer set beforehand stands.
 */
#include "app/command_file_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui_port.h"

namespace tl::app {

namespace {

QLineEdit* ReadOnlyLine(const std::string& text, QWidget* parent) {
  auto* line = new QLineEdit(QString::fromStdString(text), parent);
  line->setReadOnly(true);
  return line;
}

}  // namespace

CommandFileDialog::CommandFileDialog(const CommandDialog& dialog, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QString::fromStdString(dialog.caption));
  auto* layout = new QVBoxLayout(this);
  if (!dialog.heading.empty()) layout->addWidget(new QLabel(DisplayText(dialog.heading), this));
  if (!dialog.line_number.empty()) {
    auto* number = new QLabel(QString::fromStdString(dialog.line_number), this);
    number->setAlignment(Qt::AlignRight);
    layout->addWidget(number);
  }
  if (dialog.kind == CommandDialogKind::Message || dialog.kind == CommandDialogKind::Prompt) {
    auto* text = new QPlainTextEdit(DisplayText(dialog.text), this);
    text->setReadOnly(true);
    layout->addWidget(text);
  } else {
    auto* form = new QFormLayout;
    form->addRow(tr("Your original command:"), ReadOnlyLine(dialog.original, this));
    form->addRow(tr("Interpreted as:"), ReadOnlyLine(dialog.interpreted, this));
    layout->addLayout(form);
  }
  auto* buttons = new QDialogButtonBox(this);
  // ActionRole buttons neither accept nor reject by themselves, so the click handler must call
  // accept(). It copies `answer`, because it runs long after this constructor has returned.
  auto add = [&](const QString& label, CommandDialogAnswer answer) {
    QPushButton* button = buttons->addButton(label, QDialogButtonBox::ActionRole);
    connect(button, &QPushButton::clicked, this, [this, answer] {
      answer_ = answer;
      accept();
    });
    return button;
  };
  if (dialog.kind == CommandDialogKind::Message) {
    add(tr("&OK"), CommandDialogAnswer::Continue)->setDefault(true);
    // A message has no Quit button, so dismissing it with Escape must also count as Continue. The
    // other kinds keep the member's initial Quit.
    answer_ = CommandDialogAnswer::Continue;
  } else {
    add(tr("&Continue"), CommandDialogAnswer::Continue)->setDefault(true);
    if (dialog.kind == CommandDialogKind::Debug) add(tr("&Skip"), CommandDialogAnswer::Skip);
    add(tr("&Quit"), CommandDialogAnswer::Quit);
  }
  layout->addWidget(buttons);
}

CommandDialogAnswer PresentCommandDialog(QWidget* parent, const CommandDialog& dialog) {
  if (parent) {
    QWidget* window = parent->window();
    // A minimized window would stay hidden behind its own modal box, so it is restored before it
    // is raised.
    window->showNormal();
    window->raise();
    window->activateWindow();
  }
  CommandFileDialog box(dialog, parent);
  box.exec();
  return box.answer();
}

}  // namespace tl::app
