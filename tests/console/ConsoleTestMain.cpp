#include <QApplication>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

// Widget tests need one application object for the whole run. Listing the tests (which the build does
// to register them, possibly without a display) needs none.
int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  std::unique_ptr<QApplication> application;
  if (!listing) application = std::make_unique<QApplication>(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
