/*
 * Builds the machine's unchanging geometry once and caches it. fixed() holds the stator, emitter
 * housing, relay base and arm bases. collectors() holds one prebuilt collector per receiver and
 * feeding node, indexed (receiver - 2) * 6 + feeder. mirrors() holds a return mirror per source
 * and destination, indexed from * 6 + to, and pairs that are never built stay empty batches. The
 * live code appends the slot matching the current feed, and the small helpers place boxes and rods
 * in a Frame's polar coordinates.
 */
#include "scene/Machinery.hpp"
#include "simulation/VantorelLayout.hpp"

#include <cmath>
#include <numbers>

namespace vantorel::Machinery {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float degrees = pi / 180.0f;
constexpr int64_t amberReceiver = 2, cyanReceiver = 3;

glm::vec3 node(int64_t k) {
  return VantorelLayout::nodePositions()[std::size_t(k)];
}

// Radial and tangential directions around a frame's forward axis.
glm::vec3 radial(const Frame& f, float a) {
  return std::cos(a) * f.side + std::sin(a) * f.up;
}
// tangential is radial turned a further 90° toward up, so the two are unit length and
// perpendicular to each other and to forward.
glm::vec3 tangential(const Frame& f, float a) {
  return -std::sin(a) * f.side + std::cos(a) * f.up;
}

// A box whose local x, y, z run along radial(a), tangential(a) and forward.
void radialBox(SceneBatch& batch, const Frame& f, glm::vec3 center, float a, glm::vec3 size,
               glm::vec3 color) {
  batch.add(Shape::box, center, size, polarRotation(f, a), color, 0.0f);
}

// A box spanning p to q lengthwise, oriented by the frame rule for p - q.
void spanBox(SceneBatch& batch, glm::vec3 p, glm::vec3 q, float width, float height, glm::vec3 color) {
  beam(batch, q, p, width, height, color, 0.0f);
}

void rod(SceneBatch& batch, glm::vec3 a, glm::vec3 b, float radius, glm::vec3 color) {
  batch.rod(a, b, radius, color, 0.0f);
}

// A stack of discs along an axis: each from lo to hi (offsets along `axis` from `base`).
struct Disc {
  float radius, lo, hi;
  glm::vec3 color;
};
// N is deduced from the array, so callers pass a plain braced list of Discs. Each entry becomes
// one rod with the entry's radius and colour.
template <std::size_t N>
void discs(SceneBatch& batch, glm::vec3 base, glm::vec3 axis, const Disc (&stack)[N]) {
  for (const Disc& d : stack) rod(batch, base + d.lo * axis, base + d.hi * axis, d.radius, d.color);
}

// A graduated circle of radial ticks around the frame's origin, every fourth one long.
void ticks(SceneBatch& batch, const Frame& f, int count, float step, float radius, glm::vec3 offset,
           glm::vec3 color) {
  // count times step sets the arc. 48 × 7.5° and 24 × 15° both close a full circle, giving 12 and
  // 6 long ticks.
  for (int k = 0; k < count; ++k) {
    const float a = float(k) * step;
    const float length = k % 4 == 0 ? 0.065f : 0.031f;
    radialBox(batch, f, f.origin + radius * radial(f, a) + offset, a, {length, 0.012f, 0.012f}, color);
  }
}

// The stator is centred 0.3 below the prism node and tilted to statorNormal. Its three rings step
// back along that normal, with a tick scale, eight clamps at 45°, and a pedestal 0.825 below the
// node. The rotor's yoke ends at this centre plus 0.975 along a direction perpendicular to
// statorNormal, which puts them in this ring's plane.
void buildStator(SceneBatch& batch) {
  const glm::vec3 o = node(1) + glm::vec3(0.0f, -0.3f, 0.0f);
  const Frame f(o, statorNormal());
  const glm::vec3 n = f.forward;
  ring(batch, o, n, 1.0f, 0.072f, pearl, 0.0f);
  ring(batch, o - 0.071f * n, n, 0.99f, 0.04f, gunmetal, 0.0f);
  ring(batch, o - 0.103f * n, n, 0.964f, 0.019f, brass, 0.0f);
  ticks(batch, f, 48, 7.5f * degrees, 1.005f, 0.071f * n, gunmetal);
  for (int k = 0; k < 8; ++k) {
    const float a = 0.17f + float(k) * 45.0f * degrees;
    const glm::vec3 r = radial(f, a);
    radialBox(batch, f, o + 0.999f * r - 0.005f * n, a, {0.17f, 0.18f, 0.16f}, gunmetal);
    radialBox(batch, f, o + 1.054f * r + 0.077f * n, a, {0.083f, 0.13f, 0.028f}, brass);
    rod(batch, o + 1.055f * r + 0.092f * n, o + 1.055f * r + 0.11f * n, 0.025f, silver);
  }
  const glm::vec3 b = node(1) + glm::vec3(0.0f, -0.825f, 0.0f);
  rod(batch, b - glm::vec3(0.0f, 0.06f, 0.0f), b + glm::vec3(0.0f, 0.082f, 0.0f), 0.28f, steel);
  ring(batch, b + glm::vec3(0.0f, 0.02f, 0.0f), y, 0.28f, 0.019f, brass, 0.0f);
  for (int k = 0; k < 4; ++k) {
    // The legs use the tilted frame's radial directions, so each runs from 0.24 out on the
    // pedestal to 0.91 out, just behind the ring.
    const glm::vec3 r = radial(f, 0.52f + float(k) * 90.0f * degrees);
    const glm::vec3 rim = o - 0.065f * n + 0.91f * r;
    spanBox(batch, b + 0.24f * r, rim, 0.1f, 0.067f, steel);
    rod(batch, b + glm::vec3(0.0f, 0.04f, 0.0f) + 0.24f * r, rim + glm::vec3(0.0f, 0.028f, 0.0f), 0.018f,
        silver);
  }
}

// All disc offsets are negative along forward, so the housing extends behind the direction the
// emitter faces. It adds nine copper ribs 40° apart and a support box down to 0.49 below the
// emitter node.
void buildEmitterHousing(SceneBatch& batch) {
  const Frame f = emitterFrame();
  const glm::vec3 o = f.origin, fw = f.forward;
  const Disc body[] = {
      {0.295f, -0.72f, -0.61f, gunmetal}, {0.322f, -0.6f, -0.46f, silver},  {0.264f, -0.45f, -0.17f, carbon},
      {0.325f, -0.17f, -0.095f, pearl},   {0.278f, -0.095f, -0.05f, brass}, {0.224f, -0.042f, 0.006f, carbon},
  };
  discs(batch, o, fw, body);
  for (int k = 0; k < 9; ++k) {
    const float a = float(k) * 40.0f * degrees;
    const glm::vec3 r = radial(f, a);
    rod(batch, o + 0.268f * r - 0.54f * fw, o + 0.268f * r - 0.15f * fw, 0.028f, copper);
    radialBox(batch, f, o + 0.282f * r - 0.53f * fw, a, {0.095f, 0.095f, 0.196f}, pearl);
  }
  // Five steel rings 0.051 apart, from 0.43 to 0.226 behind the face.
  for (int j = 0; j < 5; ++j)
    ring(batch, o + (-0.43f + 0.051f * float(j)) * fw, fw, 0.27f, 0.016f, steel, 0.0f);
  // Three silver struts reach from the outer body forward and inward, to 0.133 ahead of the
  // origin.
  for (int k = 0; k < 3; ++k) {
    const glm::vec3 r = radial(f, 0.33f + float(k) * 120.0f * degrees);
    rod(batch, o + 0.292f * r - 0.1f * fw, o + 0.177f * r + 0.133f * fw, 0.025f, silver);
  }
  ring(batch, o + 0.143f * fw, fw, 0.17f, 0.028f, brass, 0.0f);
  spanBox(batch, o - 0.32f * fw - glm::vec3(0.0f, 0.2f, 0.0f), node(0) - glm::vec3(0.0f, 0.49f, 0.0f), 0.23f,
          0.21f, steel);
}

// All offsets are negative along y, so the disc stack hangs below the relay node, under the
// selector the live code draws above it.
void buildRelayBase(SceneBatch& batch) {
  const glm::vec3 p = node(4);
  const Frame f(p, y);
  const Disc stack[] = {
      {0.27f, -0.37f, -0.28f, gunmetal},
      {0.46f, -0.29f, -0.22f, silver},
      {0.333f, -0.22f, -0.07f, carbon},
      {0.41f, -0.08f, -0.028f, gunmetal},
  };
  discs(batch, p, y, stack);
  for (int k = 0; k < 6; ++k) {
    const float a = float(k) * 60.0f * degrees;
    const glm::vec3 r = radial(f, a);
    rod(batch, p + 0.377f * r - 0.22f * y, p + 0.377f * r + 0.015f * y, 0.031f, brass);
    radialBox(batch, f, p + 0.321f * r - 0.141f * y, a, {0.102f, 0.156f, 0.139f}, pearl);
  }
  ring(batch, p - 0.021f * y, y, 0.4f, 0.022f, brass, 0.0f);
  ticks(batch, f, 24, 15.0f * degrees, 0.377f, -0.003f * y, silver);
}

// Each base stacks discs up to 0.335 above its point. The arm's shoulder in MachineryArms sits at
// 0.375, just above the top disc.
void buildArmBases(SceneBatch& batch) {
  for (const glm::vec3 b : armBases) {
    const Frame f(b, y);
    const Disc stack[] = {
        {0.268f, 0.0f, 0.072f, gunmetal},
        {0.221f, 0.073f, 0.165f, silver},
        {0.189f, 0.165f, 0.215f, brass},
        {0.139f, 0.215f, 0.335f, steel},
    };
    discs(batch, b, y, stack);
    for (int k = 0; k < 4; ++k) {
      const glm::vec3 r = radial(f, 0.32f + float(k) * 90.0f * degrees);
      rod(batch, b + 0.229f * r + 0.065f * y, b + 0.229f * r + 0.09f * y, 0.026f, brass);
    }
  }
}

// The amber receiver gets six wide brass petals and brass accents; any other receiver gets eight
// narrower pearl petals with silver accents. Petals flare from radius 0.165 at 0.19 behind the
// origin to 0.39 at 0.2 ahead, opening toward forward, which collectorFrame aims at the feeder.
void buildCollector(SceneBatch& batch, int64_t receiver, const Frame& f) {
  const bool amber = receiver == amberReceiver;
  const glm::vec3 accent = amber ? brass : silver;
  const glm::vec3 petalColor = amber ? brass : pearl;
  const int petals = amber ? 6 : 8;
  const float width = amber ? 0.142f : 0.104f;
  const glm::vec3 o = f.origin, fw = f.forward;

  const Disc body[] = {
      {0.245f, -0.4f, -0.335f, gunmetal},
      {0.273f, -0.33f, -0.24f, accent},
      {0.186f, -0.235f, -0.023f, carbon},
      {0.16f, -0.024f, 0.006f, gunmetal},
  };
  discs(batch, o, fw, body);
  ring(batch, o - 0.024f * fw, fw, 0.194f, 0.026f, accent, 0.0f);
  for (int k = 0; k < petals; ++k) {
    const float a = 0.13f + float(k) * 2.0f * pi / float(petals);
    const glm::vec3 r = radial(f, a);
    const glm::vec3 start = o + 0.165f * r - 0.19f * fw;
    const glm::vec3 end = o + 0.39f * r + 0.2f * fw;
    // Local x along the tangent, local z along the span: the petal leans out toward the incoming light.
    const glm::vec3 lx = tangential(f, a);
    // lz lies in the plane of r and forward, and tangential is perpendicular to both. So lx, ly
    // and lz are orthonormal and quat_cast yields a pure rotation. ly is the petal's face normal,
    // along which the dark strip is raised 0.028.
    const glm::vec3 lz = glm::normalize(end - start);
    const glm::vec3 ly = glm::cross(lz, lx);
    const glm::quat turn = glm::quat_cast(glm::mat3(lx, ly, lz));
    const glm::vec3 center = (start + end) / 2.0f;
    batch.add(Shape::box, center, {width, 0.048f, glm::length(end - start)}, turn, petalColor, 0.0f);
    batch.add(Shape::box, center + 0.028f * ly, {0.44f * width, 0.012f, 0.3f}, turn, gunmetal, 0.0f);
    rod(batch, o + 0.259f * r - 0.28f * fw, o + 0.377f * r + 0.161f * fw, 0.018f, steel);
  }
  ring(batch, o + 0.21f * fw, fw, 0.39f, 0.017f, accent, 0.0f);
  // A support box from under the body down to 0.49 below the receiver node.
  spanBox(batch, o - 0.185f * fw - glm::vec3(0.0f, 0.11f, 0.0f),
          node(receiver) - glm::vec3(0.0f, 0.49f, 0.0f), 0.2f, 0.17f, steel);
  for (const float h : {-0.19f, -0.143f, -0.096f}) ring(batch, o + h * fw, fw, 0.215f, 0.013f, steel, 0.0f);
}

} // namespace

// Draws a return mirror around any given frame: a disc stack along forward ending in the mirror
// face, three clamps 120° apart, and a yoke. The yoke's two arms run from the rim at ±0.37 along
// side to a cross bar.
void returnMirror(SceneBatch& batch, const Frame& f) {
  const glm::vec3 o = f.origin, fw = f.forward, s = f.side;
  const Disc body[] = {
      {0.367f, -0.15f, -0.09f, brass},
      {0.36f, -0.09f, 0.024f, gunmetal},
      {0.333f, 0.025f, 0.06f, silver},
      {0.317f, 0.061f, 0.096f, {0.33f, 0.54f, 0.67f}}, // the mirror face
  };
  discs(batch, o, fw, body);
  ring(batch, o + 0.011f * fw, fw, 0.368f, 0.024f, pearl, 0.0f);
  for (int k = 0; k < 3; ++k) {
    const float a = 0.4f + float(k) * 120.0f * degrees;
    const glm::vec3 r = radial(f, a);
    radialBox(batch, f, o + 0.354f * r - 0.006f * fw, a, {0.109f, 0.083f, 0.235f}, silver);
    rod(batch, o + 0.375f * r - 0.169f * fw, o + 0.375f * r - 0.12f * fw, 0.045f, brass);
  }
  // The yoke meets the cross bar at one scene point below the mirror, however the mirror is turned.
  const glm::vec3 c = node(5) - glm::vec3(0.0f, 0.46f, 0.0f);
  for (const float sigma : {-1.0f, 1.0f}) {
    const glm::vec3 t = o + 0.37f * sigma * s;
    // The arm ends sit at c ± 0.18 along the mirror's side, so the bar stays centred on c while
    // its direction turns with the mirror.
    spanBox(batch, t, c + 0.18f * sigma * s, 0.071f, 0.093f, pearl);
    rod(batch, t - 0.034f * s, t + 0.034f * s, 0.084f, gunmetal);
  }
  rod(batch, c - 0.206f * s, c + 0.206f * s, 0.06f, brass);
}

SceneBatch buildFixed() {
  SceneBatch batch;
  buildStator(batch);
  buildEmitterHousing(batch);
  buildRelayBase(batch);
  buildArmBases(batch);
  return batch;
}

std::vector<SceneBatch> buildCollectors() {
  // Example: i = 7 is the cyan receiver fed by node 1. Slots 2, 3, 8 and 9 are skipped and stay
  // empty batches.
  std::vector<SceneBatch> slots(12);
  for (int64_t i = 0; i < 12; ++i) {
    const int64_t receiver = i < 6 ? amberReceiver : cyanReceiver;
    const int64_t feeder = i % 6;
    // Receivers never feed each other, nor themselves.
    if (feeder == amberReceiver || feeder == cyanReceiver) continue;
    buildCollector(slots[std::size_t(i)], receiver, collectorFrame(receiver, feeder));
  }
  return slots;
}

std::vector<SceneBatch> buildMirrors() {
  std::vector<SceneBatch> slots(36);
  for (int64_t i = 0; i < 36; ++i) {
    // Only sources 1 and 4 with destinations 1 to 4 are built, 8 of the 36 slots. buildMirror's
    // default relay-to-prism path is slot 25.
    const int64_t from = i / 6, to = i % 6;
    if ((from == 1 || from == 4) && to >= 1 && to <= 4)
      returnMirror(slots[std::size_t(i)], mirrorFrame(from, to));
  }
  return slots;
}

// A function-local static is built on the first call, and only once even if first calls run
// concurrently. The returned reference stays valid for the rest of the program.
const SceneBatch& fixed() {
  static const SceneBatch built = buildFixed();
  return built;
}

const std::vector<SceneBatch>& collectors() {
  static const std::vector<SceneBatch> built = buildCollectors();
  return built;
}

const std::vector<SceneBatch>& mirrors() {
  static const std::vector<SceneBatch> built = buildMirrors();
  return built;
}

} // namespace vantorel::Machinery
