/*
 * Converts between scene space and the view's bottom-left-origin points for the viewport:
 * projecting scene points, casting the pointer's ray onto a horizontal plane, picking the
 * candidate nearest the pointer, and sizing the rendered and exported pictures. The functions keep
 * no state. pick builds on project, and planePoint inverts the same view-projection matrix, so
 * callers pass one matrix and one Bounds to both directions for them to agree.
 */
#include "viewport/ViewGeometry.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vantorel::ViewGeometry {

std::optional<glm::dvec2> project(glm::vec3 point, const glm::mat4& viewProjection, Bounds bounds) {
  const glm::vec4 clip = viewProjection * glm::vec4(point, 1.0f);
  // The negated test also rejects NaN. A w at or below 0.025 means the point is behind or almost
  // at the eye, and z outside 0…w lies outside the depth range.
  if (!(clip.w > 0.025f && clip.z >= 0.0f && clip.z <= clip.w)) return std::nullopt;
  // For example, an NDC x of 0 lands at half the width.
  return glm::dvec2((static_cast<double>(clip.x / clip.w) + 1.0) * 0.5 * bounds.width,
                    (static_cast<double>(clip.y / clip.w) + 1.0) * 0.5 * bounds.height);
}

std::optional<int64_t> pick(glm::dvec2 location, std::span<const glm::vec3> centres,
                            std::span<const float> radii, float yaw, const glm::mat4& viewProjection,
                            Bounds bounds) {
  assert(radii.size() >= centres.size() && "one pick radius per candidate");
  const glm::vec3 across{std::cos(yaw), 0.0f, -std::sin(yaw)};
  std::optional<int64_t> best;
  double bestScore = 0;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    const std::optional<glm::dvec2> s = project(centres[i], viewProjection, bounds);
    if (!s) continue;
    const std::optional<glm::dvec2> r = project(centres[i] + radii[i] * across, viewProjection, bounds);
    if (!r) continue;
    // Only the horizontal span counts, floored at 18 points so that distant candidates stay
    // pickable. With the centre at (100,100), the rim at (110,100) and the pointer at (120,100),
    // the radius is 18 and the score is 20/18 ≈ 1.11, which is below 1.35 and picks.
    const double pixelRadius = std::max(std::abs(r->x - s->x), 18.0);
    const double score = glm::distance(location, *s) / pixelRadius;
    // The strict comparison keeps the earlier index on a tie.
    if (score < 1.35 && (!best || score < bestScore)) {
      best = static_cast<int64_t>(i);
      bestScore = score;
    }
  }
  return best;
}

float stationPickRadius(int64_t station) {
  return station == 4 ? 2.45f : 1.55f;
}

float nodePickRadius(int64_t node) {
  return node == 1 ? 0.82f : 0.5f;
}

std::optional<glm::vec3> planePoint(glm::dvec2 location, float height, const glm::mat4& viewProjection,
                                    Bounds bounds) {
  if (!(bounds.width > 0 && bounds.height > 0)) return std::nullopt;
  const glm::vec2 ndc{static_cast<float>(2.0 * location.x / bounds.width - 1.0),
                      static_cast<float>(2.0 * location.y / bounds.height - 1.0)};
  const glm::mat4 inverse = glm::inverse(viewProjection);
  const glm::vec4 nearClip = inverse * glm::vec4(ndc, 0.0f, 1.0f);
  // The point at depth 0.99 gives the ray's direction, and t is measured along near→far from the
  // near point.
  const glm::vec4 farClip = inverse * glm::vec4(ndc, 0.99f, 1.0f);
  const glm::vec3 nearPoint = glm::vec3(nearClip) / nearClip.w;
  const glm::vec3 d = glm::vec3(farClip) / farClip.w - nearPoint;
  if (!(std::abs(d.y) > 1e-5f)) return std::nullopt;
  const float t = (height - nearPoint.y) / d.y;
  // Negative t (behind the near point) and NaN are refused.
  if (!(t >= 0.0f)) return std::nullopt;
  return nearPoint + d * t;
}

glm::ivec2 drawableSize(Bounds bounds, double scale, bool laboratory) {
  if (!(bounds.width > 0 && bounds.height > 0)) return {1, 1};
  const double capWidth = laboratory ? 1760.0 : 2150.0;
  const double capHeight = laboratory ? 1240.0 : 1480.0;
  // For bounds of 1200×800 at scale 2 on the bench, the factor is min(2, 1.79, 1.85) ≈ 1.79, which
  // gives 2150×1433.
  const double factor = std::min({scale, capWidth / bounds.width, capHeight / bounds.height});
  // std::round rounds halves away from zero.
  return {std::max(static_cast<int>(std::round(bounds.width * factor)), 1),
          std::max(static_cast<int>(std::round(bounds.height * factor)), 1)};
}

glm::ivec2 exportSize(Bounds bounds) {
  constexpr int width = 2560;
  // The width is floored at 1 to avoid dividing by zero. For 1200×800 the height is 2560·800/1200
  // = 1706.67, which truncates to 1706.
  const double height = std::trunc(bounds.height * width / std::max(bounds.width, 1.0));
  // A NaN bound gives the smallest picture rather than an undefined conversion.
  const double clamped = std::isnan(height) ? 1.0 : std::clamp(height, 1.0, 3200.0);
  return {width, static_cast<int>(clamped)};
}

float screenTime(int64_t opticalTick) {
  // At 120 ticks per second, 1,200,000 ticks make 10,000 s. A negative tick gives a negative time,
  // because % keeps the sign.
  return static_cast<float>(opticalTick % 1'200'000) / 120.0f;
}

} // namespace vantorel::ViewGeometry
