#pragma once

#include <cstdint>
#include <string>

namespace vantorel {

// The text forms of the values in a measurement row. Fields hold no commas, so rows need no quoting.
namespace MeasurementFormat {

// Decimal digits with a leading minus sign when negative, no grouping.
std::string integer(std::int64_t value);

// The shortest decimal that reads back to the same value of that width. An integral value keeps ".0";
// a magnitude below 0.0001 (judged by that shortest decimal, not by the binary value) is written with
// an exponent of at least two digits: 1e-05, 2.5e-05.
std::string float32(float value);
std::string float64(double value);

// 1 or 0.
std::string flag(bool value);

} // namespace MeasurementFormat

} // namespace vantorel
