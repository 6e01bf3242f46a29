/*
 * Checks the text MeasurementFormat gives for integers, flags, 32-bit and 64-bit reals, and
 * non-finite values. Each real case is also parsed back and must equal the value exactly, so the
 * text is the shortest decimal that round-trips at the value's own precision. Whole values keep a
 * ".0", and large magnitudes stay in fixed form, down to 41 characters for the largest float.
 * Exponent form, with at least two exponent digits, starts only where the shortest decimal falls
 * below 0.0001.
 */
#include "instrument/MeasurementFormat.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {

namespace {

// from_chars with no format argument reads fixed and exponent forms alike. Both expectations
// require the whole text to be consumed without error, so trailing characters or an overflow fail
// the case.
template <typename Real> Real readBack(const std::string& text) {
  Real value{};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_EQ(result.ec, std::errc()) << text;
  EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
  return value;
}

} // namespace

TEST(MeasurementFormat, Integers) {
  struct Case {
    std::int64_t value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, "0"},
      {553, "553"},
      {-12, "-12"},
      {1234567890123, "1234567890123"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  // The int64 minimum has no positive counterpart, so writing it cannot go through negating the
  // value.
  for (const Case& c : cases) EXPECT_EQ(MeasurementFormat::integer(c.value), c.text);
}

TEST(MeasurementFormat, Flags) {
  EXPECT_EQ(MeasurementFormat::flag(true), "1");
  EXPECT_EQ(MeasurementFormat::flag(false), "0");
}

TEST(MeasurementFormat, SinglePrecisionIsShortenedAsSinglePrecision) {
  struct Case {
    float value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0.0f, "0.0"},
      {1.0f, "1.0"},
      {100.0f, "100.0"},
      {1.5f, "1.5"},
      {0.62f, "0.62"}, // not its double expansion 0.6200000047683716
      {0.1f, "0.1"},
      {-0.5f, "-0.5"},
      {0.9997f, "0.9997"},
      {0.00012f, "0.00012"},
      {3e-5f, "3e-05"},
      {2.5e-5f, "2.5e-05"},
      {1e-5f, "1e-05"},
      {1e-10f, "1e-10"},
      {1.234e-7f, "1.234e-07"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeasurementFormat::float32(c.value), c.text) << c.text;
    EXPECT_EQ(readBack<float>(MeasurementFormat::float32(c.value)), c.value) << c.text;
  }
}

TEST(MeasurementFormat, DoublePrecision) {
  struct Case {
    double value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0.0, "0.0"},
      {1.0, "1.0"},
      {180.0 / 120.0, "1.5"},
      {1.0 / 120.0, "0.008333333333333333"},
      {0.1, "0.1"},
      {static_cast<double>(0.62f), "0.6200000047683716"},
      {5e11, "500000000000.0"},
      {3e-5, "3e-05"},
      {2.5e-5, "2.5e-05"},
      {1e-300, "1e-300"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeasurementFormat::float64(c.value), c.text) << c.text;
    EXPECT_EQ(readBack<double>(MeasurementFormat::float64(c.value)), c.value) << c.text;
  }
}

TEST(MeasurementFormat, TheExponentBoundaryFollowsTheShortestDecimal) {
  // The 32-bit 0.0001 lies below the decimal 0.0001 but is written as it; its lower neighbour is not.
  EXPECT_LT(static_cast<double>(0.0001f), 0.0001);
  EXPECT_EQ(MeasurementFormat::float32(0.0001f), "0.0001");
  EXPECT_EQ(MeasurementFormat::float32(std::nextafter(0.0001f, 0.0f)), "9.999999e-05");
  EXPECT_EQ(MeasurementFormat::float32(std::nextafter(0.0001f, 1.0f)), "0.000100000005");
  EXPECT_EQ(MeasurementFormat::float32(-0.0001f), "-0.0001");
  EXPECT_EQ(MeasurementFormat::float32(-std::nextafter(0.0001f, 0.0f)), "-9.999999e-05");

  EXPECT_EQ(MeasurementFormat::float64(0.0001), "0.0001");
  EXPECT_EQ(MeasurementFormat::float64(std::nextafter(0.0001, 0.0)), "9.999999999999999e-05");
  EXPECT_EQ(MeasurementFormat::float64(std::nextafter(0.0001, 1.0)), "0.00010000000000000002");
}

TEST(MeasurementFormat, TheLargestMagnitudesAreWrittenWhole) {
  // Every CSV number passes here: the longest fixed forms must come out whole, as digits that read back.
  struct Case {
    double value;
    bool single;
    std::size_t integerDigits;
  };
  constexpr float floatMax = std::numeric_limits<float>::max();
  constexpr double doubleMax = std::numeric_limits<double>::max();
  const std::vector<Case> cases = {
      {floatMax, true, 39},     {-floatMax, true, 39}, {doubleMax, false, 309},
      {-doubleMax, false, 309}, {1e64, false, 65},
  };
  for (const Case& c : cases) {
    const std::string text = c.single ? MeasurementFormat::float32(static_cast<float>(c.value))
                                      : MeasurementFormat::float64(c.value);
    // The sign is stripped so the digit counts hold for both signs. For float max, 39 integer
    // digits plus ".0" give 41 characters, and the first non-digit, the '.', sits at index 39.
    const std::string digits = text.substr(c.value < 0 ? 1 : 0);
    EXPECT_EQ(digits.size(), c.integerDigits + 2) << text;
    EXPECT_TRUE(digits.ends_with(".0")) << text;
    EXPECT_EQ(digits.find_first_not_of("0123456789"), c.integerDigits) << text;
    if (c.single)
      EXPECT_EQ(readBack<float>(text), static_cast<float>(c.value)) << text;
    else
      EXPECT_EQ(readBack<double>(text), c.value) << text;
  }
}

TEST(MeasurementFormat, NonFiniteValuesHavePlainNames) {
  // The sign of a NaN is dropped, while -inf keeps its minus.
  EXPECT_EQ(MeasurementFormat::float32(std::numeric_limits<float>::quiet_NaN()), "nan");
  EXPECT_EQ(MeasurementFormat::float64(-std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(MeasurementFormat::float32(std::numeric_limits<float>::infinity()), "inf");
  EXPECT_EQ(MeasurementFormat::float64(-std::numeric_limits<double>::infinity()), "-inf");
}

} // namespace vantorel
