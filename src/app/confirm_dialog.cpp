/*
 * Asks a yes-or-no question as centred lines beside a question icon. PresentConfirmation accepts
 * just two captions and hands other questions back as nullopt. The caption also decides, through
 * IsNameLine, which lines of the text are bold. Yes accepts and No rejects, so Escape or closing
 * the window counts as No.
 */
#include "app/confirm_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tl::app {

namespace {

// Which lines of each question name an item.
bool IsNameLine(const QString& caption, int line) {
  // Lines count from 0: the delete question has a name on its second line, the other question on
  // its second and fourth. Changing the line breaks in a question's text means changing these
  // numbers too.
  if (caption == QLatin1String(kDeleteConfirmation)) return line == 1;
  return line == 1 || line == 3;
}

}  // namespace

ConfirmDialog::ConfirmDialog(const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(caption);
  setModal(true);
  auto* lines = new QVBoxLayout;
  const QStringList parts = text.split(QLatin1Char('\n'));
  for (int i = 0; i < parts.size(); ++i) {
    auto* label = new QLabel(parts[i]);
    // Item names may contain characters such as "<", which automatic format detection could take
    // for markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    if (IsNameLine(caption, i)) {
      QFont bold = label->font();
      bold.setBold(true);
      label->setFont(bold);
      label->setObjectName(QStringLiteral("name%1").arg(i));
    }
    // The note of the make-current question stands apart from the question.
    if (parts[i].startsWith(QLatin1String("Note:"))) lines->addSpacing(8);
    lines->addWidget(label);
  }

  auto* icon = new QLabel;
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(size, size));
  icon->setAlignment(Qt::AlignTop);
  auto* body = new QHBoxLayout;
  body->addWidget(icon);
  body->addLayout(lines, 1);

  yes_ = new QPushButton(QStringLiteral("&Yes"));
  yes_->setObjectName(QStringLiteral("yes"));
  no_ = new QPushButton(QStringLiteral("&No"));
  no_->setObjectName(QStringLiteral("no"));
  // An auto-default button takes Enter while it has the focus. With that off, Enter on a focused
  // "&Yes" goes to the default "&No"; Space still presses "&Yes".
  yes_->setAutoDefault(false);
  no_->setDefault(true);
  connect(yes_, &QPushButton::clicked, this, &QDialog::accept);
  connect(no_, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(yes_);
  buttons->addWidget(no_);
  buttons->addStretch();

  // The labels and buttons were made without a parent; joining the layout installed here makes
  // them children of the dialog, which then deletes them.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addSpacing(6);
  layout->addLayout(buttons);
  // Keeps the window at its layout's size hint, so it fits the lines and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  no_->setFocus();
}

std::optional<MessageAnswer> PresentConfirmation(QWidget* parent, const QString& text,
                                                 const QString& caption) {
  if (caption != QLatin1String(kDeleteConfirmation) &&
      caption != QLatin1String(kMakeCurrentConfirmation))
    return std::nullopt;
  ConfirmDialog dialog(caption, text, parent);
  return dialog.exec() == QDialog::Accepted ? MessageAnswer::Yes : MessageAnswer::No;
}

}  // namespace tl::app
