// Start-up flags of the embedded browser engine, set before the
// QApplication exists.
//
// Threads: the main thread, before anything else runs.
#pragma once

#include <QByteArray>

namespace tl::app {

// Whether the engine can draw with a GPU: not on the offscreen platform,
// nor without a render node (a bare X server).
bool HasGpu();

// The engine's sandbox refuses to run as root, so only then is it turned off;
// every other user keeps it. Without a GPU (no render node, the offscreen
// platform, a bare X server) the engine draws in software.
QByteArray ChromiumFlags(QByteArray flags, bool running_as_root, bool has_gpu);
void PrepareWebEngine();

// How a program that shows the engine's pages in views draws them. With a
// GPU the views draw with OpenGL in a context they share with the engine.
// Without one that OpenGL would be the software rasteriser, whose context
// alone costs about as much memory as the rest of the program: the views then
// draw with Qt Quick's software scene graph, and an X display is used
// without OpenGL so that the engine's shared context is never made. A choice
// the user made in QT_XCB_GL_INTEGRATION stands.
void PrepareWebViews();

}  // namespace tl::app
