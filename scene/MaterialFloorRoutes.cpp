#include "scene/MaterialFloor.hpp"
#include "scene/MaterialFloorLayers.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vantorel::MaterialFloor {

namespace {

constexpr float pi = 3.1415925f;
constexpr glm::vec3 negativeCable{0.37f, 0.23f, 0.16f};

bool validStation(int64_t station) {
  return station >= 0 && station < MaterialLab::stationCount;
}

glm::vec3 position(const MaterialLab& lab, int64_t station) {
  return lab.positions[static_cast<std::size_t>(station)];
}

// Byte from × 8 + to holds one bit per material kind that uses the hop, by route or in transit.
std::array<uint8_t, 64> routeKey(const MaterialLab& lab) {
  std::array<uint8_t, 64> key{};
  for (std::size_t k = 0; k < lab.routes.size(); ++k) {
    const auto bit = static_cast<uint8_t>(k <= 7 ? 1u << k : 0u);
    const auto& route = lab.routes[k];
    for (std::size_t i = 1; i < route.size(); ++i) {
      const int64_t a = route[i - 1];
      const int64_t b = route[i];
      if (a == b || !validStation(a) || !validStation(b)) continue;
      key[static_cast<std::size_t>(a * 8 + b)] |= bit;
    }
  }
  for (const MaterialPiece& piece : lab.pieces) {
    if (!(piece.phase < 1.0f) || piece.from == piece.to) continue;
    if (!validStation(piece.from) || !validStation(piece.to)) continue;
    const auto bit = static_cast<uint8_t>(piece.kind >= 0 && piece.kind < 8 ? 1u << piece.kind : 0u);
    key[static_cast<std::size_t>(piece.from * 8 + piece.to)] |= bit;
  }
  return key;
}

// The sign of every coupling, row by row; a gain that is not a number counts as none.
std::array<int8_t, 64> polarities(const MaterialLab& lab) {
  std::array<int8_t, 64> signs{};
  std::size_t c = 0;
  for (const auto& row : lab.links) {
    for (float g : row) signs[c++] = static_cast<int8_t>(g > 0.0f ? 1 : (g < 0.0f ? -1 : 0));
  }
  return signs;
}

// The horizontal unit vector y × T; not finite where the curve is vertical.
glm::vec3 sideOf(glm::vec3 tangent) {
  return glm::vec3(tangent.z, 0.0f, -tangent.x) / std::sqrt(tangent.x * tangent.x + tangent.z * tangent.z);
}

bool finite(glm::vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void signposts(SceneBatch& batch, const MaterialLab& lab, int64_t from, int64_t to, uint8_t kinds, float d) {
  const std::array<float, 2> both{0.29f, 0.71f};
  const std::array<float, 1> middle{0.5f};
  const auto draw = [&](float t) {
    const glm::vec3 p = lab.point(from, to, t);
    const glm::vec3 tangent = lab.point(from, to, t + 0.014f) - lab.point(from, to, t - 0.014f);
    const glm::vec3 side = sideOf(tangent);
    const glm::vec3 along = tangent / glm::length(tangent);
    batch.add(Shape::box, {p.x, 0.125f, p.z}, {0.45f, 0.11f, 0.45f}, glm::quat(1, 0, 0, 0), steel, 0.0f);
    beam(batch, {p.x, 0.125f, p.z}, {p.x, p.y - 0.56f, p.z}, 0.115f, 0.14f, dark);
    // On a vertical stretch there is no side: the arms have no length and drop out, and the chips,
    // which would keep their length around a centre that is not a number, are left out.
    beam(batch, p - 0.76f * y, p - 0.44f * y + 0.23f * side, 0.067f, 0.055f, steel);
    beam(batch, p - 0.76f * y, p - 0.44f * y - 0.23f * side, 0.067f, 0.055f, steel);
    if (!finite(side)) return;
    for (std::size_t k = 0; k < 3; ++k) {
      if ((kinds & (1u << k)) == 0) continue;
      const glm::vec3 c = p - 0.44f * y + (static_cast<float>(k) - 1.0f) * 0.123f * side;
      batch.rod(c - 0.054f * along, c + 0.054f * along, 0.053f, stockColors[k], 0);
    }
  };
  if (d > 8.0f) {
    for (float t : both) draw(t);
  } else {
    for (float t : middle) draw(t);
  }
}

void cable(SceneBatch& batch, const MaterialLab& lab, int64_t from, int64_t to, glm::vec3 color) {
  glm::vec3 previous = cablePoint(lab, from, to, 0.0f);
  for (int i = 1; i <= 10; ++i) {
    const glm::vec3 point = cablePoint(lab, from, to, static_cast<float>(i) / 10.0f);
    batch.rod(previous, point, 0.03f, color, 0);
    if (i == 1 || i == 10) {
      // A sleeve near each end.
      const float f = i == 1 ? 0.11f : 0.89f;
      const glm::vec3 m = previous + f * (point - previous);
      const glm::vec3 u = (point - previous) / glm::length(point - previous);
      batch.rod(m - 0.06f * u, m + 0.06f * u, 0.062f, brass, 0);
    }
    previous = point;
  }
}

SceneBatch buildGeometry(const MaterialLab& lab, const std::array<uint8_t, 64>& key,
                         const std::array<int8_t, 64>& signs) {
  SceneBatch geometry;
  for (std::size_t c = 0; c < key.size(); ++c) {
    if (key[c] == 0) continue;
    rails(geometry, lab, static_cast<int64_t>(c / 8), static_cast<int64_t>(c % 8), key[c]);
  }
  for (std::size_t c = 0; c < signs.size(); ++c) {
    if (signs[c] == 0) continue;
    // links[target][source]: the cable runs from the source (column) to the target (row).
    cable(geometry, lab, static_cast<int64_t>(c % 8), static_cast<int64_t>(c / 8),
          signs[c] > 0 ? navy : negativeCable);
  }
  return geometry;
}

template <typename Stored, typename Current> bool same(const Stored& stored, const Current& current) {
  return stored.size() == current.size() && std::equal(stored.begin(), stored.end(), current.begin());
}

} // namespace

RouteCache& RouteCache::routing() {
  static RouteCache cache;
  return cache;
}

glm::vec3 cablePoint(const MaterialLab& lab, int64_t from, int64_t to, float t) {
  assert(validStation(from) && validStation(to) && "cables join stations 0…7");
  if (!validStation(from) || !validStation(to)) return glm::vec3(0.0f);
  const glm::vec3 e = position(lab, from);
  if (from == to) {
    // A coupling of a station with itself: a loop on its +x side, 0.85 high at its ends, 0.54 between.
    const float a = (1.38f * t - 0.69f) * pi;
    return {e.x + 0.92f + 0.68f * std::cos(a), 0.54f + 0.31f * std::abs(2.0f * t - 1.0f),
            e.z + 0.68f * std::sin(a)};
  }
  const glm::vec3 f = position(lab, to);
  const int64_t g = 3 * from + 5 * to;
  const float o = static_cast<float>((from + to) % 5) * 0.028f + 0.19f;
  // The cable lies low and climbs at each end toward its station, capped at 1.26.
  const float rise0 = std::max(std::min(e.y - 0.54f, 1.26f) - o, 0.14f);
  const float rise1 = std::max(std::min(f.y - 0.54f, 1.26f) - o, 0.14f);
  const auto eighth = [](float v) {
    const float v2 = v * v;
    const float v4 = v2 * v2;
    return v4 * v4;
  };
  const float height = o + rise0 * eighth(1.0f - t) + rise1 * eighth(t);
  const float dx = f.x - e.x;
  const float dz = f.z - e.z;
  const float length = std::sqrt(dx * dx + dz * dz);
  const float ux = dx / length;
  const float uz = dz / length;
  const float sx = uz;
  const float sz = -ux;
  // Beside the straight line at a distance that depends on the pair, bowing out in the middle.
  const float offset = static_cast<float>(g % 7 - 3) * 0.095f + 0.24f + 0.44f * std::sin(pi * t);
  return {(1.0f - t) * e.x + t * f.x + 0.72f * (1.0f - 2.0f * t) * ux + offset * sx, height,
          (1.0f - t) * e.z + t * f.z + 0.72f * (1.0f - 2.0f * t) * uz + offset * sz};
}

void rails(SceneBatch& batch, const MaterialLab& lab, int64_t from, int64_t to, uint8_t kinds) {
  assert(validStation(from) && validStation(to) && "hops join stations 0…7");
  if (!validStation(from) || !validStation(to)) return;
  const float d = glm::distance(position(lab, from), position(lab, to));
  const int64_t n = std::min<int64_t>(std::max<int64_t>(static_cast<int64_t>(d * 0.9f), 6), 18);
  glm::vec3 previousLeft{0.0f};
  glm::vec3 previousRight{0.0f};
  for (int64_t i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const glm::vec3 p = lab.point(from, to, t);
    const glm::vec3 tangent =
        lab.point(from, to, std::min(t + 0.006f, 1.0f)) - lab.point(from, to, std::max(t - 0.006f, 0.0f));
    const glm::vec3 side = sideOf(tangent);
    const glm::vec3 q = p - 0.364f * y;
    // Where the curve is vertical both rails are not a number here; the rods ending here drop out.
    const glm::vec3 left = q - 0.236f * side;
    const glm::vec3 right = q + 0.236f * side;
    if (i >= 1) {
      batch.rod(previousLeft, left, 0.04f, nickel, 0);
      batch.rod(previousRight, right, 0.04f, steel, 0);
    }
    if (i % 2 == 0 && i >= 2 && i < n) batch.rod(left - 0.045f * y, right - 0.045f * y, 0.049f, dark, 0);
    previousLeft = left;
    previousRight = right;
  }
  signposts(batch, lab, from, to, kinds, d);
}

namespace layers {

void routesAndCables(SceneBatch& batch, const MaterialLab& lab) {
  RouteCache& routing = RouteCache::routing();
  const auto key = routeKey(lab);
  const auto signs = polarities(lab);
  if (!same(routing.oldPositions, lab.positions) || !same(routing.oldRoutes, key) ||
      !same(routing.oldPolarities, signs)) {
    routing.geometry = buildGeometry(lab, key, signs);
    routing.oldPositions.assign(lab.positions.begin(), lab.positions.end());
    routing.oldRoutes.assign(key.begin(), key.end());
    routing.oldPolarities.assign(signs.begin(), signs.end());
  }
  batch.append(routing.geometry, glm::vec3(0.0f), 1.0f);
}

void pulses(SceneBatch& batch, const MaterialLab& lab, int64_t selected) {
  for (int64_t r = 0; r < 8; ++r) {
    for (int64_t c = 0; c < 8; ++c) {
      const float g = lab.links[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      if (g == 0.0f) continue;
      const float s = std::abs(g) * lab.channels[static_cast<std::size_t>(c)];
      if (!(s > 0.009f)) continue;
      // Once along the cable every 480 ticks, offset per source and per target.
      const int64_t n = lab.tick + 61 * c + 37 * r;
      const float t = static_cast<float>(n % 480) / 480.0f;
      const glm::vec3 color = g > 0.0f ? mint : orange;
      const glm::vec3 p = cablePoint(lab, c, r, t);
      const bool touches = r == selected || c == selected;
      const float radius = touches ? 0.06f : 0.038f;
      batch.add(Shape::sphere, p, glm::vec3(radius), glm::quat(1, 0, 0, 0), color, s + 0.25f);
      if (touches) {
        const glm::vec3 q = cablePoint(lab, c, r, std::max(t - 0.024f, 0.0f));
        batch.rod(q, p, 0.038f, color, 0.55f * s + 0.15f);
      }
    }
  }
}

} // namespace layers

} // namespace vantorel::MaterialFloor
