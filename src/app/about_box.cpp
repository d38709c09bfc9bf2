/*
 * Builds a modal box from one AppValues: the program's icon beside a column of title, version,
 * purpose and three paths, with an OK button below. All of it happens in the constructor, which
 * reads the values once, so a box already open does not follow later changes. The widgets are made
 * without a parent and become the dialog's, to be deleted with it, when their layouts are joined
 * to the one set on the dialog.
 */
#include "app/about_box.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/tree_icons.h"
#include "settings/settings_file.h"

namespace tl::app {

namespace {

QLabel* PathLabel(const std::string& path) {
  auto* label = new QLabel(QString::fromStdString(path));
  // As plain text, so that a path holding "<" or "&" is shown as it stands and not read as rich
  // text.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

AboutBox::AboutBox(const AppValues& app, QWidget* parent) : QDialog(parent) {
  const QString title = QString::fromStdString(app.app_title);
  setWindowTitle(QStringLiteral("About Vantorell ") + title);
  setModal(true);

  auto* icon = new QLabel;
  icon->setPixmap(ProgramIcon().pixmap(64, 64));
  icon->setAlignment(Qt::AlignTop);

  auto* name = new QLabel(QStringLiteral("Vantorell ") + title);
  name->setObjectName(QStringLiteral("programName"));
  QFont big = name->font();
  big.setBold(true);
  // Relative to the label's own font: 10 points become 14.
  big.setPointSizeF(big.pointSizeF() * 1.4);
  name->setFont(big);
  auto* version = new QLabel(QStringLiteral("Version %1").arg(QLatin1String(kSettingsVersion)));
  version->setObjectName(QStringLiteral("version"));
  auto* purpose = new QLabel(QStringLiteral(
      "Watches the web pages of your Channels, on demand or by schedule, keeps their older "
      "versions and shows you what changed, with new information highlighted."));
  purpose->setWordWrap(true);
  purpose->setMinimumWidth(360);

  auto* places = new QFormLayout;
  places->addRow(QStringLiteral("Settings file:"), PathLabel(app.ini_path));
  places->addRow(QStringLiteral("Working directory:"), PathLabel(app.working_dir));
  places->addRow(QStringLiteral("Installation directory:"), PathLabel(app.installation_dir));

  auto* text = new QVBoxLayout;
  text->addWidget(name);
  text->addWidget(version);
  text->addSpacing(8);
  text->addWidget(purpose);
  text->addSpacing(8);
  text->addLayout(places);

  auto* body = new QHBoxLayout;
  body->addWidget(icon);
  body->addSpacing(12);
  body->addLayout(text, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addWidget(buttons);
  // The dialog keeps to the size its contents ask for, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace tl::app
