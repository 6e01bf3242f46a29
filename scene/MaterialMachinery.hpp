#pragma once

#include "scene/SceneBatch.hpp"
#include "simulation/MaterialLab.hpp"

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <optional>
#include <span>

// The machines of laboratory stations 1 to 5: hydraulic bank, pneumatic relay, servo differential,
// forming press and laser encoder. Everything is in a station's own coordinates: the station's position
// is the origin, y is up and the frame is never turned, so a body or a live batch is placed with scale 1
// at the station's position.
namespace vantorel::MaterialMachinery {

inline constexpr glm::vec3 x{1.0f, 0.0f, 0.0f};
inline constexpr glm::vec3 y{0.0f, 1.0f, 0.0f};
inline constexpr glm::vec3 z{0.0f, 0.0f, 1.0f};

// The machines' own palette.
inline constexpr glm::vec3 white{0.84f, 0.86f, 0.84f};
inline constexpr glm::vec3 dove{0.68f, 0.74f, 0.73f};
inline constexpr glm::vec3 navy{0.14f, 0.21f, 0.26f};
inline constexpr glm::vec3 iron{0.22f, 0.29f, 0.32f};
inline constexpr glm::vec3 carbon{0.069f, 0.099f, 0.11f};
inline constexpr glm::vec3 steel{0.52f, 0.61f, 0.62f};
inline constexpr glm::vec3 chrome{0.73f, 0.8f, 0.81f};
inline constexpr glm::vec3 brass{0.79f, 0.6f, 0.35f};
inline constexpr glm::vec3 orange{0.95f, 0.37f, 0.12f};
inline constexpr glm::vec3 copper{0.64f, 0.37f, 0.22f};
inline constexpr glm::vec3 teal{0.14f, 0.6f, 0.63f};
inline constexpr glm::vec3 red{0.96f, 0.28f, 0.16f};
inline constexpr glm::vec3 optical{0.17f, 0.38f, 0.53f};

// An oriented frame made from an origin and one direction: `normal` is the direction made unit,
// `right` and `up` complete it, and `rotation` turns +x, +y, +z onto right, up, normal.
struct Axis {
  glm::vec3 origin{0.0f};
  glm::vec3 right{1.0f, 0.0f, 0.0f};
  glm::vec3 up{0.0f, 1.0f, 0.0f};
  glm::vec3 normal{0.0f, 0.0f, 1.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};

  // The direction may have any non-zero length. Within about 21.6° of vertical it is referred to z
  // instead of y, so that right never vanishes.
  Axis(glm::vec3 origin, glm::vec3 direction);
};

// Fixed frames and positions shared by the bodies and the live parts, built once on first use.
const Axis& oilMeter();   // hydraulic bank gauge
const Axis& airMeter();   // pneumatic relay gauge
const Axis& diff();       // servo differential gear train
const Axis& pressGauge(); // forming press gauge
const Axis& airAxis();    // pneumatic relay cylinder line
inline constexpr std::array<float, 2> oilFeetX{-1.33f, 1.33f};
inline constexpr std::array<float, 2> postsX{-1.64f, 1.64f}; // forming press columns
inline constexpr std::array<float, 2> postsZ{-1.1f, 1.1f};
inline constexpr glm::vec3 robotBase{-1.26f, -1.17f, 0.45f}; // the laser encoder arm's turntable
// The differential's gear wheels, each in its own frame (axle along +z).
const SceneBatch& sun();    // 30 teeth
const SceneBatch& planet(); // 21 teeth

// Makers: each appends a small assembly to the caller's batch, every part with glow 0.
// A bolt head with its dark socket standing on `base` along the unit `axis`; nothing when radius ≤ 0.
void bolt(SceneBatch& batch, glm::vec3 base, glm::vec3 axis, float radius, bool iron);
// A machine foot whose underside is centred at `point`: always 10 parts.
void foot(SceneBatch& batch, glm::vec3 point, float width, float depth);
// A pipe along a polyline, with ball joints and brass ferrules at both ends; nothing below two points.
void tube(SceneBatch& batch, std::span<const glm::vec3> points, float radius, glm::vec3 color, bool ferrules);
// A round gauge facing the frame's normal: bezel, face, rim and 13 ticks.
void gaugeBody(SceneBatch& batch, const Axis& dial, float radius, glm::vec3 accent);
// The gauge's pointer at `value` (0…1 over the scale; below 0 or not a number reads as 0) and its hub.
void needle(SceneBatch& batch, const Axis& dial, float radius, float value);
// A chrome guide rod with a carbon collar near each end.
void rail(SceneBatch& batch, glm::vec3 first, glm::vec3 second, float radius);
// A gear wheel in its own frame; teeth and features (spokes) must both be at least 1.
SceneBatch wheel(int64_t teeth, int64_t features, glm::vec3 color, glm::vec3 marker);

// Patterns shared by the bodies and the live parts.
void box(SceneBatch& batch, glm::vec3 center, glm::vec3 size, glm::vec3 color);
void sphere(SceneBatch& batch, glm::vec3 center, glm::vec3 scales, glm::vec3 color);
// A box from a to b (its z along the beam) of section (width, height) turned by the frame of b − a;
// nothing when the squared length is at most 1e-6.
void beam(SceneBatch& batch, glm::vec3 a, glm::vec3 b, float width, float height, glm::vec3 color);
// A disc from a to b with `count` iron bolts standing on its face at b.
void flange(SceneBatch& batch, glm::vec3 a, glm::vec3 b, float radius, int64_t count, glm::vec3 color);
// A carbon panel in the x–y plane with `count` steel louvres in front of it.
void louvredPanel(SceneBatch& batch, glm::vec3 center, float width, float height, int64_t count);
// Four feet at (x1, z1), (x1, z2), (x2, z1), (x2, z2).
void feet(SceneBatch& batch, float width, float depth, float height, std::array<float, 2> xs,
          std::array<float, 2> zs);
// The turn by `angle` radians about local +z.
glm::quat turnZ(float angle);

// The fixed station bodies, each appended in its build order.
void hydraulicBody(SceneBatch& batch);    // station 1
void pneumaticBody(SceneBatch& batch);    // station 2
void differentialBody(SceneBatch& batch); // station 3
void pressBody(SceneBatch& batch);        // station 4
void encoderBody(SceneBatch& batch);      // station 5

// The prebuilt bodies by station index: entry 0 (the intake) is empty, 1…5 are the machines.
// Built once on first use and never changed.
const std::array<SceneBatch, 6>& stationary();

// Live parts, rebuilt every frame from the stroke m, the channel c (both 0…1) and the shaft angle sh
// (revolutions).
void hydraulicLive(SceneBatch& batch, float m, float c, float sh);
void pneumaticLive(SceneBatch& batch, float m, float c);
void differentialLive(SceneBatch& batch, float m, float sh);
// The press ram and dies: t is the tool's activity, h the workpiece's tool surface.
void pressLive(SceneBatch& batch, float t, float c, float h);
// The laser arm aiming at a workpiece centred at `center` whose top is `surface` above it; load 0…1.
void encoderLive(SceneBatch& batch, float m, float c, float load, float surface, glm::vec3 center);
// One arm link from a to b bending about the unit joint axis c (perpendicular to the link).
void shellLink(SceneBatch& batch, glm::vec3 a, glm::vec3 b, glm::vec3 c, float radius, glm::vec3 color);
// A joint housing at p turning about the unit `axis`.
void bearing(SceneBatch& batch, glm::vec3 p, glm::vec3 axis, float size, glm::vec3 color);

// The arrived workpiece bound for `station` that stands nearest its position, within 0.2; of several
// at the same distance the later one in `pieces`.
std::optional<MaterialPiece> workpiece(const MaterialLab& lab, int64_t station);

// One frame of the five machines: for stations 1…5 in order, the body and then the live parts, both at
// the station's position.
void build(SceneBatch& batch, const MaterialLab& lab);

} // namespace vantorel::MaterialMachinery
