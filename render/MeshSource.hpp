#pragma once

#include "scene/SceneBatch.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace vantorel {

// One mesh vertex as the vertex stages read it: each three-float vector padded to 16 bytes.
struct MeshVertex {
  glm::vec3 position{0.0f};
  float positionPad = 0.0f;
  glm::vec3 normal{0.0f};
  float normalPad = 0.0f;

  bool operator==(const MeshVertex&) const = default;
};
static_assert(sizeof(MeshVertex) == 32, "mesh vertices have a 32-byte stride");
static_assert(offsetof(MeshVertex, position) == 0 && offsetof(MeshVertex, normal) == 16,
              "the vertex stages read position and normal at these offsets");

// A mesh's run of the shared index list: indices [lower, upper).
struct IndexRange {
  int64_t lower = 0;
  int64_t upper = 0;

  int64_t length() const { return upper - lower; }
  bool operator==(const IndexRange&) const = default;
};

// The mesh count: each shape at a fine level (mesh = shape) and a coarse one (mesh = shape + 6).
inline constexpr std::size_t meshCount = 2 * shapeCount;

// Builds the procedural unit meshes into one vertex list and one 16-bit index list. Indices count
// over the whole vertex list, so every mesh draws from one buffer without a base vertex.
struct MeshSource {
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;

  // A flat convex polygon of at least three points, all with `normal`, triangulated as a fan.
  void face(const std::vector<glm::vec3>& points, glm::vec3 normal);
  // One shape at one level of detail.
  void add(Shape shape, bool coarse);

  // Every shape, fine levels first, then coarse; returns each mesh's index range by mesh number.
  std::array<IndexRange, meshCount> addAll();

private:
  uint16_t vertex(glm::vec3 position, glm::vec3 normal);
  // (rings + 1) × (steps + 1) vertices from `start`, laid out ring after ring.
  void grid(int64_t start, int64_t rings, int64_t steps);
  void sphere(bool coarse);
  void box(bool coarse);
  void cylinder(bool coarse);
  void tube(bool coarse, bool rising);
  void hexBody();
};

} // namespace vantorel
