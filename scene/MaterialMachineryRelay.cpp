/*
 * Draws the pneumatic station. pneumaticBody adds the cylinder along airAxis, its stand, two valve
 * stacks, the valve manifold, silencers, a feed line and the gauge dial. pneumaticLive adds the
 * two pistons, crosshead, linkages and needle for a motion value m and a channel value c. The live
 * pistons run at x = ±0.88, z = −0.45, directly above the valve stacks. The needle uses the same
 * airMeter axis and radius as the dial.
 */
#include "scene/MaterialMachinery.hpp"

#include <cmath>

namespace vantorel::MaterialMachinery {

namespace {

constexpr std::array<float, 2> sides{-1.0f, 1.0f};

void cylinderEnd(SceneBatch& batch, glm::vec3 c, glm::vec3 a, float s) {
  sphere(batch, c + a * (s * 1.1f), {0.3f, 0.482f, 0.482f}, dove);
  // Both collars reach 0.062 towards −x from their mark: the cylinder is not mirrored here.
  batch.rod(c + a * (s * 0.8f - 0.062f), c + a * (s * 0.8f), 0.492f, iron, 0.0f);
  const glm::vec3 e = c + a * (s * 1.33f);
  // airAxis is built along x and s is ±1, so m equals s·a and the flange faces away from the
  // cylinder centre.
  const glm::vec3 m = glm::normalize(s * x);
  flange(batch, e - 0.003f * m, e + 0.049f * m, 0.205f, 6, steel);
}

// One valve column at x = 0.88·s: a steel spine from −0.52 to 0.52, two navy blocks each held by
// four chrome-headed bolts, four tie rods, a brass cap and a teal line running down and forward.
void valveStack(SceneBatch& batch, float s) {
  const float px = s * 0.88f;
  const float pz = -0.45f;
  batch.rod({px, -0.52f, pz}, {px, 0.52f, pz}, 0.162f, steel, 0.0f);
  for (const float h : {0.08f, 1.09f}) {
    // level = h − 0.53 puts the blocks at −0.45 and 0.56, near the spine's ends.
    const float level = h - 0.53f;
    box(batch, {px, level, pz}, {0.4f, 0.13f, 0.38f}, navy);
    const float boltLevel = level + 0.066f;
    bolt(batch, {px - 0.142f, boltLevel, pz - 0.132f}, y, 0.026f, false);
    bolt(batch, {px - 0.142f, boltLevel, pz + 0.132f}, y, 0.026f, false);
    bolt(batch, {px + 0.142f, boltLevel, pz - 0.132f}, y, 0.026f, false);
    bolt(batch, {px + 0.142f, boltLevel, pz + 0.132f}, y, 0.026f, false);
  }
  for (int k = 0; k < 4; ++k) {
    const float alpha = static_cast<float>(k) * 6.283185f * 0.25f + 0.785f;
    const float dx = 0.203f * std::cos(alpha);
    const float dz = 0.203f * std::sin(alpha);
    batch.rod({px - dx, -0.38f, pz + dz}, {px - dx, 0.51f, pz + dz}, 0.02f, chrome, 0.0f);
  }
  // The live piston rods start just above this cap, at 0.61.
  batch.rod({px, 0.599f, pz}, {px, 0.66f, pz}, 0.14f, brass, 0.0f);
  tube(batch,
       std::array{glm::vec3(px, -0.4f, -0.29f), glm::vec3(px, -0.4f, -0.11f), glm::vec3(px, -0.51f, -0.04f),
                  glm::vec3(px, -0.97f, -0.04f), glm::vec3(s * 0.64f, -1.11f, 0.35f)},
       0.025f, teal, true);
}

// Silencer at z 0.53: a steel collar, a teal body down to −1.37 with a flattened iron dome, four
// chrome ribs 90° apart, and a brass tip below.
void silencer(SceneBatch& batch, float px) {
  const float pz = 0.53f;
  batch.rod({px, -0.875f, pz}, {px, -0.955f, pz}, 0.151f, steel, 0.0f);
  batch.rod({px, -0.96f, pz}, {px, -1.37f, pz}, 0.124f, teal, 0.0f);
  sphere(batch, {px, -1.37f, pz}, {0.124f, 0.1f, 0.124f}, iron);
  for (int j = 0; j < 4; ++j) {
    const float beta = static_cast<float>(j) * 6.283185f * 0.25f;
    const float dx = 0.127f * std::cos(beta);
    const float dz = 0.127f * std::sin(beta);
    batch.rod({px + dx, -0.99f, pz + dz}, {px + dx, -1.37f, pz + dz}, 0.015f, chrome, 0.0f);
  }
  batch.rod({px, -1.436f, pz}, {px, -1.514f, pz}, 0.049f, brass, 0.0f);
}

} // namespace

void pneumaticBody(SceneBatch& batch) {
  const glm::vec3 c = airAxis().origin;
  const glm::vec3 a = airAxis().normal;

  feet(batch, 0.55f, 0.49f, -2.8f, {-1.07f, 1.07f}, {-0.6f, 0.57f});
  box(batch, {0.0f, -2.55f, -0.015f}, {2.9f, 0.18f, 1.57f}, navy);
  for (const float px : {-0.8f, 0.8f}) {
    box(batch, {px, -2.37f, -0.16f}, {0.26f, 0.29f, 0.83f}, steel);
    box(batch, {px, -2.24f, -0.16f}, {0.32f, 0.19f, 0.65f}, iron);
  }
  batch.rod(c - 1.1f * a, c + 1.1f * a, 0.48f, dove, 0.0f);
  for (const float s : sides) cylinderEnd(batch, c, a, s);

  for (const float px : {-1.04f, 1.04f}) {
    box(batch, {px, -1.52f, -0.57f}, {0.22f, 1.88f, 0.24f}, iron);
    box(batch, {px, -0.69f, -0.57f}, {0.34f, 0.19f, 0.38f}, white);
  }
  box(batch, {0.0f, -0.57f, -0.56f}, {2.5f, 0.18f, 0.33f}, white);
  for (const float s : sides) valveStack(batch, s);

  box(batch, {0.04f, -0.81f, 0.6f}, {1.49f, 0.25f, 0.36f}, navy);
  for (int i = 0; i < 4; ++i) {
    // Four valve blocks at x −0.51, −0.2, 0.11 and 0.42. Only the last (i = 3) is orange, and each
    // gets a carbon connector and a teal tube curling under the manifold.
    const float px = static_cast<float>(i) * 0.31f - 0.51f;
    box(batch, {px, -0.61f, 0.59f}, {0.253f, 0.185f, 0.36f}, i == 3 ? orange : dove);
    box(batch, {px, -0.682f, 0.801f}, {0.175f, 0.14f, 0.074f}, carbon);
    tube(batch,
         std::array{glm::vec3(px, -0.83f, 0.796f), glm::vec3(px, -0.9f, 0.89f), glm::vec3(px, -1.07f, 0.89f),
                    glm::vec3(px, -1.16f, 0.69f)},
         0.024f, teal, true);
  }
  for (const float px : {-0.49f, 0.13f}) silencer(batch, px);

  gaugeBody(batch, airMeter(), 0.177f, orange);
  tube(batch,
       std::array{glm::vec3(1.31f, -1.65f, -0.16f), glm::vec3(1.52f, -1.65f, -0.16f),
                  glm::vec3(1.52f, -0.85f, -0.16f), glm::vec3(1.51f, -0.8f, 0.53f),
                  glm::vec3(0.72f, -0.8f, 0.53f)},
       0.052f, iron, true);
  box(batch, {0.0f, -0.36f, 0.05f}, {1.4f, 0.136f, 0.78f}, steel);
  for (const float pz : {-0.15f, 0.26f})
    batch.rod({-0.7f, -0.27f, pz}, {0.7f, -0.27f, pz}, 0.039f, chrome, 0.0f);
}

void pneumaticLive(SceneBatch& batch, float m, float c) {
  // Extension grows linearly with m. m = 0 gives e = 0.13 and a crosshead at 0.77; m = 1 gives
  // 0.65 and 1.29.
  const float e = 0.52f * m + 0.13f;
  const float q = e + 0.64f; // crosshead height
  for (const float k : sides) {
    const float px = 0.88f * k;
    const auto piston = [px](float t) { return glm::vec3(px, 0.58f + t, -0.45f); };
    // A chrome rod runs from 0.61 up to 0.58 + e + 0.055, with a brass collar just below its top.
    batch.rod(piston(0.03f), piston(e + 0.055f), 0.078f, chrome, 0.0f);
    batch.rod(piston(e + 0.021f), piston(e + 0.073f), 0.124f, brass, 0.0f);
  }
  box(batch, {0.0f, q, -0.45f}, {1.96f, 0.14f, 0.24f}, teal);
  box(batch, {0.0f, q - 0.11f, -0.45f}, {0.49f, 0.15f, 0.42f}, navy);
  // Each linkage hangs at fixed offsets below q, so it moves rigidly with the crosshead. n leans
  // towards −x on the +x side and towards +x on the −x side.
  for (const float k : sides) {
    const glm::vec3 anchor{0.21f * k, q - 0.17f, -0.42f};
    const glm::vec3 joint{0.39f * k, q - 0.54f, -0.18f};
    const glm::vec3 n = glm::normalize(glm::vec3(-0.48f * k, -0.56f, 0.35f));
    batch.rod(anchor, joint, 0.043f, chrome, 0.0f);
    batch.rod(joint - 0.024f * n, joint + 0.052f * n, 0.105f, steel, 0.0f);
    batch.rod(joint + 0.053f * n, joint + 0.19f * n, 0.054f, brass, 0.0f);
    batch.rod(joint + 0.191f * n, joint + 0.204f * n, 0.037f, carbon, 0.0f);
  }
  needle(batch, airMeter(), 0.177f, c);
}

} // namespace vantorel::MaterialMachinery
