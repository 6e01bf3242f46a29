#pragma once

#include "scene/SceneBatch.hpp"

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

namespace vantorel {

struct VantorelSimulation;

// The optical bench's machines: prebuilt rigs (fixed parts, receiver collectors, return mirror) in the
// bench's scene coordinates, and the live parts that follow the model every frame.
namespace Machinery {

inline constexpr glm::vec3 y{0.0f, 1.0f, 0.0f};
inline constexpr glm::vec3 z{0.0f, 0.0f, 1.0f};

inline constexpr glm::vec3 pearl{0.81f, 0.84f, 0.83f};
inline constexpr glm::vec3 silver{0.64f, 0.71f, 0.74f};
inline constexpr glm::vec3 steel{0.32f, 0.41f, 0.47f};
inline constexpr glm::vec3 gunmetal{0.17f, 0.225f, 0.26f};
inline constexpr glm::vec3 carbon{0.058f, 0.093f, 0.12f};
inline constexpr glm::vec3 brass{0.81f, 0.60f, 0.31f};
inline constexpr glm::vec3 copper{0.60f, 0.33f, 0.19f};
inline constexpr glm::vec3 aqua{0.18f, 0.86f, 1.0f};
inline constexpr glm::vec3 amber{1.0f, 0.52f, 0.10f};
inline constexpr glm::vec3 iris{0.46f, 0.70f, 0.98f};

// Foot points of the two service arms.
inline constexpr std::array<glm::vec3, 2> armBases{glm::vec3(-1.26f, -1.765f, 1.27f),
                                                   glm::vec3(-0.73f, -1.765f, -1.53f)};

// The axis of the prism's stator ring, normalize(-0.14, 0.92, 0.35).
glm::vec3 statorNormal();

// An oriented frame: local x, y, z map to side, up, forward.
struct Frame {
  glm::vec3 origin{0.0f};
  glm::vec3 side{1.0f, 0.0f, 0.0f};
  glm::vec3 up{0.0f, 1.0f, 0.0f};
  glm::vec3 forward{0.0f, 0.0f, 1.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f}; // columns side, up, forward

  Frame() = default;
  // Faces `direction` (any non-zero length); the up axis leans toward +y, or +z for a direction within
  // about 16 degrees of vertical.
  Frame(glm::vec3 origin, glm::vec3 direction);

  bool operator==(const Frame&) const = default;
};

// At the emitter, facing along the first track toward the prism.
Frame emitterFrame();
// At receiver `station`, facing back along the track from `source`. Undefined for source = station.
Frame collectorFrame(int64_t station, int64_t source);
// At the mirror, facing along the bisector that reflects the track from `from` into the track to `to`.
// Undefined when either is the mirror itself.
Frame mirrorFrame(int64_t from, int64_t to);

// Placing rules shared by the rigs and the live machines. A beam is a box whose local z runs from a to
// b; a ring is a torus about `axis`; polar placement puts local x radially outward at angle theta in the
// frame's side-up plane and local z along its forward.
void beam(SceneBatch& batch, glm::vec3 a, glm::vec3 b, float width, float height, glm::vec3 color,
          float glow);
void ring(SceneBatch& batch, glm::vec3 center, glm::vec3 axis, float radius, float tube, glm::vec3 color,
          float glow);
glm::vec3 polarPoint(const Frame& frame, float r, float theta, float h);
glm::quat polarRotation(const Frame& frame, float theta);

// Every machine part that never moves (176 parts). Built on first use.
const SceneBatch& fixed();
// Slot (receiver - 2) * 6 + feeder: receiver 2 or 3's collector facing feeder 0, 1, 4 or 5; the slots of
// feeders 2 and 3 are empty. Built on first use.
const std::vector<SceneBatch>& collectors();
// Slot from * 6 + to: the return mirror for light from node `from` sent on to `to`; built for from 1
// or 4 and to 1...4, empty otherwise. Built on first use.
const std::vector<SceneBatch>& mirrors();
// The builders behind fixed(), collectors() and mirrors(); each call builds afresh (benchmarks time
// them).
SceneBatch buildFixed();
std::vector<SceneBatch> buildCollectors();
std::vector<SceneBatch> buildMirrors();
// The return mirror's rig laid out in `frame`, appended to a batch being built.
void returnMirror(SceneBatch& batch, const Frame& frame);

// The flash of node k's last event: 1 on its tick, falling to 0 over 32 ticks.
float eventGlow(const VantorelSimulation& simulation, int64_t node);
// The effective cutoff setting 0...1: tuning plus the servo's trim, clamped.
float cutoffSetting(const VantorelSimulation& simulation);
// The node that currently feeds `node`: in Patch mode the source of the packet nearest to arriving
// there, else what the patch sends there.
int64_t feed(int64_t node, const VantorelSimulation& simulation);

// The prism's gimbal, rings, core, output heads and counter turret (74 parts).
void coreRotor(SceneBatch& batch, const VantorelSimulation& simulation);
// Service arm 0 (cutoff, gripper, 64 parts) or 1 (feedback, probe, 62 parts).
void arm(SceneBatch& batch, int64_t index, const VantorelSimulation& simulation);

// This frame's machines: the fixed rig, rotor, emitter outlet, collectors, relay selector, mirror and
// arms. Reads the model only.
void build(SceneBatch& batch, const VantorelSimulation& simulation);

} // namespace Machinery

} // namespace vantorel
