#include <QApplication>

#include <gtest/gtest.h>

// Widgets need one QApplication for the whole process. Listing the tests (as the build does to discover
// them, without a display) needs none, so it runs before the application is made.
int main(int argc, char* argv[]) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
