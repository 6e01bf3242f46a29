#include "instrument/MeasurementFormat.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

namespace vantorel::MeasurementFormat {

namespace {

template <typename Real> std::string shortest(Real value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";

  // The shortest round-trip digits in scientific form give the decimal exponent. Comparing the value
  // with 0.0001 instead would misjudge the 32-bit 0.0001, which lies just below the decimal.
  // Room for the longest form of all, the fixed form of the largest magnitude: a sign, every integer
  // digit (one more than the largest decimal exponent) and ".0"; a fraction is never that long.
  char buffer[std::numeric_limits<Real>::max_exponent10 + 4];
  const auto scientific = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view digits(buffer, static_cast<std::size_t>(scientific.ptr - buffer));
  const std::size_t e = digits.find('e');
  std::string_view exponentText = digits.substr(e + 1);
  if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  if (value != 0 && exponent < -4) return std::string(digits);

  const auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // Unreachable with the buffer sized as above; the scientific digits are still a faithful form.
  if (fixed.ec != std::errc()) return std::string(digits);
  std::string text(buffer, static_cast<std::size_t>(fixed.ptr - buffer));
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

} // namespace

std::string integer(std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

std::string float32(float value) {
  return shortest(value);
}

std::string float64(double value) {
  return shortest(value);
}

std::string flag(bool value) {
  return value ? "1" : "0";
}

} // namespace vantorel::MeasurementFormat
