#include "app/web_engine_setup.h"

#include <unistd.h>

#include <QDir>
#include <QtGlobal>

namespace tl::app {
namespace {

bool HasFlag(const QByteArray& flags, const QByteArray& flag) {
  for (const QByteArray& part : flags.split(' '))
    if (part == flag) return true;
  return false;
}

bool HasGpu() {
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen") return false;
  const QStringList nodes =
      QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System);
  return !nodes.isEmpty();
}

}  // namespace

QByteArray ChromiumFlags(QByteArray flags, bool running_as_root, bool has_gpu) {
  flags = flags.trimmed();
  auto add = [&flags](const QByteArray& flag) {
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

}  // namespace tl::app
