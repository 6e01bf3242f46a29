/*
 * Draws the laser-cell station. encoderBody adds the stand, table, cabinet and pedestal, and
 * encoderLive adds the moving arm each frame from the motion value, channel value and load. Both
 * place parts around robotBase, so the pedestal's top and the arm's turntable meet there.
 * encoderLive solves a two-link arm: it picks the head's aim from the motion value and backs off
 * from the workpiece to find the wrist. It then places the elbow by circle intersection and builds
 * links with shellLink and joints with bearing, all hinged about one axis n.
 */
#include "scene/MaterialMachinery.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel::MaterialMachinery {

namespace {

constexpr std::array<float, 2> sides{-1.0f, 1.0f};

// A rod parallel to y from height y1 to y2 at (px, pz).
void vertical(SceneBatch& batch, float px, float pz, float y1, float y2, float radius, glm::vec3 color) {
  batch.rod({px, y1, pz}, {px, y2, pz}, radius, color, 0.0f);
}

} // namespace

void encoderBody(SceneBatch& batch) {
  feet(batch, 0.58f, 0.55f, -3.6f, {-1.1f, 0.96f}, {-0.76f, 0.66f});
  box(batch, {-0.16f, -3.36f, -0.08f}, {3.28f, 0.19f, 2.0f}, navy);

  // Three support columns, each a stack of sleeves at one (px, pz): a steel base collar, an iron
  // shaft, three steel bands, a chrome sleeve and a brass cap.
  constexpr std::array<std::array<double, 2>, 3> columns{{{-0.45, -0.32}, {0.5, -0.35}, {0.02, 0.49}}};
  for (const auto& column : columns) {
    const float px = static_cast<float>(column[0]);
    const float pz = static_cast<float>(column[1]);
    vertical(batch, px, pz, -3.26f, -3.07f, 0.191f, steel);
    vertical(batch, px, pz, -3.08f, -0.88f, 0.116f, iron);
    // Each band ends at −3.26 + v and is 0.062 tall, so v = 0.41 spans −2.912 to −2.85.
    for (const float v : {0.41f, 1.42f, 2.3f})
      vertical(batch, px, pz, -3.26f + v - 0.062f, -3.26f + v, 0.137f, steel);
    vertical(batch, px, pz, -0.91f, -0.44f, 0.122f, chrome);
    vertical(batch, px, pz, -0.47f, -0.39f, 0.159f, brass);
  }

  box(batch, {0.0f, -0.36f, 0.0f}, {1.43f, 0.15f, 1.11f}, navy);
  for (const float px : {-0.62f, 0.62f}) {
    box(batch, {px, -0.25f, 0.0f}, {0.077f, 0.075f, 1.0f}, chrome);
    bolt(batch, {px, -0.209f, -0.37f}, y, 0.032f, true);
    bolt(batch, {px, -0.209f, 0.37f}, y, 0.032f, true);
  }

  // The pedestal stacks up under robotBase and stops 0.13 below it, just under where encoderLive's
  // turntable starts at 0.127 below.
  const glm::vec3 b = robotBase;
  vertical(batch, b.x, b.z, b.y - 2.07f, b.y - 1.87f, 0.39f, steel);
  vertical(batch, b.x, b.z, b.y - 1.87f, b.y - 0.69f, 0.275f, navy);
  flange(batch, {b.x, b.y - 0.685f, b.z}, {b.x, b.y - 0.59f, b.z}, 0.34f, 6, chrome);
  vertical(batch, b.x, b.z, b.y - 0.58f, b.y - 0.16f, 0.287f, white);
  vertical(batch, b.x, b.z, b.y - 0.177f, b.y - 0.13f, 0.325f, iron);

  box(batch, {0.7f, -2.6f, 0.48f}, {0.65f, 0.89f, 0.68f}, dove);
  // The slatted panel sits at z 0.83, just in front of the cabinet face at 0.48 + 0.68/2 = 0.82.
  louvredPanel(batch, {0.7f, -2.59f, 0.83f}, 0.51f, 0.52f, 7);
  tube(batch,
       std::array{glm::vec3(0.37f, -2.45f, 0.54f), glm::vec3(0.21f, -2.55f, 0.54f),
                  glm::vec3(0.15f, -3.14f, 0.54f), glm::vec3(-0.85f, -3.14f, 0.54f),
                  glm::vec3(-1.02f, -2.72f, 0.54f)},
       0.036f, carbon, true);
}

// Builds one arm link from a to b as two side plates at ±0.73r along c, each with an iron strip
// and two bolts, plus a central navy rod. u runs along the link and s across it, perpendicular to
// u and c. For both to normalize, a and b must differ and c must not lie along b − a.
void shellLink(SceneBatch& batch, glm::vec3 a, glm::vec3 b, glm::vec3 c, float r, glm::vec3 color) {
  const float length = glm::length(b - a);
  const glm::vec3 u = (b - a) / length;
  const glm::vec3 s = glm::normalize(glm::cross(u, c));
  for (const float j : sides) {
    // Each plate ends 0.38r short of a and 0.36r short of b, so it stops before the joint centres.
    const glm::vec3 p0 = a + 0.38f * r * u + 0.73f * r * j * c;
    const glm::vec3 p1 = b - 0.36f * r * u + 0.73f * r * j * c;
    beam(batch, p0, p1, 0.58f * r, 0.97f * r, color);
    beam(batch, p0 + 0.18f * length * u + 0.27f * r * s, p1 - 0.17f * length * u + 0.27f * r * s, 0.19f * r,
         0.25f * r, iron);
    // The bolts sit at 21% and 76% of the length from a, just outside the plate at 1.02r, and
    // point away along j·c.
    bolt(batch, a + 0.21f * length * u + 1.02f * r * j * c, j * c, 0.098f * r, true);
    bolt(batch, a + 0.76f * length * u + 1.02f * r * j * c, j * c, 0.098f * r, true);
  }
  batch.rod(a + 0.15f * length * u, b - 0.14f * length * u, 0.39f * r, navy, 0.0f);
}

// Draws a joint at p along axis. An iron core 1.56·size long runs through it, and each side gets a
// coloured housing, a steel cap with four bolts at 45° + 90°k, a navy centre boss and an orange
// marker box.
void bearing(SceneBatch& batch, glm::vec3 p, glm::vec3 axis, float size, glm::vec3 color) {
  const glm::vec3 n0 = glm::normalize(axis);
  batch.rod(p - 0.78f * size * n0, p + 0.78f * size * n0, size, iron, 0.0f);
  const float capRadius = 0.71f * size;
  const float boltRadius = std::min(0.115f * capRadius, 0.048f);
  const float circle = 0.81f * capRadius;
  for (const float j : sides) {
    const glm::vec3 nj = glm::normalize(j * axis);
    const glm::vec3 c = p + 0.79f * size * j * axis;
    // Each side builds its own frame from its signed normal, so for j = −1 the bolt circle and the
    // marker are laid out in the flipped face frame.
    const Axis face(c, nj);
    batch.rod(c - 0.01f * size * nj, c + 0.12f * size * nj, 0.96f * size, color, 0.0f);
    batch.rod(c + 0.118f * size * nj, c + 0.2f * size * nj, capRadius, steel, 0.0f);
    for (const float degrees : {45.0f, 135.0f, 225.0f, 315.0f}) {
      const float theta = glm::radians(degrees);
      bolt(batch,
           c + (0.2f * size + 0.001f) * nj + face.right * (circle * std::cos(theta)) +
               face.up * (circle * std::sin(theta)),
           nj, boltRadius, true);
    }
    batch.rod(c + 0.202f * size * nj, c + 0.225f * size * nj, 0.39f * size, navy, 0.0f);
    batch.add(Shape::box, c + 0.23f * size * face.up + 0.232f * size * nj,
              {0.07f * size, 0.35f * size, 0.034f * size}, face.rotation, orange, 0.0f);
  }
}

void encoderLive(SceneBatch& batch, float m, float c, float load, float surface, glm::vec3 center) {
  const glm::vec3 base = robotBase;
  const glm::vec3 shoulder = base + 0.52f * y;

  // Kinematics: the head aims down at the top of the workpiece, the elbow follows from the wrist.
  const glm::vec3 target = center + glm::vec3(0.45f * (m - 0.5f), surface, 0.0f);
  // The aim tilts with m: before normalizing, m = 0 gives (−0.62, 0.86, 0.47) and m = 1 gives
  // (0.56, 0.86, 0.21). The target also slides 0.45(m − 0.5) in x, so m = 0.5 centres it.
  const glm::vec3 d = glm::normalize(glm::vec3(1.18f * m - 0.62f, 0.86f, 0.47f - 0.26f * m));
  // A heavier load brings the head closer: load 0 gives 0.445 and load 1 gives 0.37.
  const float standOff = 0.37f + 0.075f * (1.0f - load);
  const glm::vec3 tip = target + standOff * d;
  const glm::vec3 wrist = tip + 0.6f * d;
  const glm::vec3 delta = wrist - shoulder;
  const float reach = glm::length(delta);
  const glm::vec3 u = delta / reach;
  // Circle intersection with 2.1904 = 1.48² as the shoulder–elbow length squared and 2.1904 −
  // 0.2304 = 1.96 as the elbow–wrist one. along is the elbow's distance along u, and bend is its
  // offset along l.
  const float along = (reach * reach + 0.2304002f) / (2.0f * reach);
  // When the wrist is out of reach, the max clamps bend to 0 and the arm lies straight along u. A
  // zero reach makes along NaN, which std::max passes through, and the isnan check then sets bend
  // to 0.
  float bend = std::sqrt(std::max(2.1904f - along * along, 0.0f));
  if (std::isnan(bend)) bend = 0.0f;
  const glm::vec3 reference{-0.98f, 0.82f, 0.4f};
  // Removing u's component from reference gives the bend direction l, perpendicular to u. n = u ×
  // l is then the hinge axis shared by the yoke, both links and all three bearings.
  const glm::vec3 l = glm::normalize(reference - u * glm::dot(u, reference));
  const glm::vec3 elbow = shoulder + along * u + bend * l;
  const glm::vec3 n = glm::normalize(glm::cross(u, l));
  // The turret box below is rotated by yaw about y, facing the wrist's horizontal direction.
  const float yaw = std::atan2(delta.x, delta.z);

  batch.rod(base - glm::vec3(0.0f, 0.127f, 0.0f), base - glm::vec3(0.0f, 0.035f, 0.0f), 0.297f, iron, 0.0f);
  batch.rod(base - glm::vec3(0.0f, 0.024f, 0.0f), base + glm::vec3(0.0f, 0.07f, 0.0f), 0.319f, white, 0.0f);
  // Eight turntable bolts sit on a 0.25839 circle, offset half a step so the first lies at 22.5°.
  for (int j = 0; j < 8; ++j) {
    const float theta = (static_cast<float>(j) + 0.5f) * 6.283185f * 0.125f;
    const glm::vec3 at = base + glm::vec3(0.0f, 0.071f, 0.0f) +
                         glm::vec3(-1.0f, 0.0f, 0.0f) * (0.25839f * std::cos(theta)) +
                         glm::vec3(0.0f, 0.0f, 1.0f) * (0.25839f * std::sin(theta));
    bolt(batch, at, y, 0.036685f, true);
  }
  batch.add(Shape::box, base + glm::vec3(0.0f, 0.21f, 0.0f), {0.42f, 0.34f, 0.39f},
            glm::quat(std::cos(yaw / 2.0f), 0.0f, std::sin(yaw / 2.0f), 0.0f), navy, 0.0f);
  for (const float k : sides) {
    // Two yoke plates rise from the turret to the shoulder, one on each side along n.
    beam(batch, base + glm::vec3(0.0f, 0.11f, 0.0f) + 0.17f * k * n, shoulder + 0.19f * k * n, 0.155f, 0.18f,
         white);
  }
  shellLink(batch, shoulder, elbow, n, 0.248f, white);
  shellLink(batch, elbow, wrist, n, 0.176f, dove);
  bearing(batch, shoulder, n, 0.263f, white);
  bearing(batch, elbow, n, 0.218f, white);
  bearing(batch, wrist, n, 0.145f, brass);

  const glm::vec3 u1 = glm::normalize(elbow - shoulder);
  const glm::vec3 u2 = glm::normalize(wrist - elbow);
  const glm::vec3 v = glm::normalize(glm::cross(n, u1));
  // The lift cylinder is offset along v, the perpendicular to the upper link within the arm's
  // plane. The chrome rod runs end to end, and the teal barrel covers the first 66% from the foot.
  const glm::vec3 liftFoot = shoulder + 0.16f * u1 + 0.21f * v;
  const glm::vec3 liftHead = elbow + 0.17f * u2 + 0.12f * v;
  batch.rod(liftFoot, liftHead, 0.043f, chrome, 0.0f);
  batch.rod(liftFoot, liftFoot + 0.66f * (liftHead - liftFoot), 0.076f, teal, 0.0f);

  tube(batch,
       std::array{base + 0.23f * n, shoulder - 0.12f * u1 + 0.25f * n, shoulder + 0.27f * u1 + 0.205f * n,
                  elbow - 0.23f * u1 + 0.19f * n, elbow + 0.13f * v + 0.23f * n,
                  elbow + 0.21f * u2 + 0.17f * n, wrist - 0.14f * u2 + 0.147f * n, wrist + 0.12f * n},
       0.026f, carbon, true);

  const Axis head(tip, d);
  // Head parts are placed at fixed distances along d from tip. The lens rod's last argument grows
  // from 0.22 with the channel value c.
  batch.rod(tip + 0.012f * d, tip + 0.054f * d, 0.144f, optical, 0.22f + 0.33f * c);
  batch.rod(tip + 0.023f * d, tip + 0.08f * d, 0.179f, iron, 0.0f);
  batch.rod(tip + 0.08f * d, tip + 0.28f * d, 0.147f, steel, 0.0f);
  for (const float r : {0.11f, 0.14f, 0.17f})
    batch.rod(tip + (r - 0.012f) * d, tip + r * d, 0.158f, navy, 0.0f);
  batch.add(Shape::box, tip + 0.352f * d, {0.36f, 0.282f, 0.213f}, head.rotation, white, 0.0f);
  batch.add(Shape::box, tip + 0.486f * d, {0.276f, 0.239f, 0.08f}, head.rotation, navy, 0.0f);
  batch.rod(tip + 0.475f * d, tip + 0.61f * d, 0.094f, chrome, 0.0f);
  for (int k = 0; k < 5; ++k) {
    // Five steel fins are spaced 0.034 along d, each offset 0.143 along head.up.
    batch.add(Shape::box, tip + 0.143f * head.up + (0.279f + 0.034f * static_cast<float>(k)) * d,
              {0.25f, 0.039f, 0.016f}, head.rotation, steel, 0.0f);
  }

  for (const float k : sides) {
    const glm::vec3 r = head.right * k;
    // Two teal hoses run from the head's sides back to the wrist, one for each sign of head.right.
    tube(batch,
         std::array{tip + 0.13f * r - 0.02f * head.up + 0.33f * d,
                    tip + 0.207f * r - 0.04f * head.up + 0.37f * d,
                    tip + 0.207f * r - 0.042f * head.up + 0.49f * d, wrist + 0.12f * k * n},
         0.019f, teal, true);
  }

  // Beam and spot appear only when both load and channel pass small thresholds, and a NaN in
  // either fails the test. Their last arguments grow linearly with load.
  if (load > 0.001f && c > 0.005f) {
    batch.rod(tip, target, 0.009f, red, 0.6f + 1.6f * load);
    batch.add(Shape::sphere, target, {0.029f, 0.011f, 0.029f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), orange,
              1.1f + 1.3f * load);
  }
}

} // namespace vantorel::MaterialMachinery
