/*
 * Draws the transfer heads of the return gantry into a scene batch, with one rail per material.
 * heads() looks for workpieces still travelling on the return hop from station 7 to station 0. For
 * each one it picks a carriage position on the rail and a tool point at the piece, then calls
 * head(). head() builds the head from boxes, beams, rods and collars: carriage, arm, mast and a
 * two-jaw gripper. Any material with no riding piece gets one idle head, and the air and oil
 * channels shape the gripper's jaws, gauge and ring.
 */
#include "scene/MaterialFloor.hpp"
#include "scene/ReturnGantry.hpp"
#include "scene/ReturnGantryMembers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vantorel::ReturnGantry {

// Gives a cylinder of the given length centred on center; the length comes out as asked only when
// axis is a unit vector.
void collar(SceneBatch& batch, glm::vec3 center, glm::vec3 axis, float radius, float length,
            glm::vec3 color) {
  rod(batch, center - axis * (length / 2.0f), center + axis * (length / 2.0f), radius, color);
}

namespace {

// The telescoping mast from the head block down to the gripper: more sections for a longer drop.
void mast(SceneBatch& batch, const Frame& frame, float tx, float tz, float from, float to) {
  // For example, a drop of 2.0 gives ceil(3.23) = 4 sections, raised to 5, and longest = max(0.4,
  // 0.62) = 0.62.
  const int64_t sections = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(frame.drop / 0.62f)), 5, 22);
  const float longest = std::max(frame.drop / static_cast<float>(sections), 0.62f);
  float remaining = std::max(from - to, 0.015f);
  float y = from;
  for (int64_t i = 0; i < sections && remaining > 0.001f; ++i) {
    const float l = std::min(remaining, longest);
    // Tapers from 0.117 at the top section to 0.037 at the last; sections is at least 5, so the
    // divisor is never zero.
    const float radius = 0.117f - 0.08f * static_cast<float>(i) / static_cast<float>(sections - 1);
    const bool even = i % 2 == 0;
    if (radius > 0.0f) rod(batch, {tx, y, tz}, {tx, y - l, tz}, radius, even ? silver : iron);
    if (l > 0.06f)
      collar(batch, {tx, y - l + 0.026f, tz}, ReturnGantry::y, 1.08f * radius, 0.048f, even ? iron : brass);
    remaining -= l;
    y -= l;
  }
}

} // namespace

void head(SceneBatch& batch, const Frame& frame, int64_t kind, float station, glm::vec3 tool, bool carrying,
          float air, float oil, bool compact) {
  const float top = frame.top, lane = frame.lane, inward = frame.inward;
  const float k = static_cast<float>(kind);
  const float s = station, tx = tool.x, ty = tool.y, tz = tool.z;
  // Each material rides 0.075 higher than the one before, and kinds 0 and 2 sit 0.55 to either
  // side of kind 1, so the three carriages do not overlap.
  const float c = top + 0.075f * k + 0.137f;
  const float o = lane + inward * (k - 1.0f) * 0.55f;
  const float h = c - 0.12f;
  const glm::vec3 carriage{s, c, o};

  box(batch, carriage, {compact ? 0.31f : 0.53f, 0.192f, 0.32f}, navy);
  box(batch, carriage + glm::vec3(0, 0.123f, 0), {compact ? 0.27f : 0.48f, 0.092f, 0.36f}, white);
  // The overhang points toward the tool's position along the rail, is limited to 2 either way and
  // is skipped below 0.03.
  const float reach = std::clamp(tx - s, -2.0f, 2.0f);
  if (std::abs(reach) > 0.03f)
    beam(batch, {s, c - 0.1f, o}, {s + reach, c - 0.1f, o}, 0.105f, 0.097f, silver);

  if (!compact) {
    // The spoke marks turn with the distance travelled along the rail.
    const float theta = s / 0.092f;
    for (float dx : {-0.18f, 0.18f}) {
      for (float dz : {-1.0f, 1.0f}) {
        const glm::vec3 wheel{s + dx, c - 0.041f, o + 0.135f * dz};
        collar(batch, wheel, z, 0.092f, 0.058f, iron);
        collar(batch, wheel + glm::vec3(0, 0, 0.032f * dz), z, 0.05612f, 0.032f, brass);
        const glm::vec3 spoke = wheel + glm::vec3(0, 0, 0.054f * dz);
        rod(batch, spoke, spoke + glm::vec3(0.043f * std::cos(theta), 0.043f * std::sin(theta), 0), 0.011f,
            carbon);
      }
    }
    collar(batch, carriage + glm::vec3(0.293f, 0, 0), x, 0.117f, 0.117f, iron);
    collar(batch, carriage + glm::vec3(0.356f, 0, 0), x, 0.101f, 0.03f, white);
    // The colour is indexed by material, so kind must be 0…2; heads() only passes those values.
    box(batch, carriage + glm::vec3(0, 0.184f, 0), {0.31f, 0.032f, 0.18f},
        kinds[static_cast<std::size_t>(kind)]);
  }

  const glm::vec3 a{s + reach, h, o};
  const glm::vec3 b{tx, h, tz};
  if (glm::length(b - a) > 0.015f) {
    // The arm is split just before half-way into a thicker navy part and a thinner silver part.
    const glm::vec3 m = a + 0.49f * (b - a);
    beam(batch, a, m, compact ? 0.082f : 0.17f, 0.143f, navy);
    beam(batch, m, b, compact ? 0.06f : 0.117f, 0.092f, silver);
    if (!compact && glm::length(b - a) > 0.35f) {
      rod(batch, a + glm::vec3(0, 0.104f, 0), b + glm::vec3(0, 0.104f, 0), 0.026f, brass);
      box(batch, m, {0.22f, 0.21f, 0.104f}, iron);
    }
  }

  box(batch, {tx, h, tz}, {0.37f, 0.153f, 0.31f}, iron);
  rod(batch, {tx, h - 0.229f, tz}, {tx, h + 0.385f, tz}, compact ? 0.087f : 0.139f, compact ? iron : white);

  const float y0 = h - 0.147f;
  const float gripper = ty + 0.22f;
  if (!compact) {
    collar(batch, {tx, y0 + 0.492f, tz}, y, 0.158f, 0.072f, navy);
    collar(batch, {tx, y0 - 0.057f, tz}, y, 0.146f, 0.069f, brass);
    const glm::vec3 hose{tx, y0 + 0.33f, tz + 0.134f};
    rod(batch, hose, hose + glm::vec3(0, 0, 0.091f), 0.028f, brass);
    rod(batch, hose + glm::vec3(0, 0, 0.09f), hose + glm::vec3(0, -0.27f, 0.095f), 0.021f, navy);
    const glm::vec3 gauge{tx + 0.14f, y0 + 0.22f, tz};
    collar(batch, gauge, x, 0.085f, 0.03f, navy);
    collar(batch, gauge + glm::vec3(0.019f, 0, 0), x, 0.073f, 0.013f, white);
    // The needle sweeps 1.36π: 1.18π at oil 0, down to −0.18π at oil 1.
    const float phi = std::numbers::pi_v<float> * (1.18f - 1.36f * oil);
    const glm::vec3 needle = gauge + glm::vec3(0.031f, 0, 0);
    rod(batch, needle, needle + glm::vec3(0, 0.052f * std::sin(phi), 0.052f * std::cos(phi)), 0.006f, orange);
    mast(batch, frame, tx, tz, y0, gripper);
  } else {
    rod(batch, {tx, y0, tz}, {tx, gripper, tz}, 0.048f, silver);
  }

  box(batch, {tx, ty + 0.177f, tz}, {0.35f, 0.115f, 0.26f}, compact ? iron : white);
  // The jaw half-opening depends on whether the head is carrying. A carrying head opens from 0.225
  // at air 1 to 0.253 at air 0. An empty head opens from 0.155 at air 0 to 0.196 at air 1.
  const float e = carrying ? 0.225f + 0.028f * (1.0f - air) : 0.155f + 0.041f * air;
  for (float q : {-1.0f, 1.0f}) {
    const glm::vec3 knuckle{tx, ty + 0.096f, tz + (e + 0.044f) * q};
    rod(batch, knuckle, {tx, ty + 0.15f, tz + 0.11f * q}, 0.031f, iron);
    rod(batch, {tx, ty + 0.006f, tz + e * q}, knuckle, 0.021f, brass);
    if (!compact) collar(batch, knuckle, x, 0.043f, 0.086f, silver);
  }
  // The ring glows only while carrying, from 0.17 at oil 0 up to 0.59 at oil 1.
  batch.add(Shape::torus, {tx, ty + 0.103f, tz}, {0.159f, 0.021f, 1.0f}, identity, carrying ? cyan : brass,
            carrying ? 0.17f + 0.42f * oil : 0.0f);
}

void heads(SceneBatch& batch, const Frame& frame, const MaterialLab& lab) {
  const float air = lab.channels[2];
  const float oil = lab.channels[1];
  std::array<int64_t, 3> riding{0, 0, 0};
  for (const MaterialPiece& piece : lab.pieces) {
    // The negated phase test also skips a NaN phase.
    if (piece.from != 7 || piece.to != 0 || !(piece.phase < 1.0f)) continue;
    if (piece.kind < 0 || piece.kind > 2) continue; // no rail to ride on
    // j counts earlier riding pieces of the same material in pieces order; every head after the
    // first is drawn compact.
    const int64_t j = riding[static_cast<std::size_t>(piece.kind)]++;
    const glm::vec3 d{piece.position.x - frame.origin.x, piece.position.y, piece.position.z - frame.origin.z};
    const float u = glm::dot(frame.along, d);
    const float w = glm::dot(frame.across, d);
    // Further heads of one material fan out to either side of their piece: 0, +1, −1, +2, −2 … steps.
    float stagger = 0.0f;
    // For example, j = 3 gives +0.78 and j = 4 gives −0.78.
    if (j > 0)
      stagger = std::clamp((j % 2 == 1 ? 0.39f : -0.39f) * static_cast<float>((j + 1) / 2), -1.5f, 1.5f);
    // The carriage stays within 0.72 of the rail ends, but the tool keeps the piece's own
    // position, so the overhang and arm bridge the stagger.
    const float station = std::min(std::max(u + stagger, -0.72f), frame.span + 0.72f);
    const glm::vec3 tool{u, piece.position.y + MaterialFloor::toolSurface(piece) + 0.08f, w};
    head(batch, frame, piece.kind, station, tool, true, air, oil, j > 0);
  }
  for (int64_t k = 0; k < 3; ++k) {
    if (riding[static_cast<std::size_t>(k)] != 0) continue;
    const float kf = static_cast<float>(k);
    // Idle heads are parked 0.67 apart, counting back from near the far end of the rail.
    const float station = frame.span - 0.27f - 0.67f * kf;
    const glm::vec3 tool{station, frame.top + 0.075f * kf - 1.1f,
                         frame.lane + frame.inward * ((kf - 1.0f) * 0.55f + 0.48f)};
    head(batch, frame, k, station, tool, false, air, oil, false);
  }
}

} // namespace vantorel::ReturnGantry
