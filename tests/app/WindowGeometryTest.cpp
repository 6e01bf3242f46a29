#include "app/WindowGeometry.hpp"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(WindowGeometry, ContentSizeFollowsTheScreenWithinBounds) {
  struct Case {
    std::optional<QSize> screen;
    QSize expected;
  } cases[] = {
      {QSize(1280, 775), QSize(1208, 690)},
      {QSize(2560, 1415), QSize(1440, 900)}, // capped
      {QSize(1024, 700), QSize(1020, 650)},  // floored below the minimum height, which applies to resizing
      {std::nullopt, QSize(1368, 815)},
  };
  for (const Case& c : cases) EXPECT_EQ(initialContentSize(c.screen), c.expected);
}

} // namespace
} // namespace vantorel
