// The command-file dialogs: the message (one "&OK"), the prompt ("&Continue",
// "&Quit"), the debug dialog ("&Continue", "&Skip", "&Quit") and the error
// dialog ("&Continue", "&Quit"), with the texts the interpreter gives.
//
// Threads: the GUI thread.
#pragma once

#include <QDialog>

#include "base/ui_port.h"

namespace tl::app {

class CommandFileDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit CommandFileDialog(const CommandDialog& dialog, QWidget* parent = nullptr);
  CommandDialogAnswer answer() const { return answer_; }

 private:
  CommandDialogAnswer answer_ = CommandDialogAnswer::Quit;
};

// Brings the main window (the parent's window) to the front and shows the
// dialog modally; closing it without a button answers Quit (OK for a
// message).
CommandDialogAnswer PresentCommandDialog(QWidget* parent, const CommandDialog& dialog);

}  // namespace tl::app
