/*
 * Places a control pendant beside each laboratory station. base() offsets the station's position
 * by that station's entry in offsets and lowers it. build() then adds a post, a foot block, the
 * shared body() and two knobs that knobCenter positions from the station's drive and trim. body()
 * is built once and appended for every station.
 */
#include "scene/LocalControls.hpp"

#include <algorithm>
#include <array>
#include <cassert>

namespace vantorel::LocalControls {

namespace {

constexpr glm::vec3 silver{0.59f, 0.64f, 0.65f};
constexpr glm::vec3 black{0.11f, 0.15f, 0.18f};
constexpr glm::vec3 housing{0.67f, 0.71f, 0.69f};
constexpr glm::vec3 indexMark{0.9f, 0.9f, 0.9f};
constexpr glm::quat identity{1.0f, 0.0f, 0.0f, 0.0f};

// Where each station's pendant stands beside it (y plays no part): station 7's on its −x side.
constexpr std::array<glm::vec3, 8> offsets{{
    {1.15f, 0, 1.45f},
    {1.02f, 0, 1.51f},
    {0.96f, 0, 1.38f},
    {1.05f, 0, 1.61f},
    {1.72f, 0, 1.7f},
    {0.86f, 0, 1.45f},
    {1.12f, 0, 1.68f},
    {-0.92f, 0, 1.66f},
}};

SceneBatch makeBody() {
  SceneBatch batch;
  batch.add(Shape::box, {0, 0, 0}, {0.5f, 0.72f, 0.12f}, identity, housing, 0);
  batch.add(Shape::box, {0, 0, 0.06f}, {0.46f, 0.68f, 0.018f}, identity, black, 0);
  for (float x : {-knobSlotX, knobSlotX}) {
    batch.rod({x, -0.23f, 0.084f}, {x, 0.23f, 0.084f}, 0.014f, silver, 0);
    // Scale marks at the values 0, ¼, ½, ¾ and 1, just right of the track.
    for (int j = 0; j < 5; ++j) {
      // The marks at −0.226 + 0.113·j run exactly from knobLowest to knobLowest + knobTravel, so a
      // knob at value v lines up with the mark for v.
      batch.add(Shape::box, {x + 0.063f, -0.226f + 0.113f * static_cast<float>(j), 0.072f},
                {0.039f, 0.006f, 0.006f}, identity, silver, 0);
    }
  }
  return batch;
}

void knob(SceneBatch& batch, glm::vec3 center, glm::vec3 color) {
  batch.add(Shape::box, center, knobSize, identity, color, 0);
  batch.add(Shape::box, center + glm::vec3(0, 0.008f, 0.042f), {0.086f, 0.006f, 0.006f}, identity, indexMark,
            0);
}

} // namespace

const SceneBatch& body() {
  static const SceneBatch batch = makeBody();
  return batch;
}

glm::vec3 base(int64_t station, const MaterialLab& lab) {
  assert(station >= 0 && station < 8 && "callers check the station before asking for its pendant");
  const auto i = static_cast<std::size_t>(station);
  const glm::vec3 p = lab.positions[i];
  // The base point is 1.4 below the station but never under 0.75: a station at y = 3 gives 1.6,
  // and one at y = 1 gives 0.75.
  return {p.x + offsets[i].x, std::max(p.y - 1.4f, 0.75f), p.z + offsets[i].z};
}

glm::vec3 knobCenter(glm::vec3 b, int64_t slot, float value) {
  const float x = slot == 0 ? -knobSlotX : knobSlotX;
  // Value 0 puts the knob 0.226 below the base point, 0.5 puts it level with the base point, and 1
  // puts it 0.226 above.
  return {b.x + x, b.y + knobTravel * value + knobLowest, b.z + knobDepth};
}

void build(SceneBatch& batch, const MaterialLab& lab) {
  // base() asserts the index, so positions may hold at most eight stations.
  for (std::size_t i = 0; i < lab.positions.size(); ++i) {
    const glm::vec3 b = base(static_cast<int64_t>(i), lab);
    batch.rod({b.x, 0.04f, b.z - 0.12f}, {b.x, b.y - 0.05f, b.z - 0.12f}, 0.065f, silver, 0);
    batch.add(Shape::box, {b.x, 0.08f, b.z - 0.12f}, {0.39f, 0.12f, 0.3f}, identity, black, 0);
    batch.append(body(), b, 1.0f);
    knob(batch, knobCenter(b, 0, lab.drive[i]), orange);
    knob(batch, knobCenter(b, 1, lab.trim[i]), blue);
  }
}

} // namespace vantorel::LocalControls
