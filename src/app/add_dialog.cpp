/*
 * Asks one question with a group of radio buttons and turns the checked button into an AddChoice
 * or, for an import, an ImportChoice. The constructor makes all four buttons for both uses;
 * ForImport then shows the one that is otherwise hidden. Callers run the dialog and read the
 * answer while it still exists. Two helpers work out the constructor's flags from the document and
 * from a location.
 */
#include "app/add_dialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "app/dialog_widgets.h"

namespace tl::app {

AddDialog::AddDialog(bool channel_choices, bool web_page_shown, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Add Subject or Channel"));
  setModal(true);
  subject_ = new QRadioButton(QStringLiteral("Create &Subject"));
  subject_->setObjectName(QStringLiteral("createSubject"));
  capture_ = new QRadioButton(QStringLiteral("&Capture Channel from Browser"));
  capture_->setObjectName(QStringLiteral("captureChannel"));
  manual_ = new QRadioButton(QStringLiteral("&Define Channel Manually"));
  manual_->setObjectName(QStringLiteral("defineChannel"));
  below_ = new QRadioButton(QStringLiteral("&Below Selection"));
  below_->setObjectName(QStringLiteral("belowSelection"));
  below_->setVisible(false);
  capture_->setEnabled(channel_choices);
  manual_->setEnabled(channel_choices);
  // Without Channel choices web_page_shown does not count: (false, true) checks subject_, (true,
  // true) capture_ and (true, false) manual_, while capture_ stays enabled.
  QRadioButton* chosen = !channel_choices ? subject_ : web_page_shown ? capture_ : manual_;
  chosen->setChecked(true);

  auto* group = new QGroupBox(QStringLiteral("Add"));
  auto* group_layout = new QVBoxLayout(group);
  group_layout->addWidget(subject_);
  group_layout->addWidget(capture_);
  group_layout->addWidget(manual_);
  group_layout->addWidget(below_);

  auto* buttons = OkCancelButtons(this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  chosen->setFocus();
}

AddDialog* AddDialog::ForImport(QWidget* parent) {
  // Both flags false disable the two Channel buttons and check subject_. The caller must delete
  // the dialog if there is no parent to do it.
  auto* dialog = new AddDialog(false, false, parent);
  dialog->below_->setVisible(true);
  return dialog;
}

ImportChoice AddDialog::PlacementChoice() const {
  return below_->isChecked() ? ImportChoice::BelowSelection : ImportChoice::CreateSubject;
}

ImportPlacementDialog ImportPlacementFromDialog(QWidget* parent) {
  // Each call makes a new dialog, so no earlier answer is kept. The parent is held as a plain
  // pointer and must outlive the returned function. Cancelling gives nullopt, not a default
  // placement.
  return [parent]() -> std::optional<ImportChoice> {
    std::unique_ptr<AddDialog> dialog(AddDialog::ForImport(parent));
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    return dialog->PlacementChoice();
  };
}

AddChoice AddDialog::Choice() const {
  if (capture_->isChecked()) return AddChoice::CaptureFromBrowser;
  if (manual_->isChecked()) return AddChoice::DefineManually;
  return AddChoice::CreateSubject;
}

bool IsWebLocation(const std::string& location) {
  const QString text = QString::fromStdString(location);
  return text.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
         text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

bool OffersChannelChoices(const CWathDoc& doc, int selected) {
  // With nothing selected, or an id the document no longer has, only a Subject can be added.
  auto item = doc.FindItem(selected);
  if (!item) return false;
  const int k = item->GetKind();
  return k == kind::kSubject || kind::IsChannelOrPage(k);
}

}  // namespace tl::app
