// The main of every test program: isolates the environment before the first test.
#include <gtest/gtest.h>

#include "support/temp_home.h"

int main(int argc, char** argv) {
  testsupport::IsolateEnvironment();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
