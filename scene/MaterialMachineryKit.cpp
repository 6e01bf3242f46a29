/*
 * Builds the reusable pieces of the machine scenes: a frame type that turns a direction into a
 * rotation, cached dial and gear frames, and helpers that push boxes, rods, spheres and tori into
 * a SceneBatch. Higher helpers are made from lower ones. flange and foot place bolts, and tube
 * lays rods, joint balls and end ferrules along a polyline. gaugeBody and needle share one angle
 * mapping, so a needle lines up with the ticks. The drawing helpers only append to the batch
 * passed in, while the axes and the two wheel batches are function-local statics built on first
 * call and returned by reference.
 */
#include "scene/MaterialMachinery.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel::MaterialMachinery {

namespace {

constexpr glm::quat identity{1.0f, 0.0f, 0.0f, 0.0f};

// The angle of gauge value v on the dial: clockwise through 257.4° from 217.8° (lower left).
float dialAngle(float v) {
  // Linear in v: 0 gives 1.21π, 1 gives −0.22π and 0.5 gives 0.495π. Values outside 0…1 are not
  // clamped here, so the caller clamps first.
  return (v * -1.43f + 1.21f) * 3.1415925f;
}

} // namespace

// Normalizes direction, then builds a right-handed frame whose third column is that direction, so
// rotation maps local z onto normal; beam and the head boxes rely on this to align a box's length.
Axis::Axis(glm::vec3 origin_, glm::vec3 direction) : origin(origin_) {
  normal = direction / glm::length(direction);
  // Switching the reference when |normal.y| exceeds 0.93 keeps it from lying almost along normal,
  // where the cross product would shrink towards zero before normalizing.
  const glm::vec3 reference = std::fabs(normal.y) > 0.93f ? z : y;
  right = glm::normalize(glm::cross(reference, normal));
  // No normalize is needed here, because normal and right are already unit and perpendicular.
  up = glm::cross(normal, right);
  rotation = glm::quat_cast(glm::mat3(right, up, normal));
}

// Function-local static, built on the first call and shared by reference afterwards. The direction
// need not be unit, since the Axis constructor normalizes it.
const Axis& oilMeter() {
  static const Axis axis({-0.15f, -0.95f, 0.963f}, {0.04f, 0.17f, 1.0f});
  return axis;
}

const Axis& airMeter() {
  static const Axis axis({0.76f, -0.46f, 0.95f}, {0.09f, 0.17f, 1.0f});
  return axis;
}

const Axis& diff() {
  static const Axis axis({0.0f, 0.18f, -0.7f}, {0.14f, 0.17f, 0.976f});
  return axis;
}

const Axis& pressGauge() {
  static const Axis axis({1.82f, 1.56f, 0.44f}, {0.63f, 0.0f, 0.78f});
  return axis;
}

const Axis& airAxis() {
  static const Axis axis({0.0f, -1.78f, -0.16f}, x);
  return axis;
}

// Cached like the axes, so the 30-tooth, 5-spoke wheel is generated once and can be appended every
// frame without rebuilding its parts.
const SceneBatch& sun() {
  static const SceneBatch wheelBatch = wheel(30, 5, orange, white);
  return wheelBatch;
}

const SceneBatch& planet() {
  static const SceneBatch wheelBatch = wheel(21, 3, brass, white);
  return wheelBatch;
}

// Quaternion (w, x, y, z) for a turn of angle radians about z, built from the half angle; angle π
// gives (0, 0, 0, 1).
glm::quat turnZ(float angle) {
  return glm::quat(std::cos(angle / 2.0f), 0.0f, 0.0f, std::sin(angle / 2.0f));
}

// box and sphere always pass the identity rotation and a last argument of 0.
void box(SceneBatch& batch, glm::vec3 center, glm::vec3 size, glm::vec3 color) {
  batch.add(Shape::box, center, size, identity, color, 0.0f);
}

void sphere(SceneBatch& batch, glm::vec3 center, glm::vec3 scales, glm::vec3 color) {
  batch.add(Shape::sphere, center, scales, identity, color, 0.0f);
}

// Lays a box from a to b, centred at the midpoint, with length |b − a| on its local z, turned by
// an Axis along b − a, and width and height across it.
void beam(SceneBatch& batch, glm::vec3 a, glm::vec3 b, float width, float height, glm::vec3 color) {
  const glm::vec3 d = b - a;
  const float squared = glm::dot(d, d);
  // Ends closer than 0.001 apart draw nothing, because the Axis would divide by that length. A NaN
  // length fails the comparison too.
  if (!(squared > 0.000001f)) return;
  batch.add(Shape::box, (a + b) / 2.0f, {width, height, std::sqrt(squared)}, Axis(a, d).rotation, color,
            0.0f);
}

// Draws the flange disc as a rod from a to b, then count bolts round a circle at 0.81·radius on
// the b face, each pointing along a→b.
void flange(SceneBatch& batch, glm::vec3 a, glm::vec3 b, float radius, int64_t count, glm::vec3 color) {
  batch.rod(a, b, radius, color, 0.0f);
  const glm::vec3 d = glm::normalize(b - a);
  const Axis frame(b, d);
  const float circle = 0.81f * radius;
  for (int64_t k = 0; k < count; ++k) {
    // Half-step offset: with count 4 the bolts sit at 45°, 135°, 225° and 315°, and never at 0°. A
    // count of 0 draws the disc alone.
    const float theta = (static_cast<float>(k) + 0.5f) * 6.283185f / static_cast<float>(count);
    // The 0.001 step along d lifts each bolt just off the disc's end face.
    const glm::vec3 base =
        b + 0.001f * d + frame.right * (circle * std::cos(theta)) + frame.up * (circle * std::sin(theta));
    bolt(batch, base, d, 0.115f * radius, true);
  }
}

void louvredPanel(SceneBatch& batch, glm::vec3 center, float width, float height, int64_t count) {
  box(batch, center, {width, height, 0.03f}, carbon);
  const float n = static_cast<float>(count);
  for (int64_t j = 0; j < count; ++j) {
    // Slat centres split the height into count equal bands. With count 7 and height 0.52, j = 0
    // sits at −0.223 and j = 6 at +0.223, and each slat is 0.33 of its band tall.
    const float offset = ((static_cast<float>(j) + 0.5f) / n - 0.5f) * height;
    box(batch, {center.x, center.y + offset, center.z + 0.025f}, {0.88f * width, 0.33f * height / n, 0.046f},
        steel);
  }
}

// One foot for each pairing of xs and zs, four in all, all at the same height.
void feet(SceneBatch& batch, float width, float depth, float height, std::array<float, 2> xs,
          std::array<float, 2> zs) {
  for (float px : xs) {
    for (float pz : zs) foot(batch, {px, height, pz}, width, depth);
  }
}

// Zero, negative or NaN radii draw nothing. The shank runs 0.56·radius along axis and a thinner
// carbon head runs on to 0.6; both lengths scale with |axis|.
void bolt(SceneBatch& batch, glm::vec3 base, glm::vec3 axis, float radius, bool ironHead) {
  if (!(radius > 0.0f)) return;
  const glm::vec3 step = axis * radius;
  batch.rod(base, base + step * 0.56f, radius, ironHead ? iron : chrome, 0.0f);
  batch.rod(base + step * 0.56f, base + step * 0.6f, 0.38f * radius, carbon, 0.0f);
}

// A two-layer pad made of a carbon block resting on p and a slightly smaller steel plate above it,
// with a bolt near each plate corner at ±0.36 width and ±0.34 depth.
void foot(SceneBatch& batch, glm::vec3 p, float width, float depth) {
  box(batch, p + 0.065f * y, {width, 0.13f, depth}, carbon);
  box(batch, p + 0.14f * y, {0.92f * width, 0.06f, 0.92f * depth}, steel);
  // 0.171 is the plate top, 0.14 + 0.06/2, plus 0.001 so the bolts stand on it.
  const float top = p.y + 0.171f;
  const float dx = 0.36f * width;
  const float dz = 0.34f * depth;
  bolt(batch, {p.x - dx, top, p.z - dz}, y, 0.048f, true);
  bolt(batch, {p.x - dx, top, p.z + dz}, y, 0.048f, true);
  bolt(batch, {p.x + dx, top, p.z - dz}, y, 0.048f, true);
  bolt(batch, {p.x + dx, top, p.z + dz}, y, 0.048f, true);
}

// Fewer than two points draw nothing. Rods join consecutive points, each interior point gets a
// ball of the tube radius, and with ferrules both ends get a brass sleeve.
void tube(SceneBatch& batch, std::span<const glm::vec3> points, float radius, glm::vec3 color,
          bool ferrules) {
  const std::size_t count = points.size();
  if (count < 2) return;
  for (std::size_t k = 0; k + 1 < count; ++k) {
    batch.rod(points[k], points[k + 1], radius, color, 0.0f);
    // The joint ball goes in even after a rod too short to draw, so every bend stays closed.
    if (k + 1 < count - 1) sphere(batch, points[k + 1], glm::vec3(radius), color);
  }
  if (!ferrules) return;
  // Each sleeve starts at its end point and runs 3.4 radii inwards towards its neighbour, 1.55
  // times wider than the tube. The end point and its neighbour must differ for the direction to
  // normalize.
  const auto ferrule = [&](glm::vec3 end, glm::vec3 neighbour) {
    const glm::vec3 d = glm::normalize(neighbour - end);
    batch.rod(end, end + (d * radius) * 3.4f, 1.55f * radius, brass, 0.0f);
  };
  ferrule(points[0], points[1]);
  ferrule(points[count - 1], points[count - 2]);
}

// Builds the fixed dial in the Axis frame: a navy bezel behind the origin, the white face, a
// chrome ring in front, and 13 ticks lying 0.025 in front of the face.
void gaugeBody(SceneBatch& batch, const Axis& dial, float r, glm::vec3 accent) {
  const glm::vec3 o = dial.origin;
  const glm::vec3 u = dial.right;
  const glm::vec3 w = dial.up;
  const glm::vec3 n = dial.normal;
  batch.rod(o - 0.083f * n, o - 0.014f * n, 1.12f * r, navy, 0.0f);
  batch.rod(o - 0.01f * n, o + 0.02f * n, r, white, 0.0f);
  const float length = glm::length(n);
  // The ring is skipped when the normal has no length or r is not positive, which also guards the
  // division by length.
  if (length > 0.000001f && r > 0.0f) {
    batch.add(Shape::torus, o + 0.02f * n, {r, 0.016f, 1.0f}, shortestArc(y, n / length), chrome, 0.0f);
  }
  const float outer = 0.84f * r;
  const float tickRadius = std::max(0.019f * r, 0.004f);
  for (int i = 0; i <= 12; ++i) {
    // Same mapping as dialAngle with v = i/12, so i = 0 gives 1.21π, i = 12 gives −0.22π, and a
    // needle at value v points at tick 12v.
    const float theta = (static_cast<float>(i) * -1.43f / 12.0f + 1.21f) * 3.1415925f;
    const bool major = i % 3 == 0;
    // Majors fall on every third tick (0, 3, 6, 9, 12) and start 0.15r further in. The last three
    // ticks, from value 10/12 up, take the accent colour.
    const float inner = major ? (0.71f - 0.15f) * r : 0.71f * r;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    batch.rod(o + u * (inner * c) + w * (inner * s) + 0.025f * n,
              o + u * (outer * c) + w * (outer * s) + 0.025f * n, tickRadius, i >= 10 ? accent : carbon,
              0.0f);
  }
}

void needle(SceneBatch& batch, const Axis& dial, float r, float value) {
  // value is clamped to at most 1. A negative or NaN value fails the test and gets 3.801327, which
  // is 1.21π = dialAngle(0), so the needle rests on the zero tick.
  const float theta = value >= 0.0f ? dialAngle(std::min(value, 1.0f)) : 3.801327f;
  const glm::vec3 o = dial.origin;
  const glm::vec3 u = dial.right;
  const glm::vec3 w = dial.up;
  const glm::vec3 n = dial.normal;
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  // The needle runs from 0.16r behind the pivot to 0.76r, inside the ticks' outer end at 0.84r. It
  // lies at 0.036, in front of the ticks at 0.025.
  batch.rod(o + u * (-0.16f * r * c) + w * (-0.16f * r * s) + 0.036f * n,
            o + u * (0.76f * r * c) + w * (0.76f * r * s) + 0.036f * n, 0.012f, orange, 0.0f);
  batch.rod(o + 0.033f * n, o + 0.05f * n, 0.115f * r, iron, 0.0f);
}

// A chrome rod between the two points, with a carbon collar 0.094 long centred 0.05 in from each
// end.
void rail(SceneBatch& batch, glm::vec3 first, glm::vec3 second, float radius) {
  const glm::vec3 span = second - first;
  // Equal ends: the rod is skipped, and without a direction there is nowhere to put the collars.
  if (!(glm::length(span) > 0.000001f)) return;
  batch.rod(first, second, radius, chrome, 0.0f);
  const glm::vec3 d = glm::normalize(span);
  for (const glm::vec3 c : {first + 0.05f * d, second - 0.05f * d}) {
    batch.rod(c - 0.047f * d, c + 0.047f * d, 1.55f * radius, carbon, 0.0f);
  }
}

// Builds a gear in its own batch, lying in the xy plane around z, made of rim rings, teeth, a hub
// with a bolted cap, and spokes whose first one takes the marker colour.
SceneBatch wheel(int64_t teeth, int64_t features, glm::vec3 color, glm::vec3 marker) {
  SceneBatch batch;
  // Radii grow at 1.57/72 per tooth. 30 teeth give a rim of 0.6295 and a tooth circle of 0.6482;
  // 21 teeth give 0.4333 and 0.4519.
  const float p = 1.57f / 72.0f;
  const float n = static_cast<float>(teeth);
  // Only a count of exactly 30 gets the wider rim and larger hub; every other count takes the
  // smaller sizes.
  const float rimWidth = teeth == 30 ? 0.055f : 0.045f;
  const float hub = teeth == 30 ? 0.164f : 0.102f;
  const float rim = n * p - 0.024640279f;
  const float toothCircle = n * p - 0.006f;
  const glm::quat face = shortestArc(y, z);
  // Each torus is added only while its first size stays positive, so a wheel with one or two teeth
  // draws no rings.
  if (rim - 0.5f * rimWidth > 0.0f) {
    batch.add(Shape::torus, glm::vec3(0.0f), {rim - 0.5f * rimWidth, rimWidth, 1.0f}, face, steel, 0.0f);
  }
  if (rim - 0.6f * rimWidth > 0.0f) {
    batch.add(Shape::torus, {0.0f, 0.0f, -0.072f}, {rim - 0.6f * rimWidth, rimWidth, 1.0f}, face, iron, 0.0f);
  }
  // Each tooth is a box on the tooth circle turned by turnZ(theta). Every eighth tooth from 0 is
  // chrome: four on a 30-tooth wheel, three on a 21-tooth one.
  for (int64_t i = 0; i < teeth; ++i) {
    const float theta = static_cast<float>(i) * 6.283185f / n;
    batch.add(Shape::box, {toothCircle * std::cos(theta), toothCircle * std::sin(theta), -0.032f},
              {0.05233334f, 0.06127361f, 0.16f}, turnZ(theta), i % 8 == 0 ? chrome : steel, 0.0f);
  }
  batch.rod({0.0f, 0.0f, -0.15f}, {0.0f, 0.0f, 0.104f}, hub, color, 0.0f);
  const float cap = 0.83f * hub;
  batch.rod({0.0f, 0.0f, 0.098f}, {0.0f, 0.0f, 0.139f}, cap, steel, 0.0f);
  // Bolt radius follows the cap but is limited to 0.048. The 30-tooth cap of 0.136 gives 0.0157.
  const float boltRadius = std::min(0.115f * cap, 0.048f);
  const float circle = 0.81f * cap;
  for (const float degrees : {60.0f, 180.0f, 300.0f}) {
    const float phi = glm::radians(degrees);
    bolt(batch, {circle * std::cos(phi), circle * std::sin(phi), 0.14f}, z, boltRadius, true);
  }
  const float spokes = static_cast<float>(features);
  const float middle = (hub + rim) / 2.0f;
  // Each spoke is a box whose length rim − hub points radially after turnZ(phi), centred halfway
  // between hub and rim. Zero features leaves no spokes.
  for (int64_t j = 0; j < features; ++j) {
    const float phi = static_cast<float>(j) * 6.283185f / spokes;
    batch.add(Shape::box, {middle * std::cos(phi), middle * std::sin(phi), 0.0f}, {rim - hub, 0.078f, 0.109f},
              turnZ(phi), j == 0 ? marker : color, 0.0f);
  }
  return batch;
}

} // namespace vantorel::MaterialMachinery
