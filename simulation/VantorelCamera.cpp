/*
 * Drives a camera that orbits a target, with the eye at target + distance * back() for the current
 * yaw and pitch. In flight mode the target sits 0.55 in front of the eye, so rotating turns the
 * view in place and movement carries the eye. setFlight switches modes without moving the eye.
 * focus sets a goal that advance eases toward, and any user input clears that goal. Inside the
 * lab, constrainToRoom keeps the eye in the room after each change.
 */
#include "simulation/VantorelCamera.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantorel {

namespace {

// The bench's node positions in node order (emitter, prism, amber and cyan receivers, relay, mirror).
constexpr std::array<glm::vec3, 6> nodePositions{{
    {-3.35f, 0.1f, 0.1f},
    {0.0f, 0.18f, 0.0f},
    {2.7f, 0.4f, 1.52f},
    {2.7f, 0.4f, -1.52f},
    {0.52f, -0.82f, -2.68f},
    {-1.94f, 0.76f, -2.24f},
}};

// The laboratory room: the eye stays in the first box, an orbit target in the slightly smaller second.
constexpr glm::vec3 eyeLower{-31.4f, 0.22f, -24.0f};
constexpr glm::vec3 eyeUpper{31.4f, 15.7f, 24.0f};
constexpr glm::vec3 targetLower{-31.35f, 0.27f, -23.95f};
constexpr glm::vec3 targetUpper{31.35f, 15.65f, 23.95f};

glm::vec3 backFrom(float yaw, float pitch) {
  // This is the unit vector from the target toward the eye; yaw 0 and pitch 0 give (0, 0, 1).
  return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

bool finite(glm::vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

VantorelCamera VantorelCamera::laboratoryHome() {
  return VantorelCamera{};
}

VantorelCamera VantorelCamera::opticalHome() {
  VantorelCamera camera;
  camera.target = homeTarget;
  camera.yaw = 0.54f;
  camera.pitch = 0.49f;
  camera.distance = 11.4f;
  camera.inLab = false;
  camera.manualRadius = 11.4f;
  return camera;
}

glm::vec3 VantorelCamera::back() const {
  return backFrom(yaw, pitch);
}

// right, up and back form an orthonormal frame in which right stays horizontal.
glm::vec3 VantorelCamera::right() const {
  return {std::cos(yaw), 0.0f, -std::sin(yaw)};
}

glm::vec3 VantorelCamera::up() const {
  return {-std::sin(yaw) * std::sin(pitch), std::cos(pitch), -std::cos(yaw) * std::sin(pitch)};
}

glm::vec3 VantorelCamera::eye() const {
  return target + distance * back();
}

void VantorelCamera::setFlight(bool on) {
  if (on == flying) return;
  clearGoal();
  const glm::vec3 oldEye = eye();
  float newDistance = 0;
  // The orbit radius is kept so it can be restored later, clamped to 1..6: a radius of 11.4
  // returns as 6.
  if (on) {
    manualRadius = distance;
    newDistance = 0.55f;
  } else {
    newDistance = std::clamp(manualRadius, 1.0f, 6.0f);
  }
  // Placing the target this way keeps the eye where it was.
  target = oldEye - newDistance * back();
  distance = newDistance;
  flying = on;
}

void VantorelCamera::focus(std::int64_t node) {
  if (node < 0 || node >= static_cast<std::int64_t>(nodePositions.size())) return;
  if (flying) setFlight(false);
  goal = nodePositions[static_cast<std::size_t>(node)];
  // Node 1 is viewed from 3.05, and every other node from 2.4.
  goalDistance = node == 1 ? 3.05f : 2.4f;
}

// Non-finite pointer or key input would leave the whole record not a number for good; it is refused.

void VantorelCamera::rotate(float dx, float dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  clearGoal();
  const glm::vec3 oldEye = eye();
  yaw -= dx * 0.007f;
  pitch = std::clamp(pitch + dy * 0.006f, -1.54f, 1.54f);
  // In flight the target turns around the eye; otherwise the eye swings around the target.
  if (flying) target = oldEye - distance * back();
  constrainToRoom();
}

void VantorelCamera::pan(float dx, float dy, float height) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  clearGoal();
  const float h = height > 1.0f ? height : 1.0f;
  // Speed scales with distance over height (at least 1), so a drag moves the scene at a similar
  // screen rate at any zoom.
  const float s = (flying ? 1.764f : 0.84f * distance) / h;
  const glm::vec3 left{-std::cos(yaw), 0.0f, std::sin(yaw)};
  target += s * (dx * left + dy * up());
  constrainToRoom();
}

void VantorelCamera::dolly(float amount) {
  if (!std::isfinite(amount)) return;
  clearGoal();
  if (flying) {
    target -= back() * (amount * 0.025f);
  } else {
    // Zoom is exponential: an amount of 100 scales distance by exp(-1.2), about 0.30. The result
    // is clamped to 0.2..54 in the lab, or 0.2..36 outside.
    distance = std::min(std::max(distance * std::exp(-0.012f * amount), 0.2f), inLab ? 54.0f : 36.0f);
  }
  constrainToRoom();
}

void VantorelCamera::advance(float dt, glm::vec3 movement, bool fast) {
  if (!std::isfinite(dt) || !finite(movement)) return;
  if (flying && glm::dot(movement, movement) > 0.0f) {
    clearGoal();
    const glm::vec3 v =
        movement.x * right() + movement.y * glm::vec3(0.0f, 1.0f, 0.0f) + movement.z * -back();
    // Right, vertical and forward are never all cancelled at a pitch within +-1.54.
    if (glm::dot(v, v) > 0.0f) {
      const float speed = inLab ? (fast ? 12.0f : 4.0f) : (fast ? 6.0f : 2.15f);
      target += glm::normalize(v) * dt * speed;
    }
  }
  if (goal && goalDistance) {
    // The easing is frame-rate independent: at dt 1/60, about 14% of the remaining gap closes each
    // call.
    const float k = 1.0f - std::exp(-9.0f * dt);
    target += (*goal - target) * k;
    distance += k * (*goalDistance - distance);
    const glm::vec3 offset = target - *goal;
    if (glm::dot(offset, offset) < 1e-6f && std::abs(*goalDistance - distance) < 0.001f) {
      target = *goal;
      distance = *goalDistance;
      clearGoal();
    }
  }
  constrainToRoom();
}

void VantorelCamera::constrainToRoom() {
  if (!inLab) return;
  const glm::vec3 currentEye = eye();
  const glm::vec3 clamped = glm::clamp(currentEye, eyeLower, eyeUpper);
  const glm::vec3 offset = clamped - currentEye;
  if (glm::dot(offset, offset) <= 1e-8f) return;
  // In flight the whole camera shifts back into the room.
  if (flying) {
    target += offset;
    return;
  }
  // Otherwise the target is held in the smaller box, and distance is cut to where the ray along
  // back() meets a wall. With target x 30, b.x 0.5 and distance 10, this gives (31.4 - 30) / 0.5 =
  // 2.8.
  target = glm::clamp(target, targetLower, targetUpper);
  const glm::vec3 b = back();
  float limit = distance;
  for (int axis = 0; axis < 3; ++axis) {
    if (std::abs(b[axis]) > 1e-4f) {
      const float bound = b[axis] > 0.0f ? eyeUpper[axis] : eyeLower[axis];
      limit = std::min(limit, (bound - target[axis]) / b[axis]);
    }
  }
  // The floor of 0.05 keeps the eye off the target.
  distance = std::max(limit, 0.05f);
}

glm::mat4 VantorelCamera::matrix(float aspect) const {
  const glm::vec3 r = right();
  const glm::vec3 u = up();
  const glm::vec3 b = back();
  const glm::vec3 e = eye();
  glm::mat4 view(1.0f);
  // With r, u and b as rows, the eye becomes the origin and the camera looks along -b.
  view[0] = {r.x, u.x, b.x, 0.0f};
  view[1] = {r.y, u.y, b.y, 0.0f};
  view[2] = {r.z, u.z, b.z, 0.0f};
  view[3] = {-glm::dot(r, e), -glm::dot(u, e), -glm::dot(b, e), 1.0f};

  // The horizontal scale stays 2.07 until the vertical one reaches 2.42 (aspect about 1.17).
  const float sy = aspect >= 0.25f ? std::min(2.07f * aspect, 2.42f) : 0.5175f;
  // sx is sy over aspect, so the horizontal scale stays fixed while sy grows. Below aspect 0.25,
  // sy keeps its value at 0.25.
  const float sx = sy / std::fmax(aspect, 0.01f);
  glm::mat4 projection(0.0f);
  projection[0] = {sx, 0.0f, 0.0f, 0.0f};
  projection[1] = {0.0f, sy, 0.0f, 0.0f};
  projection[2] = {0.0f, 0.0f, -1.0001563f, -1.0f};
  projection[3] = {0.0f, 0.0f, -0.0250039f, 0.0f};
  return projection * view;
}

} // namespace vantorel
