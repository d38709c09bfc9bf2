// The GUI suites under the offscreen platform.
#include <QApplication>

#include "app/web_engine_setup.h"
#include "support/test_environment.h"
#include "test_registry.h"

// Sets the environment, the platform and the web engine before QApplication is constructed,
// because they have to be in place by then, and returns the number of failed classes.
int main(int argc, char** argv) {
  tl::test::UseTestEnvironment("C.UTF-8");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  tl::app::PrepareWebEngine();
  tl::app::PrepareWebViews();
  QApplication app(argc, argv);
  // A suite that closes its last window must not end the application for the suites after it.
  QApplication::setQuitOnLastWindowClosed(false);
  return tl::app::test::RunRegistered(argc, argv);
}
