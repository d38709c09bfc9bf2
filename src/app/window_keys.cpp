#include "app/window_keys.h"

#include <QApplication>
#include <QPointer>
#include <QShortcut>
#include <QWhatsThis>

namespace tl::app {

void InstallWindowKeys(QWidget* window, QWidget* tree, QWidget* pane) {
  // With two panes, next and previous are the same move: to the pane that
  // does not hold the focus, skipping one that is hidden (the full browser
  // view, the external-browser layout).
  auto other_pane = [tree = QPointer<QWidget>(tree), pane = QPointer<QWidget>(pane)] {
    if (!tree || !pane) return;
    const bool in_tree = tree->isAncestorOf(QApplication::focusWidget()) || tree->hasFocus();
    QWidget* target = in_tree ? pane.data() : tree.data();
    if (!target->isVisible() || target->width() == 0) target = in_tree ? tree.data() : pane.data();
    if (target->isVisible()) target->setFocus(Qt::ShortcutFocusReason);
  };
  for (const QKeySequence& key : {QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_F6)}) {
    auto* shortcut = new QShortcut(key, window);
    QObject::connect(shortcut, &QShortcut::activated, window, other_pane);
  }
  auto* help_mode = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), window);
  QObject::connect(help_mode, &QShortcut::activated, window,
                   [] { QWhatsThis::enterWhatsThisMode(); });
}

}  // namespace tl::app
