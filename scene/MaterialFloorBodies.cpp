#include "scene/MaterialFloor.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel::MaterialFloor {

float toolSurface(const MaterialPiece& piece) {
  const float f = piece.formed;
  const float d = 1.87f * piece.orientation;
  if (piece.turns >= 1) {
    // The outside of the wound coil.
    const float wire = std::min(0.46f * (0.58f + 0.11f * f) / static_cast<float>(piece.turns), 0.038f);
    return wire + (piece.kind == 0 ? 0.267f : 0.219f);
  }
  if (piece.kind == 2) {
    // The hexagonal core rolled by d: the highest point where its outline crosses the vertical line
    // through the centre.
    const float hy = (0.365f - 0.065f * f) / 2.0f;
    const float hz = (0.365f + 0.028f * f) / 2.0f;
    const float c = std::cos(d);
    const float s = std::sin(d);
    float previousY = 0.0f;
    float previousZ = 0.0f;
    float best = 0.08f;
    for (int i = 0; i <= 6; ++i) {
      const float angle = static_cast<float>(i) * (3.1415925f / 3.0f);
      const float vertical = -hy * std::cos(angle);
      const float horizontal = hz * std::sin(angle);
      const float rolledY = vertical * c - horizontal * s;
      const float rolledZ = horizontal * c + vertical * s;
      if (i > 0 && ((previousZ <= 0.0f) != (rolledZ <= 0.0f))) {
        const float crossing = previousY - previousZ * (rolledY - previousY) / (rolledZ - previousZ);
        best = std::max(best, crossing);
      }
      previousY = rolledY;
      previousZ = rolledZ;
    }
    return best;
  }
  // A rectangular section rolled by d: distance from the centre to its outline straight up.
  const bool blank = piece.kind == 0;
  const float hh = blank ? (0.28f - 0.13f * f) / 2.0f : (0.09f - 0.03f * f) / 2.0f;
  const float hd = blank ? (0.4f + 0.08f * f) / 2.0f : (0.216f + 0.06f * f) / 2.0f;
  const float a = hh / std::max(std::abs(std::cos(d)), 0.001f);
  const float sine = std::abs(std::sin(d));
  return sine >= 0.001f ? std::min(hd / sine, a) : std::min(hd / 0.001f, a);
}

} // namespace vantorel::MaterialFloor
