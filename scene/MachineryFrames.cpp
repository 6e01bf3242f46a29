/*
 * Shared orientation helpers. Frame turns one direction into an orthonormal side/up/forward basis
 * and a quaternion. The emitter, collector and mirror frames, beam, ring and the polar helpers all
 * use it to place primitives at bench nodes.
 */
#include "scene/Machinery.hpp"
#include "simulation/VantorelLayout.hpp"

#include <cassert>
#include <cmath>

namespace vantorel::Machinery {

namespace {

constexpr int64_t emitter = 0, mirror = 5;

glm::vec3 node(int64_t k) {
  const auto& nodes = VantorelLayout::nodePositions();
  assert(k >= 0 && k < int64_t(nodes.size()) && "frames are made at bench nodes only");
  return nodes[std::size_t(k)];
}

} // namespace

glm::vec3 statorNormal() {
  return glm::normalize(glm::vec3(-0.14f, 0.92f, 0.35f));
}

// forward is the normalized direction; side = reference × forward, up = forward × side, and
// rotation maps local x, y and z onto side, up and forward. Example: direction (0, 0, 2) gives
// side (1, 0, 0), up (0, 1, 0) and the identity rotation.
Frame::Frame(glm::vec3 origin, glm::vec3 direction) : origin(origin) {
  forward = direction * glm::inversesqrt(glm::dot(direction, direction));
  // Near vertical the y reference would make a degenerate cross product.
  const glm::vec3 reference = std::fabs(forward.y) > 0.96f ? z : y;
  side = glm::normalize(glm::cross(reference, forward));
  up = glm::cross(forward, side);
  rotation = glm::quat_cast(glm::mat3(side, up, forward));
}

Frame emitterFrame() {
  return Frame(node(emitter), VantorelLayout::point(emitter, 1, 0.01f) - node(emitter));
}

Frame collectorFrame(int64_t station, int64_t source) {
  return Frame(node(station), VantorelLayout::point(source, station, 0.99f) - node(station));
}

// For a mirror that reflects the in direction into the out direction, out - in lies along the
// mirror's normal, so forward faces between source and destination.
Frame mirrorFrame(int64_t from, int64_t to) {
  const glm::vec3 m = node(mirror);
  const glm::vec3 in = glm::normalize(m - VantorelLayout::point(from, mirror, 0.99f));
  const glm::vec3 out = glm::normalize(VantorelLayout::point(mirror, to, 0.01f) - m);
  return Frame(m, out - in);
}

void beam(SceneBatch& batch, glm::vec3 a, glm::vec3 b, float width, float height, glm::vec3 color,
          float glow) {
  batch.add(Shape::box, (a + b) / 2.0f, {width, height, glm::length(b - a)}, Frame(a, b - a).rotation, color,
            glow);
}

void ring(SceneBatch& batch, glm::vec3 center, glm::vec3 axis, float radius, float tube, glm::vec3 color,
          float glow) {
  batch.add(Shape::torus, center, {radius, tube, 1.0f}, shortestArc(y, axis), color, glow);
}

glm::vec3 polarPoint(const Frame& frame, float r, float theta, float h) {
  return frame.origin + r * (std::cos(theta) * frame.side + std::sin(theta) * frame.up) + h * frame.forward;
}

// Turning about the frame's own forward by theta puts local x on polarPoint's radial direction at
// that angle.
glm::quat polarRotation(const Frame& frame, float theta) {
  return frame.rotation * glm::angleAxis(theta, z);
}

} // namespace vantorel::Machinery
