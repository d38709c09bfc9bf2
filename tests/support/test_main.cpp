// The main of every engine and command-line test program.
#include <gtest/gtest.h>

#include "support/test_environment.h"

int main(int argc, char** argv) {
  tl::test::UseTestEnvironment("C");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
