#pragma once

namespace vantorel {

// value clamped to 0…1, where a value that is not a number gives 0 (and so does −0). Every comparison
// with a NaN is false, so the test is written to fall through to 0.
template <typename Real> constexpr Real unitClamp(Real value) {
  return value > Real(0) ? (value < Real(1) ? value : Real(1)) : Real(0);
}

} // namespace vantorel
