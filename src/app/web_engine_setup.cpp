/*
 * Settles how the embedded engine and its views draw, through environment variables and Qt
 * attributes. PrepareWebEngine extends the user's own Chromium flags, and PrepareWebViews picks
 * shared OpenGL or software drawing; both ask HasGpu. Both must run before the application object
 * is constructed, as Qt reads these settings from then on.
 */
#include "app/web_engine_setup.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QQuickWindow>
#include <QtGlobal>

namespace tl::app {
namespace {

// Compares whole words, so "--disable-gpu-compositing" does not count as "--disable-gpu".
bool HasFlag(const QByteArray& flags, const QByteArray& flag) {
  for (const QByteArray& part : flags.split(' '))
    if (part == flag) return true;
  return false;
}

}  // namespace

bool HasGpu() {
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen") return false;
  // Device nodes are neither regular files nor directories, so QDir lists them only with the
  // System filter; a missing directory gives an empty list.
  const QStringList nodes =
      QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System);
  return !nodes.isEmpty();
}

QByteArray ChromiumFlags(QByteArray flags, bool running_as_root, bool has_gpu) {
  flags = flags.trimmed();
  auto add = [&flags](const QByteArray& flag) {
    // Keeps a repeated call from growing the list: empty flags as root without a GPU become
    // "--no-sandbox --disable-gpu" and then stay so.
    if (HasFlag(flags, flag)) return;
    if (!flags.isEmpty()) flags += ' ';
    flags += flag;
  };
  if (running_as_root) add("--no-sandbox");
  if (!has_gpu) add("--disable-gpu");
  return flags;
}

void PrepareWebEngine() {
  const QByteArray flags =
      ChromiumFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), geteuid() == 0, HasGpu());
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  // Qt's own switch for the same thing; never set for an ordinary user.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void PrepareWebViews() {
  if (HasGpu()) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return;
  }
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  // The engine asks for the shared context whatever the views draw with.
  if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
}

}  // namespace tl::app
