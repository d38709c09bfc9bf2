// SIGTERM, SIGINT and SIGHUP (a session logging out, `kill`, Ctrl+C in the
// terminal that started the program) run the same shutdown as closing the
// window, so the profile is saved and the backup removed.
//
// Threads: Install on the GUI thread, once; the handler runs there.
#pragma once

#include <QObject>
#include <functional>

namespace tl::app {

// `handler` runs on the GUI thread at the first signal; a further signal
// while the program is shutting down is ignored.
void InstallTerminationHandler(QObject* context, std::function<void()> handler);

}  // namespace tl::app
