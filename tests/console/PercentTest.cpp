#include "console/Percent.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(Percent, RoundsTheHundredfoldInSinglePrecisionHalvesAwayFromZero) {
  struct Case {
    float fraction;
    const char* text;
  };
  const Case cases[] = {
      {0.5f, "50%"},    {0.005f, "1%"}, // 0.005 × 100 is 0.5 only in single precision
      {-0.25f, "-25%"}, {1.234f, "123%"}, {0.125f, "13%"}, {-0.125f, "-13%"},
      {0.0f, "0%"},     {1.0f, "100%"},   {-0.001f, "0%"}, // a negative that rounds to zero has no sign
      {0.625f, "63%"},  {-1.0f, "-100%"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent(c.fraction).toStdString(), c.text) << c.fraction;
}

TEST(Percent, ValuesWithoutAWholePercentageReadADash) {
  const float cases[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         1e17f,
                         -1e17f,
                         std::numeric_limits<float>::max()};
  for (const float fraction : cases) EXPECT_EQ(percent(fraction), QStringLiteral("\u2014%")) << fraction;
  // The largest hundredfolds that still fit 64 bits are written out in full.
  EXPECT_EQ(percent(9e16f).toStdString(), "9000000202358128640%");
}

} // namespace
} // namespace vantorel
