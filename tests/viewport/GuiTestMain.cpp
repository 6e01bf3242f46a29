#include "viewport/Viewport.hpp"

#include <QApplication>
#include <QSurfaceFormat>

#include <gtest/gtest.h>

// The widgets need an application; listing the tests (at build time, without a display) does not.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QSurfaceFormat::setDefaultFormat(vantorel::InstrumentView::surfaceFormat());
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
