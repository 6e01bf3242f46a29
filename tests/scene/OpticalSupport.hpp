#pragma once

#include "scene/SceneBatch.hpp"
#include "simulation/VantorelSimulation.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel::testing {

// Single precision over scene distances of a few units.
inline constexpr float near = 2e-5f;

inline glm::vec3 rotated(const Part& p, glm::vec3 v) {
  return unpackQuaternion(p.quaternion) * v;
}
inline glm::vec3 center(const Part& p) {
  return glm::vec3(p.centerKind);
}
// The direction a cylinder part runs along.
inline glm::vec3 axisOf(const Part& p) {
  return unpackQuaternion(p.quaternion) * glm::vec3(0, 1, 0);
}

// The end points of a cylinder part made between two points.
inline glm::vec3 rodStart(const Part& p) {
  return center(p) - rotated(p, {0, 1, 0}) * (p.scales.y / 2.0f);
}
inline glm::vec3 rodEnd(const Part& p) {
  return center(p) + rotated(p, {0, 1, 0}) * (p.scales.y / 2.0f);
}

inline void expectNear(glm::vec3 actual, glm::vec3 expected, float tolerance = near) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline bool allFinite(const SceneBatch& batch) {
  for (const auto& bucket : batch.buckets) {
    for (const Part& p : bucket) {
      for (const glm::vec4& v : {p.centerKind, p.scales, p.quaternion, p.color}) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.w))
          return false;
      }
    }
  }
  return true;
}

// FNV-1a over every part's raw bytes, bucket by bucket: what the renderer uploads.
inline uint64_t hashBytes(const SceneBatch& batch) {
  uint64_t h = 1469598103934665603ull;
  for (const auto& bucket : batch.buckets) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(bucket.data());
    for (std::size_t i = 0; i < bucket.size() * sizeof(Part); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull; // bucket boundary
  }
  return h;
}

// The parts of one bucket that pass a test, in order.
inline std::vector<Part> select(const SceneBatch& batch, Shape shape,
                                const std::function<bool(const Part&)>& test) {
  std::vector<Part> out;
  for (const Part& p : batch.buckets[static_cast<size_t>(shape)]) {
    if (test(p)) out.push_back(p);
  }
  return out;
}

inline bool contains(const SceneBatch& batch, const Part& part) {
  const auto& bucket = batch.buckets[std::size_t(part.centerKind.w)];
  for (const Part& p : bucket) {
    if (std::memcmp(&p, &part, sizeof(Part)) == 0) return true;
  }
  return false;
}

// A packet on the edge from -> to at age / duration, placed on its track.
VantorelPacket packetOn(int64_t from, int64_t to, int64_t age, int64_t duration, bool amber = true,
                        int64_t energy = 8);

// A model stepped `ticks` ticks in a circuit mode with a pulse train at the start.
VantorelSimulation runModel(int64_t topology, int64_t ticks, bool servo = false);

} // namespace vantorel::testing
