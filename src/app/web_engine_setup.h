// Start-up flags of the embedded browser engine, set before the
// QApplication exists.
//
// Threads: the main thread, before anything else runs.
#pragma once

#include <QByteArray>

namespace tl::app {

// The engine's sandbox refuses to run as root, so only then is it turned off;
// every other user keeps it. Without a GPU (no render node, the offscreen
// platform, a bare X server) the engine draws in software.
QByteArray ChromiumFlags(QByteArray flags, bool running_as_root, bool has_gpu);
void PrepareWebEngine();

}  // namespace tl::app
