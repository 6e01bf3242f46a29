/*
 * Poses and draws the prism's gimbal assembly from the simulation. solve derives every axis and
 * frame once into a Rotor, and the ring, yoke, blade, core, head and turret builders only read it.
 * The cutoff setting yaws the rings and turns the core, feedback tilts ring B and the core, the
 * prism's event glow lights the accents, and the prism's visit count steps the turret.
 */
#include "scene/Machinery.hpp"
#include "simulation/VantorelLayout.hpp"
#include "simulation/VantorelSimulation.hpp"

#include <numbers>

namespace vantorel::Machinery {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr int64_t prism = 1;
const glm::quat identity{1.0f, 0.0f, 0.0f, 0.0f};
constexpr glm::vec3 coreColor{0.14f, 0.55f, 0.76f};

// The turning parts' axes and frames for one model state.
struct Rotor {
  glm::vec3 n;     // the prism's position
  glm::vec3 a, b;  // axes of ring A (the gimbal) and ring B
  glm::vec3 r, p;  // stator pivot and strut directions
  Frame ringFrame; // of ring A
  glm::quat core;  // the core's orientation
  glm::vec3 coreAxis;
  Frame turretFrame;
  float g;      // the prism's event glow
  float turret; // turret angle, radians

  // Maps a point from the core's local space into the scene: rotates it by core, then offsets it
  // to the prism.
  glm::vec3 inCore(glm::vec3 v) const { return n + core * v; }
};

Rotor solve(const VantorelSimulation& simulation) {
  Rotor rotor;
  rotor.n = VantorelLayout::nodePositions()[prism];
  const float c = cutoffSetting(simulation);
  // Example: a cutoff of 0.5 gives a yaw of -0.1 rad; a cutoff of 1 gives 0.525.
  const float yaw = (c - 0.5f) * 1.25f - 0.1f;
  const glm::quat qY = glm::angleAxis(yaw, y);
  rotor.a = qY * glm::normalize(glm::vec3(0.92f, 0.29f, -0.13f));
  rotor.b = qY * glm::normalize(glm::vec3(-0.53f, 0.48f * simulation.feedback + 0.5f, -0.6f));
  // r is perpendicular to statorNormal and to ring A's axis, so the yoke pivots at n ± 0.861 r lie
  // in ring A's plane and the yoke's lower ends lie in the stator's plane. p is perpendicular to
  // both ring axes, the line where the two rings' planes cross.
  rotor.r = glm::normalize(glm::cross(statorNormal(), rotor.a));
  rotor.p = glm::normalize(glm::cross(rotor.a, rotor.b));
  rotor.ringFrame = Frame(rotor.n, rotor.a);
  // The tilt about z is applied to the core first, then the yaw about y.
  rotor.core =
      glm::angleAxis((c - 0.5f) * 1.94f + 0.45f, y) * glm::angleAxis(simulation.feedback * 0.19f + 0.21f, z);
  rotor.coreAxis = rotor.core * y;
  rotor.turretFrame = Frame(rotor.n, rotor.coreAxis);
  rotor.g = eventGlow(simulation, prism);
  // Each prism visit steps the turret by 30 degrees; it lags behind by the glow while an event fades.
  const int64_t visits = simulation.stationVisits[prism];
  // Example: 14 visits give step 2. Right after the event g is 1 and the turret sits at 30°,
  // reaching 60° as the glow fades. With 12 visits it starts at -30°, the same place as step 11.
  rotor.turret = (float(visits % 12) - rotor.g) * 2.0f * pi / 12.0f;
  return rotor;
}

void buildRings(SceneBatch& batch, const Rotor& q) {
  ring(batch, q.n, q.a, 0.867f, 0.058f, silver, 0.0f);
  ring(batch, q.n + 0.063f * q.a, q.a, 0.859f, 0.016f, brass, 0.0f);
  ring(batch, q.n, q.b, 0.658f, 0.043f, brass, 0.0f);
  ring(batch, q.n - 0.041f * q.b, q.b, 0.655f, 0.014f, carbon, 0.0f);
}

void buildYokeAndStruts(SceneBatch& batch, const Rotor& q) {
  for (const float s : {-1.0f, 1.0f}) {
    const glm::vec3 a = q.n + 0.861f * s * q.r;
    const glm::vec3 b = q.n + glm::vec3(0.0f, -0.3f, 0.0f) + 0.975f * s * q.r;
    beam(batch, b, a, 0.074f, 0.088f, gunmetal, 0.0f);
    batch.rod(a - 0.034f * s * q.r, a + 0.035f * s * q.r, 0.079f, brass, 0.0f);
  }
  struct Segment {
    float from, to, radius;
    glm::vec3 color;
  };
  // Struts run along ±p from 0.617 to 0.928, spanning the gap between ring B (radius 0.658) and
  // ring A (0.867).
  const Segment struts[] = {
      {0.617f, 0.908f, 0.081f, gunmetal}, {0.803f, 0.873f, 0.105f, pearl}, {0.887f, 0.928f, 0.056f, brass}};
  for (const float s : {-1.0f, 1.0f}) {
    for (const Segment& seg : struts) {
      batch.rod(q.n + seg.from * s * q.p, q.n + seg.to * s * q.p, seg.radius, seg.color, 0.0f);
    }
  }
}

void buildBlades(SceneBatch& batch, const Rotor& q) {
  for (int i = 0; i < 12; ++i) {
    const float theta = float(i) * 2.0f * pi / 12.0f;
    // Every third blade is lit: i = 0, 3, 6 and 9.
    const bool lit = i % 3 == 0;
    batch.add(Shape::box, polarPoint(q.ringFrame, 0.871f, theta, 0.052f), {0.068f, 0.028f, 0.016f},
              polarRotation(q.ringFrame, theta), lit ? aqua : gunmetal, lit ? 0.75f : 0.0f);
  }
}

void buildCore(SceneBatch& batch, const Rotor& q) {
  // The core alone carries the extra mark 1 over the batch's envelope mark.
  batch.add(Shape::hexBody, q.n, {0.55f, 0.89f, 0.55f}, q.core, coreColor, 0.12f + 0.35f * q.g, 1.0f);
  for (int k = 0; k < 6; ++k) {
    const float phi = float(k) * pi / 3.0f + pi / 6.0f;
    const glm::vec3 rho{std::cos(phi), 0.0f, std::sin(phi)};
    const glm::vec3 tau{-std::sin(phi), 0.0f, std::cos(phi)};
    // Turning about y by π/2 - phi puts local z on rho and local x on -tau. Each plate therefore
    // lies flat on a core face, thin along the radius and tall along the core axis.
    const glm::quat turn = q.core * glm::angleAxis(pi / 2.0f - phi, y);
    batch.add(Shape::box, q.inCore(0.242f * rho), {0.027f, 0.27f, 0.007f}, turn, carbon, 0.0f);
    batch.add(Shape::box, q.inCore(0.247f * rho), {0.006f, 0.23f, 0.004f}, turn, k % 2 == 0 ? aqua : amber,
              0.52f + 0.75f * q.g);
    for (const float s : {-1.0f, 1.0f}) {
      const glm::vec3 start = 0.242f * rho + 0.14f * s * y;
      batch.rod(q.inCore(start), q.inCore(start + s * (0.054f * y + 0.068f * tau)), 0.004f, brass, 0.0f);
    }
  }
}

void buildHeads(SceneBatch& batch, const Rotor& q) {
  // The core axis made perpendicular to ring B's axis: where the heads' arms reach.
  const glm::vec3 gdir = glm::normalize(q.coreAxis - q.b * glm::dot(q.b, q.coreAxis));
  for (const float k : {-1.0f, 1.0f}) {
    const glm::vec3 color = k < 0.0f ? amber : aqua;
    batch.add(Shape::hexBody, q.n + 0.335f * k * q.coreAxis, {0.255f, 0.31f, 0.255f}, q.core, color,
              0.42f + 0.95f * q.g);
    batch.rod(q.n + 0.487f * k * q.coreAxis, q.n + 0.559f * k * q.coreAxis, 0.095f, silver, 0.0f);
    batch.rod(q.n + 0.562f * k * q.coreAxis, q.n + 0.602f * k * q.coreAxis, 0.055f, brass, 0.0f);
    const glm::vec3 p1 = q.n + 0.602f * k * q.coreAxis;
    // Ring B's radius is 0.658, so p2 at 0.653 along gdir sits just inside ring B, where the link
    // from the head meets it.
    const glm::vec3 p2 = q.n + 0.653f * k * gdir;
    beam(batch, p1, p2, 0.049f, 0.045f, steel, 0.0f);
    batch.add(Shape::sphere, p2, {0.045f, 0.045f, 0.045f}, identity, brass, 0.0f);
  }
}

// Six blocks 60° apart around the core axis, all shifted by the turret angle, with faces
// alternating aqua and amber.
void buildTurret(SceneBatch& batch, const Rotor& q) {
  ring(batch, q.n, q.coreAxis, 0.361f, 0.022f, copper, 0.0f);
  for (int k = 0; k < 6; ++k) {
    const float theta = float(k) * pi / 3.0f + q.turret;
    const glm::quat turn = polarRotation(q.turretFrame, theta);
    batch.add(Shape::box, polarPoint(q.turretFrame, 0.357f, theta, 0.0f), {0.085f, 0.063f, 0.087f}, turn,
              gunmetal, 0.0f);
    batch.add(Shape::box, polarPoint(q.turretFrame, 0.391f, theta, 0.006f), {0.033f, 0.041f, 0.059f}, turn,
              k % 2 == 0 ? aqua : amber, 0.6f + 1.15f * q.g);
  }
}

} // namespace

void coreRotor(SceneBatch& batch, const VantorelSimulation& simulation) {
  const Rotor rotor = solve(simulation);
  buildRings(batch, rotor);
  buildYokeAndStruts(batch, rotor);
  buildBlades(batch, rotor);
  buildCore(batch, rotor);
  buildHeads(batch, rotor);
  buildTurret(batch, rotor);
}

} // namespace vantorel::Machinery
