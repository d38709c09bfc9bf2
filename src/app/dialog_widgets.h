// Small pieces shared by the property sheets and dialogs: the tab widget
// whose pages are checked before they may be left, number combo boxes, and
// text conversion between the engine's byte strings and Qt.
//
// Threads: the GUI thread.
#pragma once

#include <QComboBox>
#include <QString>
#include <QTabWidget>
#include <functional>
#include <initializer_list>
#include <string>

class QBoxLayout;
class QCheckBox;
class QDialog;
class QDialogButtonBox;
class QGroupBox;
class QLabel;

namespace tl::app {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }

// A tab widget that asks before the current page is left. The check runs
// with the page still showing; when it answers false the page stays current.
class CheckedTabs final : public QTabWidget {
  Q_OBJECT
 public:
  using LeaveCheck = std::function<bool(int leaving)>;
  explicit CheckedTabs(QWidget* parent = nullptr);
  void SetLeaveCheck(LeaveCheck check) { check_ = std::move(check); }
  // Makes `index` current without running the check (opening, OK's checks).
  void ShowPage(int index);

 private:
  void OnCurrentChanged(int index);

  LeaveCheck check_;
  int shown_ = 0;
  bool switching_ = false;
};

// A combo box of numbers shown as text. A value that is not among the
// choices (an imported record, a hand-edited file) is added in order so it
// is neither lost nor changed by opening and closing the page.
class NumberCombo final : public QComboBox {
  Q_OBJECT
 public:
  // `digits` 2 shows the numbers with a leading zero ("05").
  NumberCombo(std::initializer_list<int> values, int digits = 1, QWidget* parent = nullptr);
  NumberCombo(int first, int last, int step, int digits = 1, QWidget* parent = nullptr);
  void SetValue(int value);
  int Value() const;

 private:
  QString Text(int value) const;
  int digits_;
};

// A check box with its object name (tests find controls by name).
QCheckBox* NamedCheckBox(const char* text, const char* name);

// The "OK" and "Cancel" buttons of a dialog, wired to accept and reject.
QDialogButtonBox* OkCancelButtons(QDialog* dialog);

// A label whose mnemonic moves the focus to `buddy`.
QLabel* BuddyLabel(const QString& text, QWidget* buddy);

// Converts the CR LF line breaks of stored texts for a text box, and back.
QString ToEditorLines(const std::string& text);
std::string FromEditorLines(const QString& text);

}  // namespace tl::app
