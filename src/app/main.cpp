// tidelantern: the desktop program.
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "app/application.h"
#include "app/startup_report.h"
#include "app/termination_signals.h"
#include "app/tree_icons.h"
#include "app/tree_widget.h"
#include "app/web_engine_setup.h"

int main(int argc, char** argv) {
  tl::app::PrepareWebEngine();
  tl::app::PrepareWebViews();
  QApplication qt_app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tidelantern"));
  QApplication::setDesktopFileName(QStringLiteral("tidelantern"));
  QApplication::setWindowIcon(tl::app::ProgramIcon());
  // The shutdown decides when the program ends, not the last window.
  QApplication::setQuitOnLastWindowClosed(false);

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Tidelantern web-page change monitor"));
  parser.addHelpOption();
  const QCommandLineOption settings(QStringLiteral("settings"),
                                    QStringLiteral("The settings file to use."),
                                    QStringLiteral("FILE"));
  parser.addOption(settings);
  parser.process(qt_app);

  tl::app::StartOptions options;
  options.settings_file = parser.value(settings).toStdString();
  tl::app::DesktopApp app(options);
  switch (app.Start()) {
    case tl::app::DesktopApp::Started::kHandedOver:
      return 0;
    case tl::app::DesktopApp::Started::kEnded:
      return app.exit_code();
    case tl::app::DesktopApp::Started::kRunning:
      break;
  }
  QObject::connect(&app, &tl::app::DesktopApp::ShutdownFinished, &qt_app, &QApplication::quit,
                   Qt::QueuedConnection);
  tl::app::InstallTerminationHandler(&app, [&app] { app.Shutdown(); });
  tl::app::ReportStartupWhenIdle(app.tree_widget());
  const int status = QApplication::exec();
  if (app.workers_left()) {
    // A worker that did not stop within the wait would keep the process
    // alive; everything is saved by now, so end without waiting for it.
    std::fflush(nullptr);
    _exit(status);
  }
  return status;
}
