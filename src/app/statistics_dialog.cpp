/*
 * Builds a read-only dialog from texts that arrive ready made: three single lines in a form, two
 * multi-line boxes below them, then an OK button. The texts go into the widgets once, in the
 * constructor, so an open dialog keeps the figures it was built with. FieldText reads them back
 * out of the widgets by label.
 */
#include "app/statistics_dialog.h"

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

QLineEdit* ReadOnlyLine(const std::string& text) {
  auto* edit = new QLineEdit(QString::fromStdString(text));
  edit->setReadOnly(true);
  // A text wider than the field shows its beginning, not its end.
  edit->setCursorPosition(0);
  return edit;
}

QPlainTextEdit* ReadOnlyText(const std::string& text, int lines) {
  auto* edit = new QPlainTextEdit(DisplayText(text));
  edit->setReadOnly(true);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The texts line their figures up with tabs.
  edit->setTabStopDistance(edit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 8);
  // Room for `lines` rows plus 12 pixels: with a line spacing of 15, 6 lines give 6 * 15 + 12 =
  // 102. It is only a minimum, so the box can grow with the dialog.
  edit->setMinimumHeight(edit->fontMetrics().lineSpacing() * lines + 12);
  return edit;
}

}  // namespace

StatisticsDialog::StatisticsDialog(const tl::StatisticsDialog& fields, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Statistics and Status"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  name_ = ReadOnlyLine(fields.name);
  type_ = ReadOnlyLine(fields.type);
  location_ = ReadOnlyLine(fields.location);
  form->addRow(QStringLiteral("Name:"), name_);
  form->addRow(QStringLiteral("Type:"), type_);
  form->addRow(QStringLiteral("Location:"), location_);
  layout->addLayout(form);
  layout->addWidget(new QLabel(QStringLiteral("Status")));
  status_ = ReadOnlyText(fields.status, 6);
  layout->addWidget(status_);
  layout->addWidget(new QLabel(QStringLiteral("Statistics")));
  statistics_ = ReadOnlyText(fields.statistics, 12);
  layout->addWidget(statistics_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  resize(520, 480);
}

// The label must match exactly: the three form rows carry a colon, "Status" and "Statistics" do
// not. An unknown label gives a null string.
QString StatisticsDialog::FieldText(const QString& label) const {
  if (label == QLatin1String("Name:")) return name_->text();
  if (label == QLatin1String("Type:")) return type_->text();
  if (label == QLatin1String("Location:")) return location_->text();
  if (label == QLatin1String("Status")) return status_->toPlainText();
  if (label == QLatin1String("Statistics")) return statistics_->toPlainText();
  return {};
}

}  // namespace tl::app
