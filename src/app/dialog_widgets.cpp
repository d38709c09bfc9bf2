/*
 * Provides widgets and helpers for property sheets and dialogs. CheckedTabs lets Qt switch the
 * page, switches back, asks the leave check and only then completes the change; shown_ remembers
 * the page being left and switching_ mutes its own switches. NumberCombo stores each number as
 * item data beside its padded text, so reading a value needs no parsing. The text helpers convert
 * between CR LF and the LF used by editors.
 */
#include "app/dialog_widgets.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

namespace tl::app {

CheckedTabs::CheckedTabs(QWidget* parent) : QTabWidget(parent) {
  // Every page title stays in view; the sheet grows to fit them.
  setUsesScrollButtons(false);
  connect(this, &QTabWidget::currentChanged, this, &CheckedTabs::OnCurrentChanged);
}

void CheckedTabs::ShowPage(int index) {
  switching_ = true;
  setCurrentIndex(index);
  // Reads the index back instead of storing the argument, because Qt ignores an index out of
  // range.
  shown_ = currentIndex();
  switching_ = false;
}

// Qt has already switched when this runs. Going from page 0 to 2, it returns to 0 and calls
// check_(0); true moves on to 2 and sets shown_ to 2, false stays on 0.
void CheckedTabs::OnCurrentChanged(int index) {
  if (switching_) return;
  // Go back to the page being left before asking, so a message box appears
  // over the page it speaks about.
  const int leaving = shown_;
  // Each setCurrentIndex below emits currentChanged again; without this flag the check would run
  // again from within itself.
  switching_ = true;
  setCurrentIndex(leaving);
  const bool may_leave = !check_ || check_(leaving);
  // A refusing check has put the focus on the field to correct.
  if (may_leave) {
    setCurrentIndex(index);
    shown_ = index;
  }
  switching_ = false;
}

NumberCombo::NumberCombo(std::initializer_list<int> values, int digits, QWidget* parent)
    : QComboBox(parent), digits_(digits) {
  for (int value : values) addItem(Text(value), value);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

NumberCombo::NumberCombo(int first, int last, int step, int digits, QWidget* parent)
    : QComboBox(parent), digits_(digits) {
  // `step` must be positive or the loop does not advance. `last` appears only if a step lands on
  // it: 0 to 10 by 4 gives 0, 4, 8.
  for (int value = first; value <= last; value += step) addItem(Text(value), value);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString NumberCombo::Text(int value) const {
  // `digits_` is a minimum width: with 2, 5 becomes "05" and 123 stays "123".
  return QStringLiteral("%1").arg(value, digits_, 10, QLatin1Char('0'));
}

// Selects a listed value, or first inserts a missing one before the first larger number: 20 in 0,
// 15, 30 goes to index 2. This relies on the choices being in ascending order.
void NumberCombo::SetValue(int value) {
  int index = findData(value);
  if (index < 0) {
    index = 0;
    while (index < count() && itemData(index).toInt() < value) ++index;
    insertItem(index, Text(value), value);
  }
  setCurrentIndex(index);
}

// With nothing selected the item data is invalid and converts to 0.
int NumberCombo::Value() const { return currentData().toInt(); }

QLabel* BuddyLabel(const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setBuddy(buddy);
  return label;
}

QString ToEditorLines(const std::string& text) {
  QString result = Q(text);
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return result;
}

std::string FromEditorLines(const QString& text) {
  QString result = text;
  // Reduces CR LF to LF first; otherwise the next step would turn an existing CR LF into CR CR LF.
  // Mixed input "a\r\nb\nc" comes out as "a\r\nb\r\nc".
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  result.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return S(result);
}

QCheckBox* NamedCheckBox(const char* text, const char* name) {
  auto* box = new QCheckBox(QString::fromUtf8(text));
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

QDialogButtonBox* OkCancelButtons(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // Fixed texts replace the standard labels, which can vary with platform and translation.
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace tl::app
