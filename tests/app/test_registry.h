// The GUI suites share one QApplication (and one browser engine start), so
// every test class registers itself and one main runs them all.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace tl::app::test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;
std::vector<TestFactory>& Registry();
// Runs every registered class; the number of failed classes.
int RunRegistered(int argc, char** argv);

}  // namespace tl::app::test

#define TL_GUI_TEST(Class)                                                           \
  static const bool registered_##Class = [] {                                        \
    ::tl::app::test::Registry().push_back([] { return std::make_unique<Class>(); }); \
    return true;                                                                     \
  }()
