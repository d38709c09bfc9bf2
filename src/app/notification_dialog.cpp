/*
 * Shows a bold heading over a scrollable list of notification lines. The constructor does all the
 * work in two passes: the first adds the lines and finds the widest, the second gives every row
 * the same size from it.
 */
#include "app/notification_dialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl::app {

NotificationDialog::NotificationDialog(const QString& heading, const QStringList& lines,
                                       QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Notification"));
  setObjectName(QStringLiteral("notificationDialog"));
  heading_ = new QLabel(heading);
  heading_->setObjectName(QStringLiteral("notificationHeading"));
  QFont bold = heading_->font();
  bold.setBold(true);
  heading_->setFont(bold);

  list_ = new QListWidget;
  list_->setObjectName(QStringLiteral("notificationLines"));
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Tabs show as a step in; the scrolling reaches half again as far as the
  // widest line, so its end is never under the edge.
  const QFontMetrics metrics(list_->font());
  int widest = 0;
  for (QString line : lines) {
    line.replace(QLatin1Char('\t'), QStringLiteral("        "));
    new QListWidgetItem(line, list_);
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  // Has to wait until all lines are measured. A widest line of 400 pixels makes each row 600 wide.
  for (int row = 0; row < list_->count(); ++row)
    list_->item(row)->setSizeHint(QSize(widest * 3 / 2, metrics.height() + 4));
  // The list is at least 360 and at most 720 pixels wide at minimum: 400 gives 440, 800 gives 720,
  // and an empty list 360. Longer lines are reached by scrolling.
  list_->setMinimumSize(std::clamp(widest + 40, 360, 720), metrics.height() * 8);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading_);
  layout->addWidget(list_);
  layout->addWidget(buttons);
}

}  // namespace tl::app
