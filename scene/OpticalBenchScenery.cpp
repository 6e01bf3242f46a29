/*
 * Builds the optical bench's fixed scenery in bench coordinates: a stacked deck with rim, top
 * plate and spokes, the graduated scale with two verniers, a pedestal under each node, and cable
 * runs from four nodes out to the rim. Parts are placed around deck with the horizontal direction
 * helpers, and node-based parts take their x and z from VantorelLayout. bench() keeps buildBench's
 * result in a function-local static built on first call.
 */
#include "scene/OpticalBench.hpp"

#include <cmath>
#include <numbers>

namespace vantorel::OpticalBench {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
const glm::quat identity{1.0f, 0.0f, 0.0f, 0.0f};

// dir(a) is the horizontal unit vector at angle a in the xz plane. side(a) is that vector turned a
// quarter turn, equal to dir(a + pi/2).
glm::vec3 dir(float a) {
  return {std::cos(a), 0.0f, std::sin(a)};
}
glm::vec3 side(float a) {
  return {-std::sin(a), 0.0f, std::cos(a)};
}
// The turn by -a about +y, which carries local +x onto dir(a).
glm::quat turnedBy(float a) {
  return {std::cos(-a / 2.0f), 0.0f, std::sin(-a / 2.0f), 0.0f};
}
glm::vec3 lift(float y) {
  return {0.0f, y, 0.0f};
}

// A box's size.x lies along dir(angle), so radial parts pass their polar angle and their x extent
// runs outward from the deck's centre.
void box(SceneBatch& batch, glm::vec3 center, glm::vec3 size, float angle, glm::vec3 color) {
  batch.add(Shape::box, center, size, turnedBy(angle), color, 0.0f);
}

void ring(SceneBatch& batch, glm::vec3 center, float radius, float tube, glm::vec3 color) {
  batch.add(Shape::torus, center, {radius, tube, 1.0f}, identity, color, 0.0f);
}

void buildDeck(SceneBatch& batch) {
  struct Disc {
    float drop, radius, height;
    glm::vec3 color;
  };
  // drop is each disc's centre below the deck surface. With height 0.2, the first disc spans drops
  // -0.205 to -0.005.
  const Disc stack[] = {
      {-0.105f, 4.42f, 0.2f, graphite},   {-0.216f, 4.4f, 0.023f, titanium},
      {-0.286f, 4.2f, 0.13f, cut},        {-0.394f, 4.33f, 0.09f, blackSteel},
      {-0.448f, 4.07f, 0.028f, titanium}, {-0.59f, 2.57f, 0.3f, blackSteel},
      {-0.79f, 3.32f, 0.105f, graphite},
  };
  for (const Disc& d : stack) cylinder(batch, deck + lift(d.drop), d.radius, d.height, d.color);
  ring(batch, deck + lift(-0.397f), 4.32f, 0.019f, brass);
  ring(batch, deck + lift(-0.841f), 3.25f, 0.021f, blackSteel);
}

void buildRim(SceneBatch& batch) {
  // Twenty blocks, each with a radial brass pin and a cap, sit half a step off the axes at 9°, 27°
  // and so on. Every second position also gets a strut that climbs from radius 3.07 to 3.75 and
  // swings 0.08 rad ahead.
  for (int i = 0; i < 20; ++i) {
    const float a = (float(i) + 0.5f) * 2.0f * pi / 20.0f;
    box(batch, deck + 4.23f * dir(a) + lift(-0.29f), {0.23f, 0.105f, 0.28f}, a, titanium);
    batch.rod(deck + 4.32f * dir(a) + lift(-0.29f), deck + 4.359f * dir(a) + lift(-0.29f), 0.029f, brass,
              0.0f);
    box(batch, deck + 4.387f * dir(a) + lift(-0.082f), {0.062f, 0.063f, 0.21f}, a, cut);
    if (i % 2 == 0) {
      batch.rod(deck + 3.07f * dir(a) + lift(-0.735f), deck + 3.75f * dir(a + 0.08f) + lift(-0.46f), 0.08f,
                titanium, 0.0f);
      batch.rod(deck + 3.07f * dir(a) + lift(-0.726f), deck + 3.07f * dir(a) + lift(-0.666f), 0.14f, brass,
                0.0f);
    }
  }
}

void buildTopPlate(SceneBatch& batch) {
  cylinder(batch, deck + lift(-0.001f), 2.16f, 0.025f, blackSteel);
  ring(batch, deck + lift(0.012f), 2.17f, 0.017f, cut);
  ring(batch, deck + lift(0.007f), 2.23f, 0.009f, titanium);
}

void buildSpokes(SceneBatch& batch) {
  for (int j = 0; j < 12; ++j) {
    // Twelve spokes, one every 30 degrees, run from radius 2.34, just outside the top plate's
    // rings, out to 3.88.
    const float a = float(j) * 30.0f * pi / 180.0f;
    batch.rod(deck + 2.34f * dir(a), deck + 3.88f * dir(a), 0.013f, cut, 0.0f);
    cylinder(batch, deck + 3.84f * dir(a + 0.037f) + lift(0.003f), 0.052f, 0.017f, blackSteel);
    // The washer sits a little off the spoke, but keeps the spoke's heading.
    box(batch, deck + 3.84f * dir(a + 0.037f) + lift(0.013f), {0.054f, 0.008f, 0.012f}, a, titanium);
  }
}

struct Pedestal {
  glm::vec3 p;
  float r, c;
};

void buildPedestal(SceneBatch& batch, int k, const Pedestal& pedestal) {
  const glm::vec3 p = pedestal.p;
  const float r = pedestal.r;
  const float f = deck.y + 0.02f;
  const glm::vec3 t = p - lift(pedestal.c);
  const glm::vec3 foot{p.x, f, p.z};

  cylinder(batch, foot + lift(0.045f), r, 0.11f, titanium);
  cylinder(batch, foot + lift(0.105f), 0.85f * r, 0.035f, blackSteel);
  ring(batch, foot + lift(0.087f), 0.9f * r, 0.015f, brass);
  batch.rod(foot + lift(0.1f), t - lift(0.14f), 0.39f * r, blackSteel, 0.0f);
  for (int l = 0; l < 3; ++l) {
    // The three braces are 120 degrees apart, and the whole set turns by 0.37 rad per pedestal
    // index, so the pattern differs from one pedestal to the next.
    const float a = 0.37f * float(k) + float(l) * 120.0f * pi / 180.0f;
    cylinder(batch, foot + lift(0.105f) + 0.78f * r * dir(a), 0.032f, 0.03f, nickel);
    batch.rod(foot + lift(0.17f) + 0.56f * r * dir(a), t - lift(0.058f) + 0.34f * r * dir(a), 0.027f,
              titanium, 0.0f);
  }
  const float a = 0.37f * float(k) - 0.38f;
  // The mid collar sits 47% of the way from foot to top. Its handwheel arm points at 0.37k - 0.38
  // rad, a fixed offset from the braces' first heading.
  const glm::vec3 m = 0.53f * foot + 0.47f * t;
  cylinder(batch, m, 0.53f * r, 0.078f, titanium);
  box(batch, m + 0.34f * r * dir(a), {0.17f, 0.095f, 0.13f}, a, graphite);
  batch.rod(m + 0.38f * r * dir(a), m + 0.85f * r * dir(a), 0.028f, brass, 0.0f);
  batch.rod(m + 0.72f * r * dir(a), m + r * dir(a), 0.057f, gunmetalWheel, 0.0f);
  batch.rod(m + r * dir(a), m + (r + 0.008f) * dir(a), 0.04f, nickel, 0.0f);
  batch.rod(t - lift(0.036f), t - lift(0.15f), 0.54f * r, brass, 0.0f);
  cylinder(batch, t - lift(0.042f), 0.69f * r, 0.088f, graphite);
}

} // namespace

void buildScale(SceneBatch& batch) {
  ring(batch, deck + lift(0.004f), 4.28f, 0.012f, titanium);
  ring(batch, deck + lift(0.004f), 4.03f, 0.009f, cut);
  const glm::vec3 dimmed = titanium * 0.83f;
  // The scale has 120 ticks, one every 3 degrees. Every tenth (30°) is long and brass, and every
  // other fifth (15°) is mid length. A 0.172 major tick is centred at 4.164.
  for (int k = 0; k < 120; ++k) {
    const float a = float(k) * 3.0f * pi / 180.0f;
    float length = 0.059f, width = 0.011f;
    glm::vec3 color = dimmed;
    if (k % 10 == 0) {
      length = 0.172f, width = 0.025f, color = brass;
    } else if (k % 5 == 0) {
      length = 0.125f;
    }
    // Every tick ends on the same outer radius.
    box(batch, deck + (4.25f - length / 2.0f) * dir(a) + lift(0.004f), {length, 0.009f, width}, a, color);
  }
  // Two verniers sit on opposite sides, each with nine marks 0.028 rad apart and a longer nickel
  // mark at the centre.
  for (const float base : {0.62f, 0.62f + pi}) {
    for (int m = -4; m <= 4; ++m) {
      const float a = base + 0.028f * float(m);
      const glm::vec3 size = m == 0 ? glm::vec3(0.18f, 0.013f, 0.017f) : glm::vec3(0.095f, 0.013f, 0.017f);
      box(batch, deck + 3.93f * dir(a) + lift(0.009f), size, a, m == 0 ? nickel : brass);
    }
  }
}

void buildServiceRuns(SceneBatch& batch) {
  struct Run {
    int node;
    float theta;
  };
  const Run runs[] = {{0, 2.84f}, {2, 0.75f}, {3, -0.72f}, {4, -1.26f}};
  const auto& nodes = VantorelLayout::nodePositions();
  // Each run leaves its pedestal at 0.7 of the foot radius and ends at radius 3.76 on heading
  // theta. The control points pull the cubic Bezier sideways along v, so it bows instead of
  // running straight.
  for (const Run& run : runs) {
    const glm::vec3 p = nodes[run.node];
    const float r = footRadii[run.node];
    const glm::vec3 u = dir(run.theta), v = side(run.theta);
    const glm::vec3 p0 = glm::vec3(p.x, deck.y + 0.14f, p.z) + 0.7f * r * u;
    const glm::vec3 p3 = deck + 3.76f * u + lift(0.068f);
    const glm::vec3 c1 = p0 + 0.17f * u + 0.26f * v;
    const glm::vec3 c2 = p3 - 0.23f * u + 0.19f * v;
    const auto bezier = [&](float s) {
      const float o = 1.0f - s;
      return o * o * o * p0 + 3.0f * s * o * o * c1 + 3.0f * s * s * o * c2 + s * s * s * p3;
    };
    const struct {
      float offset;
      glm::vec3 cable, connector;
    } cables[] = {{-0.032f, cut, brass}, {0.032f, blackSteel, titanium}};
    // Two cables sit 0.032 either side of the curve. Each is seven rods over equal steps of the
    // curve parameter, with a connector straddling the end point.
    for (const auto& cable : cables) {
      const glm::vec3 o = cable.offset * v;
      for (int l = 0; l < 7; ++l) {
        batch.rod(bezier(float(l) / 7.0f) + o, bezier(float(l + 1) / 7.0f) + o, 0.021f, cable.cable, 0.0f);
      }
      batch.rod(p3 + o - 0.07f * u, p3 + o + 0.042f * u, 0.033f, cable.connector, 0.0f);
    }
    const glm::vec3 box0 = p3 + 0.1f * u;
    box(batch, box0, {0.15f, 0.103f, 0.24f}, run.theta, graphite);
    box(batch, box0 + lift(0.039f), {0.136f, 0.034f, 0.222f}, run.theta, titanium);
    cylinder(batch, box0 - 0.076f * v + lift(0.06f), 0.017f, 0.014f, blackSteel);
    cylinder(batch, box0 + 0.076f * v + lift(0.06f), 0.017f, 0.014f, blackSteel);
  }
  // Two fields of studs, each three rows at radii 2.5, 2.72 and 2.94 with five studs across, for
  // 15 per heading.
  for (const float phi : {0.98f, 2.59f}) {
    for (int l = 0; l < 3; ++l) {
      const float rho = 2.5f + 0.22f * float(l);
      for (int m = -2; m <= 2; ++m) {
        const glm::vec3 q = deck + rho * dir(phi) + 0.22f * float(m) * side(phi) + lift(0.002f);
        batch.rod(q - lift(0.005f), q + lift(0.005f), 0.024f, cut, 0.0f);
      }
    }
  }
}

SceneBatch buildBench() {
  SceneBatch batch;
  buildDeck(batch);
  buildRim(batch);
  buildTopPlate(batch);
  buildSpokes(batch);
  buildScale(batch);
  const auto& nodes = VantorelLayout::nodePositions();
  for (int k = 0; k < int(stationCount); ++k) {
    buildPedestal(batch, k, {nodes[k], footRadii[k], clearances[k]});
  }
  buildServiceRuns(batch);
  return batch;
}

const SceneBatch& bench() {
  static const SceneBatch built = buildBench();
  return built;
}

} // namespace vantorel::OpticalBench
