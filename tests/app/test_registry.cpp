/*
 * Keeps the list of test class factories and runs those that pass the name filter, one object at a
 * time.
 */
#include "test_registry.h"

#include <QTest>

namespace tl::app::test {

// A local static is created on first use, so registrations made during static initialisation find
// it ready in whatever order the files come.
std::vector<TestFactory>& Registry() {
  static std::vector<TestFactory> registry;
  return registry;
}

int RunRegistered(int argc, char** argv) {
  int failed = 0;
  // TL_GUI_SUITE=Name runs only the classes whose name contains it.
  const QByteArray only = qgetenv("TL_GUI_SUITE");
  for (const TestFactory& make : Registry()) {
    std::unique_ptr<QObject> suite = make();
    if (!only.isEmpty() && !QByteArray(suite->metaObject()->className()).contains(only)) continue;
    if (QTest::qExec(suite.get(), argc, argv) != 0) ++failed;
  }
  return failed;
}

}  // namespace tl::app::test
