#pragma once

#include "scene/SceneBatch.hpp"
#include "simulation/MaterialLab.hpp"

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

// The overhead gantry that carries finished workpieces from the assembly spindle (station 7) back to
// the intake (station 0): a lattice bridge on two trestles with one rail per material, and a carriage
// head for every piece on the way back.
namespace vantorel::ReturnGantry {

inline constexpr glm::vec3 x{1, 0, 0};
inline constexpr glm::vec3 y{0, 1, 0};
inline constexpr glm::vec3 z{0, 0, 1};

inline constexpr glm::vec3 white{0.82f, 0.85f, 0.84f};
inline constexpr glm::vec3 silver{0.62f, 0.7f, 0.71f};
inline constexpr glm::vec3 navy{0.14f, 0.21f, 0.25f};
inline constexpr glm::vec3 iron{0.29f, 0.36f, 0.38f};
inline constexpr glm::vec3 carbon{0.08f, 0.11f, 0.12f};
inline constexpr glm::vec3 brass{0.78f, 0.57f, 0.29f};
inline constexpr glm::vec3 orange{0.97f, 0.43f, 0.09f};
inline constexpr glm::vec3 cyan{0.19f, 0.73f, 0.77f};
// One colour per raw material, in material order.
inline constexpr std::array<glm::vec3, 3> kinds{
    {{0.9f, 0.53f, 0.23f}, {0.65f, 0.36f, 0.23f}, {0.6f, 0.78f, 0.79f}}};

// The gantry's own frame: local x along the line from station 0 to station 7, y up, z across.
struct Frame {
  glm::vec3 origin{0.0f}; // floor point under station 0
  glm::vec3 along{1, 0, 0};
  glm::vec3 across{0, 0, 1};
  glm::quat rotation{1, 0, 0, 0};
  float span = 0;    // horizontal distance from station 0 to station 7
  float offset = 0;  // across-coordinate of the overhead run
  float inward = -1; // from the overhead run back toward the stations' line
  float lane = 0;    // across-coordinate of the middle rail
  float top = 0;     // height from which the bridge's levels are measured
  float drop = 0;    // height a head's mast must bridge
};

// The last bridge built and the track it was built for. Main thread only: the frame builder mutates
// it without a lock.
struct BridgeCache {
  std::vector<glm::vec3> points;
  SceneBatch previous;
};
BridgeCache& bridge();
// Forgets the cached bridge, so a test starts as the first frame does.
void resetBridge();

Frame frame(const MaterialLab::ReturnTrack& track);

// The bridge, rebuilt only when the return track changes, then the heads of this frame.
void build(SceneBatch& batch, const MaterialLab& lab);

// The whole bridge (trestles, trusses, cross beams, rails) in local coordinates.
SceneBatch structuralFrame(const Frame& frame);
void trestle(SceneBatch& batch, const Frame& frame, float at, float outward);
void foot(SceneBatch& batch, glm::vec3 point);
void head(SceneBatch& batch, const Frame& frame, int64_t kind, float station, glm::vec3 tool, bool carrying,
          float air, float oil, bool compact);
void collar(SceneBatch& batch, glm::vec3 center, glm::vec3 axis, float radius, float length, glm::vec3 color);

} // namespace vantorel::ReturnGantry
