// Test main of the folders that have widgets: the program's assertions on, one QApplication for the
// whole run, offscreen unless the caller chose a platform (CTest sets QT_QPA_PLATFORM=offscreen).
#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>

#include "foundation/core/assertions.h"

int main(int argc, char** argv) {
  orvik::AssertionsOn = true;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
