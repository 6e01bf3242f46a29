/*
 * Builds the fixed frames of the intake, coupler, assembler and product rack, each in its own
 * frame, and provides beam, bolt and appendFrame, which the rest of the floor uses. feeder(),
 * coupler(), assembler() and rack() each keep a function-local static batch built on the first
 * call, and later calls return that same batch. appendFrame places such a batch at a station
 * position and adds two supports reaching down to the floor. beam turns a box whose length runs
 * along y onto any segment, and bolt uses a short rod along an axis.
 */
#include "scene/MaterialFloor.hpp"

#include <cmath>

namespace vantorel::MaterialFloor {

namespace {

const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);

void box(SceneBatch& batch, glm::vec3 center, glm::vec3 size, glm::vec3 color) {
  batch.add(Shape::box, center, size, identity, color, 0.0f);
}

// A cylinder standing on y; `height` along its axis.
void cylinder(SceneBatch& batch, glm::vec3 center, float radius, float height, glm::vec3 color) {
  batch.add(Shape::cylinder, center, {radius, height, radius}, identity, color, 0.0f);
}

// A short cylinder lying along z, centred on `center`.
void disc(SceneBatch& batch, glm::vec3 center, float radius, float length, glm::vec3 color) {
  // Rod along z centred on the given point.
  batch.rod(center - 0.5f * length * z, center + 0.5f * length * z, radius, color, 0);
}

SceneBatch makeFeeder() {
  SceneBatch b;
  box(b, {-0.5f, -0.73f, 0}, {2.82f, 0.23f, 2.28f}, navy);
  box(b, {-0.5f, -0.58f, 0}, {2.66f, 0.12f, 2.12f}, steel);
  for (float zu : {-1.02f, 1.02f}) {
    box(b, {-1.72f, 0.78f, zu}, {0.19f, 2.68f, 0.16f}, enamel);
    // Slanted braces from the base up to each side column.
    beam(b, {-1.17f, -0.56f, zu}, {-1.72f, 1.67f, zu}, 0.105f, 0.1f, steel);
    box(b, {-1.72f, 2.12f, zu}, {0.28f, 0.14f, 0.25f}, carbon);
  }
  box(b, {-1.7f, 2.05f, 0}, {0.33f, 0.29f, 2.33f}, navy);
  box(b, {-1.5f, 2.14f, 0}, {0.12f, 0.075f, 2.13f}, enamel);
  // Three bays at z −0.68, 0 and 0.68 from the centre, the same lanes and shelf x at which
  // stockPiles stacks blocks of kinds 0…2.
  for (std::size_t k = 0; k < 3; ++k) {
    const float zk = -0.68f + 0.68f * static_cast<float>(k);
    for (float s : {-1.0f, 1.0f}) {
      cylinder(b, {-1.61f, 0.76f, zk + 0.263f * s}, 0.041f, 2.38f, nickel);
      box(b, {-1.1f, 0.745f, zk + 0.263f * s}, {0.048f, 2.17f, 0.056f}, steel);
    }
    box(b, {-1.64f, 0.72f, zk}, {0.052f, 2.27f, 0.51f}, dark);
    box(b, {-1.34f, 1.93f, zk}, {0.7f, 0.09f, 0.61f}, enamel);
    // A tag in the bay's material colour.
    box(b, {-1.02f, 1.945f, zk}, {0.11f, 0.12f, 0.39f}, stockColors[k]);
    box(b, {-1.34f, -0.36f, zk}, {0.75f, 0.12f, 0.57f}, carbon);
    b.rod({-1.0f, -0.14f, zk - 0.24f}, {-1.0f, -0.14f, zk + 0.24f}, 0.135f, steel, 0);
    disc(b, {-1.0f, -0.14f, zk + 0.25f}, 0.088f, 0.035f, brass);
    for (float s : {-1.0f, 1.0f}) {
      // Two feed rods run from each bay toward the frame's centre.
      b.rod({-1.12f, -0.23f, zk + 0.13f * s}, {-0.02f, -0.16f, 0.1f * s}, 0.03f, nickel, 0);
    }
  }
  for (float xs : {-0.13f, 0.25f}) {
    for (float s : {-1.0f, 1.0f}) {
      box(b, {xs, -0.09f, 0.52f * s}, {0.2f, 0.94f, 0.18f}, enamel);
      box(b, {xs, 0.3f, 0.44f * s}, {0.22f, 0.18f, 0.25f}, brass);
      box(b, {xs, -0.48f, 0.44f * s}, {0.22f, 0.18f, 0.25f}, navy);
    }
    box(b, {xs, -0.56f, 0}, {0.22f, 0.11f, 1.12f}, dark);
  }
  box(b, {0.17f, -0.59f, 0.76f}, {0.68f, 0.16f, 0.38f}, carbon);
  return b;
}

SceneBatch makeCoupler() {
  SceneBatch b;
  box(b, {0, -0.74f, 0}, {1.81f, 0.23f, 2.12f}, navy);
  box(b, {0, -0.59f, 0}, {1.64f, 0.11f, 1.95f}, nickel);
  // The laminated C-core: every third sheet is bright.
  for (int i = 0; i < 9; ++i) {
    const float xs = -0.348f + 0.087f * static_cast<float>(i);
    const glm::vec3 sheet = i % 3 == 0 ? steel : dark;
    box(b, {xs, 0, -0.8f}, {0.078f, 1.82f, 0.26f}, sheet);
    box(b, {xs, -0.79f, -0.33f}, {0.078f, 0.22f, 0.94f}, sheet);
    box(b, {xs, 0.79f, -0.33f}, {0.078f, 0.22f, 0.94f}, sheet);
  }
  // Upper and lower windings at y ±0.7, each with five helix turns 0.06 apart.
  for (float s : {-1.0f, 1.0f}) {
    const float yc = 0.7f * s;
    cylinder(b, {0, yc, 0.035f}, 0.386f, 0.36f, enamel);
    for (int j = 0; j < 5; ++j) {
      b.add(Shape::helix, {0, yc - 0.12f + 0.06f * static_cast<float>(j), 0.035f}, {0.355f, 0.06f, 0.027f},
            identity, copper, 0.0f);
    }
    cylinder(b, {0, 0.882f * s, 0.035f}, 0.424f, 0.067f, dark);
    cylinder(b, {0, 0.515f * s, 0.035f}, 0.401f, 0.07f, blackIron);
    cylinder(b, {0, 0.472f * s, 0.035f}, 0.292f, 0.06f, nickel);
    for (float xt : {-0.55f, 0.55f}) {
      box(b, {xt, 0.6f * s, -0.54f}, {0.16f, 0.44f, 0.63f}, enamel);
      disc(b, {xt, 0.6f * s, -0.215f}, 0.051f, 0.033f, dark);
    }
    // A copper lead bends out from each winding to a ceramic terminal.
    const glm::vec3 bend{0.69f, 0.75f * s, 0.1f};
    b.rod({0.36f, yc + 0.12f, 0.035f}, bend, 0.042f, copper, 0);
    b.rod(bend, {0.7f, 0.79f * s, -0.41f}, 0.042f, copper, 0);
    box(b, {0.7f, 0.8f * s, -0.44f}, {0.23f, 0.14f, 0.17f}, ceramic);
  }
  box(b, {-0.73f, -0.085f, -0.69f}, {0.48f, 1.3f, 0.5f}, enamel);
  // Seven fins 0.16 apart on the cabinet's side.
  for (int j = 0; j < 7; ++j) {
    box(b, {-0.967f, -0.59f + 0.16f * static_cast<float>(j), -0.69f}, {0.115f, 0.046f, 0.52f}, steel);
  }
  for (float zc : {-0.82f, -0.56f}) {
    cylinder(b, {-0.73f, 0.705f, zc}, 0.087f, 0.33f, brass);
    b.rod({-0.73f, 0.84f, zc}, {-0.38f, 0.85f, zc}, 0.043f, dark, 0);
  }
  box(b, {-0.32f, -0.51f, 0.77f}, {0.8f, 0.15f, 0.37f}, dark);
  return b;
}

SceneBatch makeAssembler() {
  SceneBatch b;
  box(b, {0, -0.71f, 0}, {2.25f, 0.23f, 2.0f}, navy);
  box(b, {0, -0.55f, 0}, {2.1f, 0.097f, 1.88f}, nickel);
  // Two uprights at x ±0.91, each with a guide rod, a slanted brace and a cap.
  for (float xu : {-0.91f, 0.91f}) {
    box(b, {xu, 0.715f, -0.6f}, {0.27f, 2.45f, 0.35f}, enamel);
    b.rod({xu - 0.095f, -0.39f, -0.39f}, {xu - 0.095f, 1.83f, -0.39f}, 0.061f, nickel, 0);
    b.rod({xu + 0.075f, -0.39f, -0.39f}, {xu + 0.075f, 1.83f, -0.39f}, 0.044f, steel, 0);
    beam(b, {xu, -0.51f, 0.06f}, {xu, 1.57f, -0.6f}, 0.105f, 0.1f, dark);
    box(b, {xu, 1.94f, -0.6f}, {0.41f, 0.19f, 0.43f}, carbon);
  }
  box(b, {0, 1.92f, -0.6f}, {2.29f, 0.26f, 0.42f}, navy);
  box(b, {0, 2.075f, -0.6f}, {2.34f, 0.066f, 0.46f}, enamel);
  b.rod({-0.99f, 1.89f, -0.33f}, {0.99f, 1.89f, -0.33f}, 0.046f, nickel, 0);
  box(b, {0, 1.78f, -0.29f}, {0.54f, 0.4f, 0.74f}, steel);
  box(b, {0, 1.74f, -0.05f}, {0.47f, 0.5f, 0.43f}, enamel);
  cylinder(b, {0, 1.44f, 0}, 0.235f, 0.28f, carbon);
  // Five thin steel rings, 0.048 apart, around the ram housing.
  for (int j = 0; j < 5; ++j)
    cylinder(b, {0, 1.34f + 0.048f * static_cast<float>(j), 0}, 0.257f, 0.02f, steel);
  cylinder(b, {0, -0.407f, 0}, 0.65f, 0.17f, dark);
  cylinder(b, {0, -0.29f, 0}, 0.61f, 0.065f, nickel);
  b.add(Shape::torus, {0, -0.25f, 0}, {0.52f, 0.022f, 1.0f}, identity, brass, 0.0f);
  for (int j = 0; j < 3; ++j) {
    const float theta = glm::radians(120.0f * static_cast<float>(j));
    // Turning about y by −θ points the tab's length (local x) along (cos θ, 0, sin θ), away from the axis.
    b.add(Shape::box, {0.415f * std::cos(theta), -0.235f, 0.415f * std::sin(theta)}, {0.3f, 0.03f, 0.1f},
          glm::angleAxis(-theta, y), carbon, 0.0f);
  }
  // A steel plate turned 0.29 rad about y, toward the inspection table.
  b.add(Shape::box, {1.0f, -0.46f, 0.4f}, {1.19f, 0.15f, 0.56f}, glm::angleAxis(-0.29f, y), steel, 0.0f);
  // The table's nickel top is at −0.098, so a product placed at inspectionOffset sits 0.398 above
  // it.
  box(b, {1.63f, -0.2f, 1.46f}, {1.31f, 0.14f, 0.82f}, navy);
  box(b, {1.63f, -0.117f, 1.46f}, {1.28f, 0.038f, 0.79f}, nickel);
  for (float xc : {1.27f, 1.99f}) {
    for (float zc : {1.25f, 1.67f}) {
      // Corner clamps on the near row tilt −0.45 about x and on the far row +0.45.
      b.add(Shape::box, {xc, -0.03f, zc}, {0.18f, 0.21f, 0.19f},
            glm::angleAxis(zc < 1.5f ? -0.45f : 0.45f, x), dark, 0.0f);
    }
  }
  beam(b, {0.76f, -0.6f, 0.72f}, {1.43f, -0.27f, 1.46f}, 0.15f, 0.22f, steel);
  return b;
}

SceneBatch makeRack() {
  SceneBatch b;
  // Four posts at x 2.86 ± 0.67 and z ±1.98, each with nine small nickel pegs.
  for (float xp : {2.86f - 0.67f, 2.86f + 0.67f}) {
    for (float zp : {-1.98f, 1.98f}) {
      box(b, {xp, 0.1f, zp}, {0.36f, 0.15f, 0.32f}, steel);
      box(b, {xp, 2.13f, zp}, {0.125f, 4.06f, 0.14f}, navy);
      for (int j = 0; j < 9; ++j) {
        box(b, {xp - 0.07f, 0.28f + 0.44f * static_cast<float>(j), zp}, {0.012f, 0.076f, 0.046f}, nickel);
      }
    }
  }
  for (int l = 0; l < 4; ++l) {
    // Levels at 0.55, 1.67, 2.79 and 3.91; trays at z −1.425 + 0.95·m line up with archive()'s
    // columns.
    const float h = 0.55f + 1.12f * static_cast<float>(l);
    box(b, {2.86f, h, 0}, {1.42f, 0.095f, 4.02f}, steel);
    box(b, {2.18f, h - 0.055f, 0}, {0.1f, 0.145f, 4.03f}, enamel);
    box(b, {3.54f, h - 0.055f, 0}, {0.1f, 0.145f, 4.03f}, enamel);
    // The top level is the roof's deck and carries no trays.
    if (l == 3) continue;
    for (int m = 0; m < 4; ++m) {
      box(b, {2.86f, h + 0.084f, -1.425f + 0.95f * static_cast<float>(m)}, {1.24f, 0.1f, 0.79f}, dark);
    }
  }
  // Two crossed braces across the back at x 3.54.
  beam(b, {3.54f, 0.28f, -1.93f}, {3.54f, 3.83f, 1.93f}, 0.072f, 0.087f, steel);
  beam(b, {3.54f, 0.28f, 1.93f}, {3.54f, 3.83f, -1.93f}, 0.072f, 0.087f, steel);
  box(b, {2.86f, 3.98f, 0}, {1.49f, 0.21f, 4.13f}, navy);
  return b;
}

} // namespace

void bolt(SceneBatch& batch, glm::vec3 center, glm::vec3 axis) {
  // Normalises the axis.
  const glm::vec3 n = axis / std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  // A zero axis gives a NaN direction, which the rod refuses.
  batch.rod(center - 0.017f * n, center + 0.017f * n, 0.04f, dark, 0);
}

void beam(SceneBatch& batch, glm::vec3 a, glm::vec3 b, float width, float depth, glm::vec3 color,
          float glow) {
  const glm::vec3 d = b - a;
  const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
  // Written negated so a NaN length also draws nothing.
  if (!(squared > 1e-6f)) return;
  const float length = std::sqrt(squared);
  // The box's y size becomes the segment length, turned from y onto the segment's direction.
  batch.add(Shape::box, (a + b) / 2.0f, {width, length, depth}, shortestArc(y, d / length), color, glow);
}

void appendFrame(SceneBatch& batch, glm::vec3 at, const SceneBatch& rigid) {
  batch.append(rigid, at, 1.0f);
  // Two supports, 0.8 in front of and behind the station.
  for (float s : {-0.8f, 0.8f}) {
    const float zs = at.z + s;
    box(batch, {at.x, 0.085f, zs}, {0.78f, 0.15f, 0.46f}, steel);
    // The posts carry the frame 0.7 below its origin; below 0.81 they point down from 0.11.
    beam(batch, {at.x, 0.11f, zs}, {at.x, at.y - 0.7f, zs}, 0.25f, 0.29f, dark);
    // A thin diagonal brace beside each post.
    beam(batch, {at.x + 0.23f, 0.11f, zs}, {at.x - 0.2f, at.y - 0.7f, zs}, 0.059f, 0.066f, nickel);
    // A collar halfway between 0.11 and at.y − 0.7.
    box(batch, {at.x, (at.y - 0.59f) / 2.0f, zs}, {0.36f, 0.14f, 0.37f}, steel);
    bolt(batch, {at.x - 0.27f, 0.18f, zs}, y);
    bolt(batch, {at.x + 0.27f, 0.18f, zs}, y);
  }
}

const SceneBatch& feeder() {
  // Function-local static, built on the first call and reused afterwards.
  static const SceneBatch batch = makeFeeder();
  return batch;
}

const SceneBatch& coupler() {
  static const SceneBatch batch = makeCoupler();
  return batch;
}

const SceneBatch& assembler() {
  static const SceneBatch batch = makeAssembler();
  return batch;
}

const SceneBatch& rack() {
  static const SceneBatch batch = makeRack();
  return batch;
}

} // namespace vantorel::MaterialFloor
