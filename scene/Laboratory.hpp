#pragma once

#include "scene/SceneBatch.hpp"

#include <glm/glm.hpp>

namespace vantorel::Laboratory {

inline constexpr glm::vec3 epoxy{0.91f, 0.923f, 0.921f};
inline constexpr glm::vec3 porcelain{0.953f, 0.957f, 0.944f};
inline constexpr glm::vec3 frost{0.825f, 0.858f, 0.855f};
inline constexpr glm::vec3 aluminum{0.665f, 0.704f, 0.702f};
inline constexpr glm::vec3 reveal{0.444f, 0.501f, 0.511f};
inline constexpr glm::vec3 ink{0.243f, 0.304f, 0.313f};
inline constexpr glm::vec3 glass{0.707f, 0.782f, 0.784f};
inline constexpr glm::vec3 traffic{0.81f, 0.555f, 0.206f};

// One wall of the hall. A point (u, y, w) in its frame is origin + u·tangent + (0, y, 0) + w·inward.
struct Elevation {
  glm::vec3 origin{0.0f}; // the wall line's midpoint on the floor
  glm::vec3 tangent{1.0f, 0.0f, 0.0f};
  glm::vec3 inward{0.0f, 0.0f, 1.0f}; // into the hall
  float length = 0;                   // along the tangent; a bay is 8 long

  int64_t bays() const { return static_cast<int64_t>(length / 8.0f); }
  // The centre u of bay k (0-based) and the u of column j.
  float bayCenter(int64_t k) const { return -length / 2.0f + 8.0f * static_cast<float>(k) + 4.0f; }
  float column(int64_t j) const { return -length / 2.0f + 8.0f * static_cast<float>(j); }
  glm::vec3 point(float u, float y, float w) const {
    return origin + u * tangent + glm::vec3(0, y, 0) + w * inward;
  }
  // A size along (u, y, w) as box scales along the scene axes; every wall is axis-aligned.
  glm::vec3 size(float u, float y, float w) const {
    return glm::abs(tangent) * u + glm::vec3(0, y, 0) + glm::abs(inward) * w;
  }
};

inline constexpr Elevation north{{0.0f, 0.0f, -24.6f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 64.0f};
inline constexpr Elevation west{{-32.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, 48.0f};
inline constexpr Elevation south{{0.0f, 0.0f, 24.6f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 64.0f};
inline constexpr Elevation east{{32.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}, 48.0f};

// The hall the stations stand in: floor, walls, roof, galleries, stairs, airlocks, service bays and
// doors, built once on first use and merged unchanged into every laboratory frame. Only the room's shell
// (floor, wall bands and bays, roof slab and skylights) carries the envelope mark.
const SceneBatch& building();

} // namespace vantorel::Laboratory
