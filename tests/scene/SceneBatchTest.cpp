/*
 * Tests SceneBatch's packing of parts. add stores each part as four vec4s in the bucket of its
 * shape: centre plus shape index, scales plus marks, quaternion as (x, y, z, real), and colour
 * plus a fourth value. rod builds a cylinder between two points and drops degenerate input. append
 * merges another batch, optionally moved, scaled and turned. The cases pin the exact packing and
 * the rejection of zero, negative and non-finite input.
 */
#include "scene/SceneBatch.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

constexpr float tolerance = 1e-6f;

// unpackQuaternion reverses the (x, y, z, real) storage order.
glm::vec3 rotated(const glm::vec4& packed, glm::vec3 v) {
  return unpackQuaternion(packed) * v;
}

void expectNear(glm::vec3 actual, glm::vec3 expected) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// One unit box at (1, 1, 1). The envelope flag is set before add, so the mark is written into this
// part's scales.w.
SceneBatch onePart(bool envelope) {
  SceneBatch batch;
  batch.isRoomEnvelope = envelope;
  batch.add(Shape::box, {1, 1, 1}, {1, 1, 1}, glm::quat(1, 0, 0, 0), {0.2f, 0.3f, 0.4f}, 0.5f);
  return batch;
}

TEST(SceneBatch, NewBatchIsEmpty) {
  const SceneBatch batch;
  EXPECT_EQ(batch.instanceCount(), 0);
  EXPECT_FALSE(batch.isLaboratory);
  EXPECT_FALSE(batch.isRoomEnvelope);
}

TEST(SceneBatch, AddWritesEveryComponentAndTheMarks) {
  SceneBatch batch;
  batch.isRoomEnvelope = true;
  batch.add(Shape::torus, {1, 2, 3}, {4, 5, 6}, glm::quat(0.5f, 0.1f, 0.2f, 0.3f), {0.7f, 0.8f, 0.9f}, 1.5f,
            1.0f);
  ASSERT_EQ(batch.buckets[3].size(), 1u);
  const Part& p = batch.buckets[3][0];
  // The w of centerKind is the shape index, here 3 for the torus, the same index as the bucket it
  // lands in.
  EXPECT_EQ(p.centerKind, glm::vec4(1, 2, 3, 3));
  EXPECT_EQ(p.scales, glm::vec4(4, 5, 6, 3));                 // envelope 2 + extra mark 1
  EXPECT_EQ(p.quaternion, glm::vec4(0.1f, 0.2f, 0.3f, 0.5f)); // stored (x, y, z, real), not normalised
  EXPECT_EQ(p.color, glm::vec4(0.7f, 0.8f, 0.9f, 1.5f));
}

TEST(SceneBatch, RodDropsDegenerateInput) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    glm::vec3 a, b;
    float radius;
  } cases[] = {
      {{1, 1, 1}, {1, 1, 1}, 0.1f}, {{0, 0, 0}, {0, 1, 0}, 0.0f},   {{0, 0, 0}, {0, 1, 0}, -0.1f},
      {{0, 0, 0}, {0, 1, 0}, nan},  {{0, 0, 0}, {nan, 1, 0}, 0.1f}, {{0, 0, 0}, {0, 1e-7f, 0}, 0.1f},
  };
  for (const auto& c : cases) {
    SceneBatch batch;
    batch.rod(c.a, c.b, c.radius, {1, 1, 1}, 0);
    EXPECT_EQ(batch.instanceCount(), 0);
  }
}

TEST(SceneBatch, RodSpansItsEnds) {
  SceneBatch batch;
  // A rod from y = 0 to y = 2 is centred at its midpoint (0, 1, 0) with shape index 2. Its scales
  // are (radius, length, radius) and its quaternion is the identity (0, 0, 0, 1).
  batch.rod({0, 0, 0}, {0, 2, 0}, 0.1f, {1, 0, 0}, 0.25f);
  ASSERT_EQ(batch.buckets[2].size(), 1u);
  const Part& p = batch.buckets[2][0];
  EXPECT_EQ(p.centerKind, glm::vec4(0, 1, 0, 2));
  EXPECT_EQ(p.scales, glm::vec4(0.1f, 2, 0.1f, 0));
  EXPECT_EQ(p.quaternion, glm::vec4(0, 0, 0, 1));
  EXPECT_EQ(p.color, glm::vec4(1, 0, 0, 0.25f));

  // Any direction, straight down included, maps the cylinder's +y onto the rod.
  const glm::vec3 directions[] = {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}, {0.3f, -0.9f, 0.1f}, {-1, -1, -1}};
  for (glm::vec3 d : directions) {
    SceneBatch rods;
    rods.rod({1, 2, 3}, glm::vec3(1, 2, 3) + d, 0.1f, {1, 1, 1}, 0);
    ASSERT_EQ(rods.buckets[2].size(), 1u);
    const Part& r = rods.buckets[2][0];
    EXPECT_NEAR(glm::length(glm::vec4(r.quaternion)), 1.0f, tolerance);
    expectNear(rotated(r.quaternion, {0, 1, 0}), glm::normalize(d));
    EXPECT_NEAR(r.scales.y, glm::length(d), tolerance);
  }
}

// The envelope mark is fixed when add runs. Appending into a plain frame keeps the source's mark
// of 2, appending into an envelope batch does not add one, and the receiving batch keeps its own
// flag.
TEST(SceneBatch, PlainMergeKeepsEveryPartAndMark) {
  SceneBatch frame;
  frame.append(onePart(true));
  SceneBatch envelope;
  envelope.isRoomEnvelope = true;
  envelope.append(onePart(false));
  EXPECT_EQ(frame.buckets[1][0].scales.w, 2.0f);
  EXPECT_EQ(envelope.buckets[1][0].scales.w, 0.0f);
  EXPECT_FALSE(frame.isRoomEnvelope);
}

TEST(SceneBatch, PlacedMergeMovesAndScales) {
  SceneBatch source = onePart(false);
  SceneBatch plain;
  plain.append(source);
  SceneBatch unit;
  // An offset of zero with scale 1 must give exactly the same batch as a plain append.
  unit.append(source, {0, 0, 0}, 1.0f);
  EXPECT_EQ(unit, plain);

  SceneBatch moved;
  moved.append(source, {1, 0, 0}, 2.0f);
  const Part& p = moved.buckets[1][0];
  // The centre is scaled, then offset: (1, 1, 1) × 2 + (1, 0, 0) = (3, 2, 2). The scales double
  // while the rotation and colour stay as they were.
  EXPECT_EQ(p.centerKind, glm::vec4(3, 2, 2, 1));
  EXPECT_EQ(p.scales, glm::vec4(2, 2, 2, 0));
  EXPECT_EQ(p.quaternion, source.buckets[1][0].quaternion);
  EXPECT_EQ(p.color, source.buckets[1][0].color);
}

TEST(SceneBatch, PlacedMergesRefuseBadScales) {
  // Zero, negative, infinite and NaN scales are refused by both the offset overload and the
  // rotation overload.
  const float scales[] = {0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
  for (float scale : scales) {
    SceneBatch batch;
    batch.append(onePart(false), {1, 0, 0}, scale);
    batch.append(onePart(false), {1, 0, 0}, glm::quat(1, 0, 0, 0), scale);
    EXPECT_EQ(batch.instanceCount(), 0);
  }
}

TEST(SceneBatch, TurnedMergeRotatesAboutTheSourceOrigin) {
  SceneBatch source;
  source.add(Shape::sphere, {1, 0, 0}, {1, 1, 1}, glm::angleAxis(0.3f, glm::vec3(1, 0, 0)), {1, 1, 1}, 0);

  SceneBatch zero;
  // An all-zero rotation leaves both the centre and the part's own rotation unchanged.
  zero.append(source, {0, 0, 0}, glm::quat(0, 0, 0, 0), 1.0f);
  EXPECT_EQ(zero.buckets[0][0].centerKind, glm::vec4(1, 0, 0, 0));
  EXPECT_EQ(zero.buckets[0][0].quaternion, source.buckets[0][0].quaternion);

  const float s = std::sin(glm::radians(45.0f)), c = std::cos(glm::radians(45.0f));
  SceneBatch turned;
  // A 90° turn about y takes (1, 0, 0) to (0, 0, -1), and the offset (5, 0, 0) then gives (5, 0,
  // -1).
  turned.append(source, {5, 0, 0}, glm::quat(c, 0, s, 0), 1.0f);
  const Part& p = turned.buckets[0][0];
  expectNear(glm::vec3(p.centerKind), {5, 0, -1});
  // The part's own rotation applies first, the merge's after it.
  const glm::vec3 probe{0, 0, 1};
  expectNear(rotated(p.quaternion, probe),
             glm::quat(c, 0, s, 0) * (glm::angleAxis(0.3f, glm::vec3(1, 0, 0)) * probe));

  // A rotation of any length is normalised first, and the scale applies before the turn.
  SceneBatch stretched;
  // A rotation of length 3 gives the same turn as the unit one. Scale 2 moves the centre to (2, 0,
  // 0), which turns to (0, 0, -2) and is offset to (5, 0, -2).
  stretched.append(source, {5, 0, 0}, glm::quat(3 * c, 0, 3 * s, 0), 2.0f);
  const Part& q = stretched.buckets[0][0];
  expectNear(glm::vec3(q.centerKind), {5, 0, -2});
  EXPECT_EQ(q.scales, glm::vec4(2, 2, 2, 0));
  EXPECT_NEAR(glm::length(q.quaternion), 1.0f, tolerance);
  expectNear(rotated(q.quaternion, probe), rotated(p.quaternion, probe));
}

} // namespace
} // namespace vantorel
