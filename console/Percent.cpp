#include "console/Percent.hpp"

#include <cmath>
#include <cstdint>

namespace vantorel {

QString percent(float fraction) {
  // Single precision on purpose: 0.005f * 100.0f is exactly 0.5 and rounds up to 1, where the same product
  // in double (0.4999999888) would round down to 0.
  const float hundredfold = std::round(fraction * 100.0f);
  // 2^63 is exactly representable; anything at or beyond it would not convert.
  constexpr float limit = 9223372036854775808.0f;
  if (!std::isfinite(hundredfold) || hundredfold >= limit || hundredfold < -limit)
    return QStringLiteral("\u2014%");
  return QString::number(static_cast<int64_t>(hundredfold)) + QLatin1Char('%');
}

} // namespace vantorel
