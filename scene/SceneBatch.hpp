#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace vantorel {

// The six unit shapes; the index is both a part's bucket and the w of its centre.
enum class Shape : int64_t { sphere = 0, box = 1, cylinder = 2, torus = 3, hexBody = 4, helix = 5 };
inline constexpr std::size_t shapeCount = 6;

// One instance of a unit shape. The renderer copies parts byte for byte into its instance buffer and
// the shaders read this exact layout.
struct Part {
  glm::vec4 centerKind{0.0f}; // centre (scene units), w = shape index
  glm::vec4 scales{0.0f};     // size along local x, y, z; w = envelope mark (2 room envelope, +1 rotor core)
  glm::vec4 quaternion{0.0f, 0.0f, 0.0f, 1.0f}; // (x, y, z, real)
  glm::vec4 color{0.0f};                        // rgb 0…1, w = glow

  bool operator==(const Part&) const = default;
};
static_assert(sizeof(Part) == 64, "the renderer copies parts as 64-byte records");
static_assert(std::is_standard_layout_v<Part>, "the renderer reads parts as raw bytes");
static_assert(std::is_trivially_copyable_v<Part>, "the renderer copies parts as raw bytes");
static_assert(offsetof(Part, centerKind) == 0 && offsetof(Part, scales) == 16 &&
                  offsetof(Part, quaternion) == 32 && offsetof(Part, color) == 48,
              "field offsets are part of the shader contract");

// A quaternion as a part stores it: (x, y, z, real). glm's constructor takes the real part first.
inline glm::vec4 packQuaternion(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat unpackQuaternion(const glm::vec4& v) { return glm::quat(v.w, v.x, v.y, v.z); }

// The shortest rotation that turns unit vector `from` onto unit vector `to`; for opposite vectors a
// half-turn about an axis perpendicular to `from`.
glm::quat shortestArc(glm::vec3 from, glm::vec3 to);

// One frame's geometry, or a piece of prebuilt scenery merged into frames. Parts are only appended.
struct SceneBatch {
  bool isLaboratory = false;
  bool isRoomEnvelope = false; // while set, parts added by add() and rod() carry the envelope mark 2
  std::array<std::vector<Part>, shapeCount> buckets;

  // Appends one part to the bucket of its shape. `extraMark` adds to the envelope mark; only the prism
  // rotor's core body passes 1.
  void add(Shape shape, glm::vec3 center, glm::vec3 scale, glm::quat rotation, glm::vec3 color, float glow,
           float extraMark = 0.0f);
  // A cylinder from a to b; nothing when the length is at most 1e-6 or the radius is not positive.
  void rod(glm::vec3 a, glm::vec3 b, float radius, glm::vec3 color, float glow);

  // Appends every part of other, unchanged.
  void append(const SceneBatch& other);
  // Appends other's parts scaled about its origin and moved by offset; nothing unless scale is finite
  // and positive.
  void append(const SceneBatch& other, glm::vec3 offset, float scale);
  // Appends other's parts scaled, turned by rotation (normalised; zero counts as none) and moved.
  void append(const SceneBatch& other, glm::vec3 offset, glm::quat rotation, float scale);

  int64_t instanceCount() const;

  bool operator==(const SceneBatch&) const = default;
};

} // namespace vantorel
