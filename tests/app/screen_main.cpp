// The screenshot suite: starts its own X server (Xvfb) so the browser engine
// draws into a real window system, as on a desktop without a GPU.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <cstdio>

#include "app/web_engine_setup.h"
#include "support/test_environment.h"
#include "test_registry.h"

namespace {

// A free display number: Xvfb makes its lock file in /tmp.
int FreeDisplay() {
  for (int n = 90 + getpid() % 50; n < 400; ++n)
    if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
        !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
      return n;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  tl::test::UseTestEnvironment("C.UTF-8");
  const int display = FreeDisplay();
  if (display < 0) {
    std::fputs("no free X display number\n", stderr);
    return 1;
  }
  QProcess xvfb;
  xvfb.setProgram(QStringLiteral("Xvfb"));
  xvfb.setArguments({QStringLiteral(":%1").arg(display), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1280x900x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  xvfb.start();
  if (!xvfb.waitForStarted(10000)) {
    std::fputs("Xvfb did not start\n", stderr);
    return 1;
  }
  const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
  for (int i = 0; i < 200 && !QFile::exists(socket); ++i) QThread::msleep(25);
  qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
  qputenv("QT_QPA_PLATFORM", "xcb");

  int failed = 0;
  {
    tl::app::PrepareWebEngine();
    tl::app::PrepareWebViews();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    failed = tl::app::test::RunRegistered(argc, argv);
  }
  xvfb.terminate();
  xvfb.waitForFinished(5000);
  return failed;
}
