// The two confirmations of the tree commands, "Delete Confirmation" and
// "Make Older Version Most Current": the question's lines one under the
// other, the item names in bold, and the buttons "&Yes" and "&No". "&No" is
// the default, so a stray Enter never deletes stored versions.
//
// Threads: the GUI thread.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "base/ui_port.h"

class QPushButton;

namespace tl::app {

inline constexpr const char* kDeleteConfirmation = "Delete Confirmation";
inline constexpr const char* kMakeCurrentConfirmation = "Make Older Version Most Current";

class ConfirmDialog final : public QDialog {
  Q_OBJECT
 public:
  // `text` holds the lines joined by "\n", as the document asks.
  ConfirmDialog(const QString& caption, const QString& text, QWidget* parent = nullptr);
  QPushButton* yes_button() const { return yes_; }
  QPushButton* no_button() const { return no_; }

 private:
  QPushButton* yes_;
  QPushButton* no_;
};

// Shows the dialog for a question with one of the two captions above and
// answers Yes or No; nullopt for any other question, which the caller shows
// as an ordinary message box.
std::optional<MessageAnswer> PresentConfirmation(QWidget* parent, const QString& text,
                                                 const QString& caption);

}  // namespace tl::app
