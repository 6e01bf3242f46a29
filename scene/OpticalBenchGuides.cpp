#include "scene/OpticalBench.hpp"

#include <cmath>

namespace vantorel::OpticalBench {

namespace {

constexpr int fibreRods = 22;
constexpr float fibreRadius = 0.013f;
constexpr float fibreGlow = 0.17f;
constexpr float collarFractions[] = {0.24f, 0.72f};

glm::vec3 guideColor(int64_t to) {
  if (to == 2) return {0.66f, 0.41f, 0.18f}; // into the amber receiver
  if (to == 3) return {0.2f, 0.5f, 0.56f};   // into the cyan receiver
  return {0.35f, 0.47f, 0.43f};
}

// The point at fraction t of the edge's track, or the from node when the pair has none.
glm::vec3 trackPoint(int64_t from, int64_t to, float t) {
  const int64_t e = VantorelLayout::indexTable()[from * stationCount + to];
  if (e < 0) return VantorelLayout::nodePositions()[from];
  return VantorelLayout::tracks()[e].position(t);
}

SceneBatch buildGuide(int64_t from, int64_t to) {
  SceneBatch batch;
  if (from == to || to == 0) return batch; // no guide leads into the emitter
  const glm::vec3 color = guideColor(to);
  // The tracks are resampled to equal arc length, so the rods are of equal length and the last one
  // ends on the destination node.
  glm::vec3 previous = VantorelLayout::point(from, to, 0.0f);
  for (int j = 1; j <= fibreRods; ++j) {
    const glm::vec3 next = trackPoint(from, to, float(j) / float(fibreRods));
    batch.rod(previous, next, fibreRadius, color, fibreGlow);
    previous = next;
  }
  for (const float t : collarFractions) {
    const glm::vec3 a = VantorelLayout::point(from, to, t - 0.008f);
    const glm::vec3 b = VantorelLayout::point(from, to, t + 0.008f);
    batch.rod(a, b, 0.039f, titanium, 0.0f);
    const glm::vec3 d = b - a;
    const float length = glm::length(d);
    if (length > 1e-6f) {
      batch.add(Shape::torus, (a + b) / 2.0f, {0.041f, 0.007f, 1.0f}, shortestArc(up, d / length), brass,
                0.0f);
    }
  }
  return batch;
}

} // namespace

std::vector<SceneBatch> buildGuides() {
  std::vector<SceneBatch> result;
  result.reserve(std::size_t(stationCount * stationCount));
  for (int64_t i = 0; i < stationCount * stationCount; ++i) {
    result.push_back(buildGuide(i / stationCount, i % stationCount));
  }
  return result;
}

const std::vector<SceneBatch>& guides() {
  static const std::vector<SceneBatch> built = buildGuides();
  return built;
}

} // namespace vantorel::OpticalBench
