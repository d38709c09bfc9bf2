// The main window's keys that are not menu commands: F6 and Shift+F6 move
// the focus to the next and the previous pane (tree, browser), Shift+F1
// enters the "What's This?" help mode.
//
// Threads: the GUI thread.
#pragma once

#include <QWidget>

namespace tl::app {

void InstallWindowKeys(QWidget* window, QWidget* tree, QWidget* pane);

}  // namespace tl::app
