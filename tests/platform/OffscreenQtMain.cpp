// The entry point of the tests that need real Qt widgets: one QApplication for all of them, on
// the offscreen platform whatever display they are started from, which places and sizes windows
// exactly as asked.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication qt(argc, argv);
  return RUN_ALL_TESTS();
}
