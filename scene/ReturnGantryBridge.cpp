/*
 * Builds the return gantry's bridge in a local frame derived from the return track, and caches the
 * transformed result until the track's points change. frame turns the six track points into an
 * along/across basis, heights and a rail lane. structuralFrame lays out trestles, trusses, cross
 * beams and rails in that frame. build reuses the cache unless sameTrack fails, then adds the
 * heads.
 */
#include "scene/ReturnGantry.hpp"
#include "scene/ReturnGantryMembers.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel::ReturnGantry {

void beam(SceneBatch& batch, glm::vec3 a, glm::vec3 b, float w, float h, glm::vec3 color) {
  // Orients a box so its z size runs from a to b. Near vertical, the reference switches to z,
  // because crossing y with a near-parallel forward gives an almost zero side. The negated test
  // also skips NaN lengths.
  const glm::vec3 d = b - a;
  const float length = glm::length(d);
  if (!(length > 0.002f)) return;
  const glm::vec3 forward = d / length;
  const glm::vec3 reference = std::abs(forward.y) > 0.94f ? z : y;
  const glm::vec3 side = glm::normalize(glm::cross(reference, forward));
  const glm::vec3 up = glm::cross(forward, side);
  batch.add(Shape::box, (a + b) / 2.0f, {w, h, length}, glm::quat_cast(glm::mat3(side, up, forward)), color,
            0.0f);
}

BridgeCache& bridge() {
  static BridgeCache cache;
  return cache;
}

void resetBridge() {
  bridge() = BridgeCache{};
}

Frame frame(const MaterialLab::ReturnTrack& track) {
  const auto& p = track.points;
  Frame f;
  // along runs horizontally from p[5] to p[0], and across is along turned a quarter turn in the
  // floor plane. The rotation sends local x to along, y to up and z to across.
  f.origin = {p[5].x, 0.0f, p[5].z};
  const glm::vec3 horizontal{p[0].x - p[5].x, 0.0f, p[0].z - p[5].z};
  f.span = glm::length(horizontal);
  f.along = horizontal / f.span;
  f.across = {-f.along.z, 0.0f, f.along.x};
  f.rotation = glm::quat_cast(glm::mat3(f.along, y, f.across));
  f.offset = glm::dot(f.across, p[2] - p[1]);
  // inward takes the opposite sign to offset, so the middle rail sits 0.62 beyond the overhead
  // run: offset 2.0 gives inward -1 and lane 2.62.
  f.inward = f.offset < 0.0f ? 1.0f : -1.0f;
  f.lane = f.offset - 0.62f * f.inward;
  f.top = p[2].y + 0.77f;
  f.drop = std::max(f.top - std::min(p[0].y, p[5].y), 1.8f);
  return f;
}

void foot(SceneBatch& batch, glm::vec3 point) {
  box(batch, point + glm::vec3(0, 0.062f, 0), {0.65f, 0.125f, 0.63f}, navy);
  box(batch, point + glm::vec3(0, 0.153f, 0), {0.58f, 0.058f, 0.56f}, silver);
  for (float dx : {-0.215f, 0.215f}) {
    for (float dz : {-0.202f, 0.202f}) {
      const glm::vec3 c = point + glm::vec3(dx, 0.197f, dz);
      rod(batch, c - y * (0.039f / 2.0f), c + y * (0.039f / 2.0f), 0.037f, iron);
    }
  }
}

void trestle(SceneBatch& batch, const Frame& frame, float at, float outward) {
  const float top = frame.top, lane = frame.lane, inward = frame.inward;
  // Feet stand 0.45 outward of the cap, 1.09 either side of a point 0.28 inward of the lane. Each
  // leg therefore leans in to meet the cap at lane ± 0.64.
  const float v = at + 0.45f * outward;
  const float middle = lane - 0.28f * inward;
  struct Leg {
    glm::vec3 foot, head;
    glm::vec3 at(float f) const { return foot + f * (head - foot); }
  };
  Leg legs[2];
  for (int index = 0; index < 2; ++index) {
    const float k = index == 0 ? -1.0f : 1.0f;
    const float zk = middle + 1.09f * k;
    legs[index] = Leg{{v, 0.0f, zk}, {at, top - 0.06f, lane + 0.64f * k}};
    const Leg& leg = legs[index];
    foot(batch, leg.foot);
    beam(batch, {v, 0.18f, zk}, leg.head, 0.23f, 0.21f, white);
    for (float f : {0.26f, 0.61f, 0.91f}) box(batch, leg.at(f), {0.29f, 0.13f, 0.28f}, iron);
    const float outrigger = v + 0.71f * outward;
    foot(batch, {outrigger, 0.0f, zk});
    beam(batch, {outrigger, 0.19f, zk}, leg.at(0.55f), 0.129f, 0.153f, navy);
  }
  // Three X-braced bays span leg fractions 0.14–0.40, 0.40–0.66 and 0.66–0.92, each with a tie
  // across at its upper fraction.
  for (int level = 0; level < 3; ++level) {
    const float f = 0.14f + 0.26f * static_cast<float>(level);
    const float g = f + 0.26f;
    beam(batch, legs[0].at(f), legs[1].at(g), 0.079f, 0.091f, iron);
    beam(batch, legs[1].at(f), legs[0].at(g), 0.067f, 0.076f, iron);
    beam(batch, legs[0].at(g), legs[1].at(g), 0.097f, 0.105f, iron);
  }
  box(batch, {at, top - 0.13f, lane}, {0.49f, 0.25f, 1.65f}, navy);
}

SceneBatch structuralFrame(const Frame& frame) {
  SceneBatch batch;
  // The trestles stand 1.08 beyond each end, hence the extra 2.16. For span 6: width 8.16, and
  // 8.16 / 1.48 rounds to 6 bays of 1.36, so node(6) = 7.08 = span + 1.08.
  const float width = frame.span + 2.16f;
  const int64_t bays = std::max<int64_t>(3, static_cast<int64_t>(std::round(width / 1.48f)));
  const float bay = width / static_cast<float>(bays);
  const auto node = [&](int64_t j) { return -1.08f + static_cast<float>(j) * bay; };
  const float mid = frame.span / 2.0f;
  const float top = frame.top, lane = frame.lane, inward = frame.inward;

  trestle(batch, frame, -1.08f, -1.0f);
  trestle(batch, frame, frame.span + 1.08f, 1.0f);

  for (float s : {-1.0f, 1.0f}) {
    const float zs = lane + 0.69f * s;
    box(batch, {mid, top + 0.89f, zs}, {width + 0.22f, 0.137f, 0.157f}, white);
    box(batch, {mid, top + 0.1f, zs}, {width + 0.2f, 0.166f, 0.171f}, white);
    box(batch, {mid, top + 0.056f, zs + 0.097f * s}, {width, 0.052f, 0.03f}, navy);
    // The warning stripe faces the stations only.
    if (s * inward > 0.0f) box(batch, {mid, top + 0.89f, zs + 0.083f * s}, {width, 0.049f, 0.023f}, orange);
    for (int64_t j = 0; j < bays; ++j) {
      // Diagonals alternate between the bottom chord (top + 0.11) and the top chord (top + 0.89),
      // with a gusset and bolt at the foot of each rising one.
      const bool rising = j % 2 == 0;
      beam(batch, {node(j), top + (rising ? 0.11f : 0.89f), zs},
           {node(j + 1), top + (rising ? 0.89f : 0.11f), zs}, 0.076f, 0.095f, iron);
      if (rising) {
        box(batch, {node(j), top + 0.14f, zs}, {0.23f, 0.21f, 0.2f}, navy);
        const glm::vec3 bolt{node(j), top + 0.14f, zs + 0.112f * s};
        rod(batch, bolt - z * (0.035f / 2.0f), bolt + z * (0.035f / 2.0f), 0.039f, silver);
      }
    }
  }

  for (int64_t j = 0; j <= bays; ++j) {
    box(batch, {node(j), top + 0.89f, lane}, {0.102f, 0.1f, 1.51f}, silver);
    if (j % 2 == 0) box(batch, {node(j), top - 0.08f, lane}, {0.141f, 0.13f, 1.58f}, navy);
  }

  for (int k = 0; k < 3; ++k) {
    // The rails sit 0.55 apart with the middle one on the lane. Each is 0.075 higher than the last
    // as k steps toward the stations.
    const float zk = lane + inward * static_cast<float>(k - 1) * 0.55f;
    const float yk = top + 0.075f * static_cast<float>(k);
    box(batch, {mid, yk - 0.02f, zk}, {width, 0.084f, 0.104f}, silver);
    for (float end : {-1.08f, frame.span + 1.08f}) {
      box(batch, {end, yk + 0.08f, zk}, {0.115f, 0.185f, 0.192f}, navy);
      box(batch, {end, yk + 0.09f, zk + 0.099f * inward}, {0.079f, 0.079f, 0.023f}, orange);
    }
  }
  return batch;
}

namespace {

bool sameTrack(const std::vector<glm::vec3>& cached, const std::array<glm::vec3, 6>& points) {
  // An empty cache, as on the first frame or after resetBridge, has size 0 and never matches the
  // six points.
  if (cached.size() != points.size()) return false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Exact float comparison: a NaN never matches, so such a track is rebuilt rather than reused.
    if (!(cached[i].x == points[i].x && cached[i].y == points[i].y && cached[i].z == points[i].z))
      return false;
  }
  return true;
}

} // namespace

void build(SceneBatch& batch, const MaterialLab& lab) {
  const MaterialLab::ReturnTrack track(lab.positions);
  const Frame f = frame(track);
  BridgeCache& cache = bridge();
  // The cache holds the bridge already moved by origin and rotation, so an unchanged track costs
  // one append. The heads are rebuilt in local space and transformed every frame.
  if (!sameTrack(cache.points, track.points)) {
    SceneBatch fresh;
    fresh.append(structuralFrame(f), f.origin, f.rotation, 1.0f);
    cache.previous = std::move(fresh);
    cache.points.assign(track.points.begin(), track.points.end());
  }
  batch.append(cache.previous);

  SceneBatch local;
  heads(local, f, lab);
  batch.append(local, f.origin, f.rotation, 1.0f);
}

} // namespace vantorel::ReturnGantry
