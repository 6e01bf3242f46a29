/*
 * Draws the hydraulic press station. pressBody adds the posts, bed, crown with two cylinders,
 * hoses, gauge and height scale. pressLive adds the lower die, crosshead, platens and piston rods
 * for one frame. pressLive eases the stroke t with a smoothstep and moves the die top and the
 * press face between their rest heights and the workpiece surface h. Both use postsX, postsZ and
 * the cylinder positions, so the sliding sleeves ring the posts and the piston rods rise into the
 * crown cylinders.
 */
#include "scene/MaterialMachinery.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel::MaterialMachinery {

namespace {

constexpr std::array<float, 2> sides{-1.0f, 1.0f};
constexpr std::array<float, 7> ribs{-1.34f, -0.88f, -0.42f, 0.0f, 0.42f, 0.88f, 1.34f};
constexpr std::array<float, 5> crossMembers{-1.62f, -0.77f, 0.0f, 0.77f, 1.62f};
constexpr std::array<float, 4> bedSlots{-1.28f, -1.05f, 1.05f, 1.28f};
constexpr std::array<float, 5> crownPlates{-1.34f, -0.7f, 0.0f, 0.7f, 1.34f};
constexpr std::array<float, 4> crownCrossBeams{-1.49f, -0.67f, 0.67f, 1.49f};
constexpr std::array<float, 2> cylinders{-0.66f, 0.66f};
constexpr std::array<float, 3> cylinderBands{0.24f, 0.86f, 1.15f};

void vertical(SceneBatch& batch, float px, float pz, float y1, float y2, float radius, glm::vec3 color) {
  batch.rod({px, y1, pz}, {px, y2, pz}, radius, color, 0.0f);
}

// Away from the press centre, from a beam at depth pz.
float outward(float pz, float amount) {
  // The shift takes the sign of pz: pz = −0.8 with amount 0.207 gives −1.007, and pz = +0 counts
  // as positive.
  return pz + std::copysign(amount, pz);
}

// One press post, bottom to top: foot, 4-bolt flange, iron base, steel collar, chrome guide, then
// iron, chrome and brass at the crown.
void column(SceneBatch& batch, float px, float pz) {
  foot(batch, {px, -3.1f, pz}, 0.79f, 0.69f);
  flange(batch, {px, -2.92f, pz}, {px, -2.62f, pz}, 0.316f, 4, navy);
  vertical(batch, px, pz, -2.63f, -0.9f, 0.189f, iron);
  vertical(batch, px, pz, -0.95f, -0.54f, 0.205f, steel);
  vertical(batch, px, pz, -0.56f, 2.21f, 0.131f, chrome);
  vertical(batch, px, pz, -0.584f, -0.5f, 0.207f, brass);
  vertical(batch, px, pz, 2.1f, 2.3f, 0.239f, iron);
  vertical(batch, px, pz, 2.3f, 2.53f, 0.16f, chrome);
  vertical(batch, px, pz, 2.443f, 2.53f, 0.206f, brass);
}

// Crown cylinder from 1.92 up: an 8-bolt base flange, then a navy barrel to 3.07 with iron bands
// ending at 2.16, 2.78 and 3.07. A 6-bolt top flange and a stub rod finish it.
void crownCylinder(SceneBatch& batch, float px) {
  flange(batch, {px, 1.92f, 0.0f}, {px, 2.04f, 0.0f}, 0.314f, 8, steel);
  vertical(batch, px, 0.0f, 2.041f, 3.07f, 0.263f, navy);
  for (const float t : cylinderBands) vertical(batch, px, 0.0f, 1.92f + t - 0.066f, 1.92f + t, 0.274f, iron);
  flange(batch, {px, 3.065f, 0.0f}, {px, 3.16f, 0.0f}, 0.32f, 6, dove);
  vertical(batch, px, 0.0f, 3.16f, 3.32f, 0.143f, steel);
  for (int j = 0; j < 4; ++j) {
    // Four chrome tie rods on a 0.269 circle at 45°, 135°, 225° and 315°.
    const float phi = static_cast<float>(j) * 6.283185f * 0.25f + 0.7854f;
    const float dx = 0.269f * std::cos(phi);
    const float dz = 0.269f * std::sin(phi);
    batch.rod({px - dx, 2.05f, dz}, {px - dx, 3.06f, dz}, 0.026f, chrome, 0.0f);
  }
}

} // namespace

void pressBody(SceneBatch& batch) {
  // A column at every pairing of postsX and postsZ.
  for (const float px : postsX) {
    for (const float pz : postsZ) column(batch, px, pz);
  }

  for (const float pz : postsZ) {
    box(batch, {0.0f, -0.96f, pz}, {3.73f, 0.52f, 0.41f}, navy);
    box(batch, {0.0f, -0.723f, pz}, {3.8f, 0.1f, 0.45f}, steel);
    box(batch, {0.0f, -1.25f, pz}, {3.7f, 0.088f, 0.49f}, dove);
    // Ribs sit on each bed beam's outer side, pushed 0.207 away from z = 0 by outward.
    for (const float px : ribs) box(batch, {px, -1.012f, outward(pz, 0.207f)}, {0.075f, 0.36f, 0.082f}, iron);
  }
  for (const float px : crossMembers) box(batch, {px, -0.93f, 0.0f}, {0.2f, 0.42f, 2.13f}, iron);

  box(batch, {0.0f, -0.65f, 0.0f}, {3.47f, 0.149f, 2.19f}, white);
  box(batch, {0.0f, -0.508f, 0.0f}, {1.86f, 0.144f, 1.22f}, iron);
  box(batch, {0.0f, -0.374f, 0.0f}, {1.41f, 0.103f, 0.91f}, steel);
  for (const float px : bedSlots) box(batch, {px, -0.569f, 0.0f}, {0.054f, 0.015f, 1.9f}, carbon);

  for (const float k : sides) {
    beam(batch, {1.62f * k, -2.58f, -1.1f}, {0.77f * k, -1.16f, -1.1f}, 0.126f, 0.13f, steel);
    beam(batch, {1.64f * k, -2.74f, 0.96f}, {1.64f * k, -1.02f, -0.55f}, 0.12f, 0.12f, iron);
  }

  for (const float pz : postsZ) {
    box(batch, {0.0f, 2.07f, pz}, {3.8f, 0.38f, 0.43f}, white);
    box(batch, {0.0f, 1.87f, pz}, {3.85f, 0.08f, 0.48f}, navy);
    box(batch, {0.0f, 2.3f, pz}, {3.82f, 0.095f, 0.48f}, steel);
    for (const float px : crownPlates) {
      box(batch, {px, 2.09f, outward(pz, 0.222f)}, {0.16f, 0.24f, 0.041f}, dove);
      // Each plate's bolt points away from the press centre along z, with the sign taken from pz.
      bolt(batch, {px, 2.09f, outward(pz, 0.247f)}, {0.0f, 0.0f, std::copysign(1.0f, pz)}, 0.045f, true);
    }
  }
  for (const float px : crownCrossBeams) {
    box(batch, {px, 2.1f, 0.0f}, {0.36f, 0.37f, 2.2f}, iron);
    box(batch, {px, 2.31f, 0.0f}, {0.4f, 0.083f, 2.2f}, dove);
  }
  for (const float px : cylinders) crownCylinder(batch, px);

  // Two hoses run from the cylinder tops round the +x side and down to the bed. The copper one
  // crosses at 2.66, above the steel one at 2.54.
  tube(batch,
       std::array{glm::vec3(-0.66f, 2.49f, -0.19f), glm::vec3(-0.66f, 2.66f, -0.46f),
                  glm::vec3(1.76f, 2.66f, -0.46f), glm::vec3(1.98f, 2.47f, -0.46f),
                  glm::vec3(1.98f, -0.65f, -0.46f), glm::vec3(1.76f, -0.81f, -0.46f)},
       0.039f, copper, true);
  tube(batch,
       std::array{glm::vec3(0.66f, 2.49f, -0.19f), glm::vec3(0.66f, 2.54f, -0.46f),
                  glm::vec3(1.76f, 2.54f, -0.46f), glm::vec3(1.98f, 2.35f, -0.46f),
                  glm::vec3(1.98f, -0.65f, -0.46f), glm::vec3(1.76f, -0.81f, -0.46f)},
       0.039f, steel, true);

  box(batch, {1.67f, 1.52f, 0.31f}, {0.33f, 0.41f, 0.37f}, navy);
  gaugeBody(batch, pressGauge(), 0.173f, orange);

  // Height scale: 24 white ticks every 0.081 from −0.2 to 1.663, every fourth one wider.
  // pressLive's orange marker moves beside it at crosshead height.
  box(batch, {1.86f, 0.72f, 1.1f}, {0.088f, 2.04f, 0.104f}, iron);
  for (int i = 0; i < 24; ++i) {
    box(batch, {1.86f, -0.2f + 0.081f * static_cast<float>(i), 1.158f},
        {i % 4 == 0 ? 0.077f : 0.039f, 0.012f, 0.011f}, white);
  }

  for (const float px : {-0.82f, 0.82f}) {
    box(batch, {px, -0.49f, 0.05f}, {0.13f, 0.16f, 0.85f}, brass);
    bolt(batch, {px, -0.407f, -0.24f}, y, 0.042f, true);
    bolt(batch, {px, -0.407f, 0.34f}, y, 0.042f, true);
  }
}

void pressLive(SceneBatch& batch, float t, float c, float h) {
  // The stroke reaches its end at t = 0.58 and holds there. s is a smoothstep of u, so u = 0.25
  // gives 0.156 and u = 0.5 gives 0.5.
  const float u = std::min(std::min(t, 1.0f) / 0.58f, 1.0f);
  const float s = u * u * (3.0f - 2.0f * u);

  // The lower die's bottom stays on the die face; its top rises to the workpiece's underside.
  const float dieTop = (0.315f - h) * s - 0.315f;
  // The box is centred dieHeight/2 below its top, so its bottom stays at −0.324. At s = 0 the top
  // is −0.315 and the die 0.009 tall. At s = 1 the top is −h, so h = 0.14 makes the die 0.184
  // tall.
  const float dieHeight = dieTop + 0.324f;
  box(batch, {0.0f, dieTop - dieHeight / 2.0f, 0.0f}, {0.98f, dieHeight, 0.68f}, steel);

  // The face drops from 1.285 at rest to h at full stroke; h = 0.14 and s = 0.5 give 0.7125.
  const float face = (h - 1.285f) * s + 1.285f;
  const float crosshead = face + 0.4f;

  for (const float px : postsX) {
    for (const float pz : postsZ) {
      const glm::vec3 p{px, crosshead, pz};
      // e lies inward of each post at 45% of its x and 16% of its z, so each white arm ties a post
      // sleeve to the crosshead.
      const glm::vec3 e{0.45f * px, crosshead, 0.16f * pz};
      vertical(batch, px, pz, crosshead - 0.13f, crosshead + 0.149f, 0.211f, navy);
      vertical(batch, px, pz, crosshead - 0.149f, crosshead - 0.08f, 0.221f, brass);
      vertical(batch, px, pz, crosshead + 0.108f, crosshead + 0.15f, 0.225f, steel);
      beam(batch, p, e, 0.195f, 0.225f, white);
      batch.rod(p + glm::vec3(0.0f, 0.105f, 0.0f), e + glm::vec3(0.0f, 0.105f, 0.0f), 0.049f, steel, 0.0f);
    }
  }

  box(batch, {0.0f, crosshead, 0.0f}, {2.15f, 0.26f, 0.9f}, navy);
  box(batch, {0.0f, crosshead + 0.139f, 0.0f}, {1.93f, 0.085f, 0.87f}, dove);
  box(batch, {0.0f, face + 0.213f, 0.0f}, {1.72f, 0.118f, 1.01f}, orange);
  box(batch, {0.0f, face + 0.116f, 0.0f}, {1.56f, 0.103f, 0.95f}, iron);
  // The lowest plate's bottom is exactly at face: its centre is face + 0.033 and its half-height
  // 0.033.
  box(batch, {0.0f, face + 0.033f, 0.0f}, {1.32f, 0.066f, 0.83f}, steel);

  for (const float px : cylinders) {
    const float b = crosshead + 0.18f;
    // The piston rods reach up into the fixed crown cylinders at 2.03 over the whole stroke.
    vertical(batch, px, 0.0f, b, b + std::max(2.03f - b, 0.06f), 0.145f, chrome);
    vertical(batch, px, 0.0f, b - 0.013f, b + 0.052f, 0.196f, brass);
    vertical(batch, px, 0.0f, b + 0.076f, b + 0.118f, 0.166f, iron);
  }

  // Marker beside the scale from pressBody, moving with the crosshead.
  box(batch, {1.79f, crosshead, 1.142f}, {0.24f, 0.043f, 0.078f}, orange);
  bolt(batch, {-0.59f, face + 0.216f, 0.512f}, z, 0.032f, true);
  bolt(batch, {0.59f, face + 0.216f, 0.512f}, z, 0.032f, true);

  needle(batch, pressGauge(), 0.173f, c);
}

} // namespace vantorel::MaterialMachinery
