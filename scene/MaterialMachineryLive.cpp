#include "scene/MaterialFloor.hpp"
#include "scene/MaterialMachinery.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vantorel::MaterialMachinery {

namespace {

// The stations that carry a machine, in drawing order.
constexpr int64_t firstMachine = 1;
constexpr int64_t lastMachine = 5;
constexpr int64_t hydraulicStation = 1;
constexpr int64_t pneumaticStation = 2;
constexpr int64_t differentialStation = 3;
constexpr int64_t pressStation = 4;
constexpr int64_t encoderStation = 5;

// The most parts the live builders add per shape in one frame (spheres, boxes, cylinders, tori; the
// laser's beam and spot included). Only a capacity hint: a larger count would still be drawn.
constexpr std::array<std::size_t, shapeCount> liveParts{11, 158, 226, 9, 0, 0};

// The tool-surface height used when no workpiece stands in the station.
constexpr float emptySurface = 0.14f;

// Clamped to 0…1, a value that is not a number counting as 0.
float unit(float value) {
  return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

// The press stroke as the tool's activity: the trim scales the motion target by 0.5 + 0.5·trim, which
// this undoes.
float pressActivity(float m, float trim) {
  const float t = trim >= 0.0f ? m / (0.5f + 0.5f * std::min(trim, 1.0f)) : m / 0.5f;
  return t >= 0.0f ? t : 0.0f;
}

void press(SceneBatch& live, const MaterialLab& lab, float m, float c) {
  const auto piece = workpiece(lab, pressStation);
  const float h = piece ? MaterialFloor::toolSurface(*piece) : emptySurface;
  pressLive(live, pressActivity(m, lab.trim[pressStation]), c, h);
}

void encoder(SceneBatch& live, const MaterialLab& lab, float m, float c) {
  const auto piece = workpiece(lab, encoderStation);
  if (!piece) {
    encoderLive(live, m, c, 0.0f, emptySurface, glm::vec3(0.0f));
    return;
  }
  encoderLive(live, m, c, unit(lab.load[encoderStation]), MaterialFloor::toolSurface(*piece),
              piece->position - lab.positions[encoderStation]);
}

} // namespace

const std::array<SceneBatch, 6>& stationary() {
  static const std::array<SceneBatch, 6> table = [] {
    std::array<SceneBatch, 6> bodies;
    hydraulicBody(bodies[hydraulicStation]);
    pneumaticBody(bodies[pneumaticStation]);
    differentialBody(bodies[differentialStation]);
    pressBody(bodies[pressStation]);
    encoderBody(bodies[encoderStation]);
    return bodies;
  }();
  return table;
}

std::optional<MaterialPiece> workpiece(const MaterialLab& lab, int64_t station) {
  assert(station >= 0 && station < MaterialLab::stationCount && "a laboratory station");
  const glm::vec3 at = lab.positions[static_cast<std::size_t>(station)];
  float best = 0.04f; // 0.2 squared
  const MaterialPiece* found = nullptr;
  for (const MaterialPiece& p : lab.pieces) {
    if (p.to != station || !(p.phase >= 1.0f)) continue;
    const glm::vec3 d = p.position - at;
    const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    if (squared <= best) {
      found = &p;
      best = squared;
    }
  }
  if (!found) return std::nullopt;
  return *found;
}

void build(SceneBatch& batch, const MaterialLab& lab) {
  const auto& bodies = stationary();
  // Each placed merge grows its bucket to exactly what it needs; growing once for all ten merges keeps
  // the frame from copying its buckets ten times over.
  for (std::size_t k = 0; k < shapeCount; ++k) {
    std::size_t incoming = liveParts[k];
    for (int64_t i = firstMachine; i <= lastMachine; ++i)
      incoming += bodies[static_cast<std::size_t>(i)].buckets[k].size();
    batch.buckets[k].reserve(batch.buckets[k].size() + incoming);
  }
  for (int64_t i = firstMachine; i <= lastMachine; ++i) {
    const auto s = static_cast<std::size_t>(i);
    const glm::vec3 at = lab.positions[s];
    batch.append(bodies[s], at, 1.0f);

    SceneBatch live;
    const float m = unit(lab.motion[s]);
    const float c = unit(lab.channels[s]);
    const float sh = lab.shafts[s];
    switch (i) {
    case hydraulicStation:
      hydraulicLive(live, m, c, sh);
      break;
    case pneumaticStation:
      pneumaticLive(live, m, c);
      break;
    case differentialStation:
      differentialLive(live, m, sh);
      break;
    case pressStation:
      press(live, lab, m, c);
      break;
    case encoderStation:
      encoder(live, lab, m, c);
      break;
    default:
      break;
    }
    batch.append(live, at, 1.0f);
  }
}

} // namespace vantorel::MaterialMachinery
