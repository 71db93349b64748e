// Test main of the folders without widgets: the program's assertions on, then the tests.
#include <gtest/gtest.h>

#include "foundation/core/assertions.h"

int main(int argc, char** argv) {
  orvik::AssertionsOn = true;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
