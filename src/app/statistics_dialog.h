// "Statistics and Status" for one Channel or page: read-only fields, texts
// made by the engine.
//
// Threads: the GUI thread.
#pragma once

#include <QDialog>

#include "schedule/status_text.h"

class QLineEdit;
class QPlainTextEdit;

namespace tl::app {

class StatisticsDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit StatisticsDialog(const tl::StatisticsDialog& fields, QWidget* parent = nullptr);

  QString FieldText(const QString& label) const;  // "Name:", "Type:", ... "Statistics"

 private:
  QLineEdit* name_;
  QLineEdit* type_;
  QLineEdit* location_;
  QPlainTextEdit* status_;
  QPlainTextEdit* statistics_;
};

}  // namespace tl::app
