/*
 * Poses and draws the two machine arms that reach toward the prism node. arm picks an arm's fixed
 * geometry and derives a target from the prism position and a live value: the cutoff setting for
 * arm 0, feedback for arm 1. solve then finds the shoulder, elbow and wrist with two-link inverse
 * kinematics. The resulting Skeleton is only read by the link, cable, joint and tool builders, so
 * every part follows the same pose while it appends primitives to the batch.
 */
#include "scene/Machinery.hpp"
#include "simulation/VantorelLayout.hpp"
#include "simulation/VantorelSimulation.hpp"

#include <array>
#include <cassert>
#include <cmath>
#include <numbers>
#include <utility>

namespace vantorel::Machinery {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
const glm::quat identity{1.0f, 0.0f, 0.0f, 0.0f};

// Per-arm constants. The wrist is set 0.49 back from the target along approach, and arm 0's
// gripper tips sit 0.49 out along it, so they land on the target apart from their small side
// offset.
struct ArmGeometry {
  glm::vec3 approach; // direction in which the tool meets its target
  glm::vec3 hint;     // the side the elbow bends toward
  float upperLength, foreLength;
  glm::vec3 color;
  int64_t glowNode;
};

// Only indices 0 and 1 exist here; arm asserts the index against armBases before calling. Arm 0
// glows with node 1's events and arm 1 with node 4's.
const ArmGeometry& geometry(int64_t index) {
  static const std::array<ArmGeometry, 2> arms{
      ArmGeometry{
          glm::normalize(glm::vec3(0.78f, -0.35f, -0.48f)), {-1.0f, 0.43f, 0.35f}, 1.1f, 0.94f, amber, 1},
      ArmGeometry{
          glm::normalize(glm::vec3(0.32f, -0.48f, 0.82f)), {-0.82f, 0.48f, -0.3f}, 1.25f, 1.18f, aqua, 4},
  };
  return arms[std::size_t(index)];
}

// Shoulder, elbow and wrist of one arm, with its hinge axis and link directions.
struct Skeleton {
  glm::vec3 s, e, w; // shoulder, elbow, wrist
  glm::vec3 hinge;   // the joints' common axis
  glm::vec3 upper, fore, normal;
};

// along is the law-of-cosines distance from the shoulder to the elbow's foot on the
// shoulder-to-wrist line, and h is the elbow's offset from that line. Example: upper 1.1, fore
// 0.94 and d 1.5 give along = (1.21 - 0.8836 + 2.25) / 3 ≈ 0.859 and h ≈ sqrt(1.21 - 0.738) ≈
// 0.687.
Skeleton solve(glm::vec3 base, glm::vec3 target, const ArmGeometry& arm) {
  Skeleton k;
  k.s = base + glm::vec3(0.0f, 0.375f, 0.0f);
  k.w = target - 0.49f * arm.approach;
  const glm::vec3 e = k.w - k.s;
  const float d = glm::length(e);
  const glm::vec3 eh = e / d;
  const float l1 = arm.upperLength * arm.upperLength;
  const float along = (l1 - arm.foreLength * arm.foreLength + d * d) / (2.0f * d);
  // Out of reach the elbow lies on the shoulder-to-wrist line.
  const float h = l1 - along * along < 0.0f ? 0.0f : std::sqrt(l1 - along * along);
  // The hint minus its component along the shoulder-to-wrist line, so the elbow bends toward the
  // hint's side within the plane through shoulder, wrist and hint.
  const glm::vec3 n = glm::normalize(arm.hint - eh * glm::dot(arm.hint, eh));
  k.e = k.s + along * eh + h * n;
  // hinge is normal to the arm's plane. normal lies in that plane at right angles to the upper
  // link, which gives the builders a frame per link.
  k.hinge = glm::normalize(glm::cross(eh, n));
  k.upper = glm::normalize(k.e - k.s);
  k.fore = glm::normalize(k.w - k.e);
  k.normal = glm::normalize(glm::cross(k.hinge, k.upper));
  return k;
}

// Two mirrored side plates for the upper link and two forearm bars, offset by ±0.094 along the
// hinge, plus a diagonal rod with a brass sleeve and a central elbow-to-wrist rod.
void buildLinks(SceneBatch& batch, const Skeleton& k) {
  for (const float s : {-1.0f, 1.0f}) {
    const glm::vec3 o = 0.094f * s * k.hinge;
    // The forearm bars span 10 % to 86 % of the elbow-to-wrist distance, and their side offset
    // shrinks from 0.74 to 0.58 of the plate offset.
    const glm::vec3 f1 = k.e + 0.1f * (k.w - k.e);
    const glm::vec3 f2 = k.e + 0.86f * (k.w - k.e);
    beam(batch, k.s + o, k.e + o, 0.104f, 0.132f, pearl, 0.0f);
    // The forearm bars converge toward the wrist; a sleeve covers the outer 56 %.
    const glm::vec3 start = f1 + 0.74f * o, end = f2 + 0.58f * o;
    batch.rod(start, end, 0.045f, steel, 0.0f);
    batch.rod(start + 0.44f * (end - start), end, 0.049f, silver, 0.0f);
  }
  // a1 starts near the shoulder and b1 just past the elbow, both lifted along normal so the rod
  // runs clear of the upper link. The brass sleeve covers its first 62 %.
  const glm::vec3 a1 = k.s + 0.18f * k.upper + 0.16f * k.normal;
  const glm::vec3 b1 = k.e + 0.21f * k.fore + 0.05f * k.normal;
  batch.rod(a1, b1, 0.031f, silver, 0.0f);
  batch.rod(a1, a1 + 0.62f * (b1 - a1), 0.061f, brass, 0.0f);
  batch.rod(k.e, k.w, 0.067f, gunmetal, 0.0f);
}

// Seven control points on the hinge side (0.09 to 0.174 along the hinge) run from 0.24 above the
// base to just behind the wrist. Each segment is a rod with an equal-radius sphere at its far end,
// which rounds the bends.
void buildCable(SceneBatch& batch, glm::vec3 base, const Skeleton& k) {
  const glm::vec3 w = k.hinge;
  const std::array<glm::vec3, 7> c{
      base + 0.24f * y + 0.123f * w,        k.s + 0.156f * w - 0.045f * k.upper,
      k.s + 0.145f * w + 0.18f * k.upper,   k.e + 0.132f * w - 0.19f * k.upper,
      k.e + 0.174f * w + 0.081f * k.normal, k.e + 0.126f * w + 0.2f * k.fore,
      k.w + 0.09f * w - 0.08f * k.fore,
  };
  for (std::size_t j = 0; j + 1 < c.size(); ++j) {
    batch.rod(c[j], c[j + 1], 0.017f, carbon, 0.0f);
    batch.add(Shape::sphere, c[j + 1], {0.017f, 0.017f, 0.017f}, identity, carbon, 0.0f);
  }
  // Clamps on the segments c[2]→c[3] and c[5]→c[6]: a thicker rod 0.04 long, centred on the
  // segment's start and aligned with it.
  for (const std::size_t j : {std::size_t(2), std::size_t(5)}) {
    const glm::vec3 d = glm::normalize(c[j + 1] - c[j]);
    batch.rod(c[j] - 0.02f * d, c[j] + 0.02f * d, 0.025f, silver, 0.0f);
  }
}

// Each joint is a hub along the hinge spanning ±0.95 of its radius. Both faces are capped by a
// silver disc 0.024 thick and a brass boss out to 0.04, carrying three bolts 120° apart.
void buildJoints(SceneBatch& batch, const Skeleton& k) {
  const glm::vec3 w = k.hinge;
  const std::array<std::pair<glm::vec3, float>, 3> joints{{{k.s, 0.172f}, {k.e, 0.147f}, {k.w, 0.099f}}};
  for (const auto& [p, rho] : joints) {
    batch.rod(p - 0.95f * rho * w, p + 0.95f * rho * w, rho, gunmetal, 0.0f);
    for (const float s : {-1.0f, 1.0f}) {
      batch.rod(p + s * 0.95f * rho * w, p + s * (0.95f * rho + 0.024f) * w, 0.81f * rho, silver, 0.0f);
      batch.rod(p + s * (0.95f * rho + 0.024f) * w, p + s * (0.95f * rho + 0.04f) * w, 0.43f * rho, brass,
                0.0f);
      // Forward points out of the face being decorated (s * hinge), so polarPoint's positive
      // height puts the bolts just beyond that face on either side.
      const Frame f(p, s * w);
      for (int b = 0; b < 3; ++b) {
        const float theta = float(b) * 2.0f * pi / 3.0f + 0.24f;
        batch.rod(polarPoint(f, 0.62f * rho, theta, 0.95f * rho + 0.025f),
                  polarPoint(f, 0.62f * rho, theta, 0.95f * rho + 0.032f), 0.075f * rho, carbon, 0.0f);
      }
    }
  }
}

// Three collars are stacked along the approach d. Arm 0 then gets a two-finger gripper and any
// other index a hex tool whose glow follows g.
void buildWristAndTool(SceneBatch& batch, int64_t index, const Skeleton& k, glm::vec3 d, float v, float g) {
  const glm::vec3 w = k.w;
  batch.rod(w, w + 0.16f * d, 0.082f, gunmetal, 0.0f);
  batch.rod(w + 0.159f * d, w + 0.232f * d, 0.1f, silver, 0.0f);
  batch.rod(w + 0.23f * d, w + 0.317f * d, 0.055f, brass, 0.0f);
  if (index == 0) {
    // The gripper closes as the cutoff rises; the fingertips stay put.
    const float spread = 0.064f + 0.036f * (1.0f - v);
    const Frame f(w, d);
    for (const float s : {-1.0f, 1.0f}) {
      const glm::vec3 sigma = s * f.side;
      // The knuckle sits 0.39 along d and spread to the side. Example: v = 0 puts it 0.1 out and v
      // = 1 puts it 0.064 out, while the tip at 0.49 stays 0.029 out.
      const glm::vec3 knuckle = w + 0.39f * d + spread * sigma;
      batch.rod(w + 0.278f * d + 0.04f * sigma, knuckle, 0.026f, steel, 0.0f);
      batch.rod(knuckle, w + 0.49f * d + 0.029f * sigma, 0.018f, brass, 0.0f);
    }
  } else {
    batch.rod(w + 0.296f * d, w + 0.423f * d, 0.025f, silver, 0.0f);
    batch.add(Shape::hexBody, w + 0.462f * d, {0.037f, 0.076f, 0.037f}, shortestArc(y, d), aqua, 0.6f + g);
  }
}

} // namespace

void arm(SceneBatch& batch, int64_t index, const VantorelSimulation& simulation) {
  assert(index >= 0 && index < int64_t(armBases.size()) && "one arm per base");
  const ArmGeometry& a = geometry(index);
  const glm::vec3 prism = VantorelLayout::nodePositions()[1];
  const float v = index == 0 ? cutoffSetting(simulation) : simulation.feedback;
  // Targets move in height with v. Arm 0's goes from 0.1 below to 0.13 above its offset point as
  // the cutoff goes from 0 to 1. Arm 1's drops from 0.42 to 0.23 as feedback does.
  const glm::vec3 target = index == 0 ? prism + glm::vec3(-0.37f, 0.23f * v - 0.1f, 0.72f)
                                      : prism + glm::vec3(0.25f, 0.42f - 0.19f * v, -0.73f);
  const glm::vec3 base = armBases[std::size_t(index)];
  const float g = eventGlow(simulation, a.glowNode);
  const Skeleton k = solve(base, target, a);
  buildLinks(batch, k);
  buildCable(batch, base, k);
  buildJoints(batch, k);
  buildWristAndTool(batch, index, k, a.approach, v, g);
  // An indicator lamp beside the shoulder, 0.106 toward the target and 0.212 out along the hinge.
  // It uses the arm's colour and brightens with g.
  batch.add(Shape::sphere, k.s + 0.106f * glm::normalize(target - k.s) + 0.212f * k.hinge,
            {0.029f, 0.029f, 0.029f}, identity, a.color, 0.4f + 0.8f * g);
}

} // namespace vantorel::Machinery
