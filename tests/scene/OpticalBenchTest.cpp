/*
 * Checks the optical bench's static parts, its 6 × 6 table of guide batches, the cylinder helper
 * and the per-frame additions. The per-frame additions are guides for the circuit and for edges
 * that packets ride, the selection ring, and packet heads with trails. The static bench and the
 * guides come back by reference from OpticalBench::bench() and OpticalBench::guides(). Frame parts
 * are appended after the bench in each bucket, so tests read them from bucket ends or fixed
 * offsets. dir gives a unit vector in the XZ plane at angle a. guideParts isolates the parts that
 * guides add.
 */
#include "scene/OpticalBench.hpp"

#include "scene/OpticalAnnex.hpp"
#include "simulation/VantorelLayout.hpp"
#include "tests/scene/OpticalSupport.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using namespace testing;
constexpr float pi = std::numbers::pi_v<float>;

glm::vec3 dir(float a) {
  return {std::cos(a), 0.0f, std::sin(a)};
}

int64_t guideParts(const VantorelSimulation& model) {
  SceneBatch batch;
  OpticalBench::build(batch, model, -1, false);
  // With trails off and no selection, each packet adds only its head, so removing the bench and
  // one part per particle leaves only guide parts.
  return batch.instanceCount() - OpticalBench::bench().instanceCount() - int64_t(model.particles.size());
}

TEST(OpticalBench, BenchHoldsItsPartsUnlitInThreeShapes) {
  const SceneBatch& bench = OpticalBench::bench();
  // 480 is 204 boxes + 264 cylinders + 12 shape-3 parts.
  EXPECT_EQ(bench.instanceCount(), 480);
  const std::size_t counts[] = {0, 204, 264, 12, 0, 0};
  for (std::size_t k = 0; k < shapeCount; ++k) EXPECT_EQ(bench.buckets[k].size(), counts[k]) << "shape " << k;
  EXPECT_FALSE(bench.isLaboratory);
  EXPECT_FALSE(bench.isRoomEnvelope);
  for (const auto& bucket : bench.buckets) {
    for (const Part& p : bucket) {
      EXPECT_EQ(p.color.w, 0.0f);
      EXPECT_EQ(p.scales.w, 0.0f);
    }
  }
  // Equal addresses show that bench() returns the same stored batch on every call.
  EXPECT_EQ(&OpticalBench::bench(), &bench) << "built once";
}

TEST(OpticalBench, BenchPlacesDeckRimAndScale) {
  const SceneBatch& bench = OpticalBench::bench();
  const Part& deckDisc = bench.buckets[2][0];
  expectNear(center(deckDisc), {0.0f, -1.885f, -0.2f});
  expectNear(glm::vec3(deckDisc.scales), {4.42f, 0.2f, 4.42f});
  EXPECT_EQ(glm::vec3(deckDisc.color), OpticalBench::graphite);

  // Boxes: 40 of the rim (bracket, cap), 12 spoke washers, then the scale's ticks.
  const Part& bracket = bench.buckets[1][0];
  expectNear(center(bracket), {4.178f, -2.07f, 0.4617f}, 5e-4f);
  // The bracket's local x axis is turned 9 degrees about y.
  expectNear(rotated(bracket, {1, 0, 0}), dir(9.0f * pi / 180.0f));

  // Index 52 is the first tick, after 40 rim boxes and 12 washers.
  const Part& tick0 = bench.buckets[1][52];
  expectNear(center(tick0), {4.164f, -1.776f, -0.2f});
  expectNear(glm::vec3(tick0.scales), {0.172f, 0.009f, 0.025f});
  EXPECT_EQ(glm::vec3(tick0.color), OpticalBench::brass);
  const Part& tick5 = bench.buckets[1][57];
  // Tick 5 is shorter than tick 0 (0.125 against 0.172) and has its own tint.
  EXPECT_NEAR(tick5.scales.x, 0.125f, near);
  expectNear(glm::vec3(tick5.color), {0.2822f, 0.3237f, 0.32785f});
  // Every tick ends on the same outer radius.
  const glm::vec3 deckXZ{0.0f, 0.0f, -0.2f};
  for (int k = 0; k < 120; ++k) {
    const Part& t = bench.buckets[1][std::size_t(52 + k)];
    // The outer end is the centre plus half the length along the rotated x axis; for tick 0 that
    // is 4.164 + 0.086 = 4.25.
    const glm::vec3 outer = center(t) + rotated(t, {t.scales.x / 2.0f, 0, 0});
    EXPECT_NEAR(glm::length(glm::vec3(outer.x, 0, outer.z) - deckXZ), 4.25f, near) << "tick " << k;
  }
}

TEST(OpticalBench, PrismPedestalColumnSpansDeckToHead) {
  int found = 0;
  for (const Part& p : OpticalBench::bench().buckets[2]) {
    // The column is picked by its 0.195 width and by lying on x = 0.
    if (std::fabs(p.scales.x - 0.195f) > 1e-6f || std::fabs(p.centerKind.x) > 1e-6f) continue;
    ++found;
    EXPECT_NEAR(rodStart(p).y, -1.66f, near);
    EXPECT_NEAR(rodEnd(p).y, -0.82f, near);
  }
  EXPECT_EQ(found, 1);
}

TEST(OpticalBench, GuidesCoverEveryEdgeLeavingAndNotEnteringTheEmitter) {
  const auto& guides = OpticalBench::guides();
  // Entry i holds the guide from node i / 6 to node i % 6, so entry 8 runs from node 1 to node 2.
  ASSERT_EQ(guides.size(), 36u);
  EXPECT_EQ(OpticalBench::stationCount, 6);
  for (int64_t i = 0; i < 36; ++i) {
    const int64_t from = i / 6, to = i % 6;
    const SceneBatch& g = guides[std::size_t(i)];
    // Self-loops and every edge into node 0 have empty guides.
    if (from == to || to == 0) {
      EXPECT_EQ(g.instanceCount(), 0) << "entry " << i;
      continue;
    }
    // 26 parts: 24 cylinders and 2 shape-3 parts.
    ASSERT_EQ(g.instanceCount(), 26) << "entry " << i;
    ASSERT_EQ(g.buckets[2].size(), 24u);
    ASSERT_EQ(g.buckets[3].size(), 2u);
    // The fibre runs from node to node; the collar rings girdle it.
    expectNear(rodStart(g.buckets[2][0]), VantorelLayout::nodePositions()[std::size_t(from)]);
    expectNear(rodEnd(g.buckets[2][21]), VantorelLayout::nodePositions()[std::size_t(to)]);
    // The first 22 cylinders form the fibre with alpha 0.17; cylinder 22 has alpha 0 and shares
    // its axis with the first ring.
    for (int j = 0; j < 22; ++j) EXPECT_EQ(g.buckets[2][std::size_t(j)].color.w, 0.17f);
    EXPECT_EQ(g.buckets[2][22].color.w, 0.0f);
    expectNear(rotated(g.buckets[3][0], {0, 1, 0}), rotated(g.buckets[2][22], {0, 1, 0}));
  }
  const struct {
    int entry;
    glm::vec3 color;
  } tints[] = {{1, {0.35f, 0.47f, 0.43f}}, {8, {0.66f, 0.41f, 0.18f}}, {9, {0.2f, 0.5f, 0.56f}}};
  for (const auto& t : tints) EXPECT_EQ(glm::vec3(guides[std::size_t(t.entry)].buckets[2][0].color), t.color);
  // Entry 1 starts at node 0, which pins that node at (-3.35, 0.1, 0.1).
  expectNear(rodStart(guides[1].buckets[2][0]), {-3.35f, 0.1f, 0.1f});
  expectNear(rodEnd(guides[1].buckets[2][21]), {0.0f, 0.18f, 0.0f});
  expectNear(OpticalAnnex::origin, {9.2f, 2.95f, -7.6f});
}

TEST(OpticalBench, CylinderIsUprightWhicheverWayItsHeightRuns) {
  const struct {
    float radius, height;
    bool added;
  } cases[] = {{0.3f, 0.4f, true},  {0.3f, -0.4f, true},  {0.0f, 0.4f, false},  {-0.1f, 0.4f, false},
               {0.3f, 0.0f, false}, {0.3f, 5e-7f, false}, {0.3f, -5e-7f, false}};
  for (const auto& c : cases) {
    SceneBatch batch;
    // The room-envelope flag is set beforehand; the part is still marked 2 in scales.w with alpha
    // 0.
    batch.isRoomEnvelope = true;
    OpticalBench::cylinder(batch, {1, 2, 3}, c.radius, c.height, {0.1f, 0.2f, 0.3f});
    ASSERT_EQ(batch.instanceCount(), c.added ? 1 : 0) << c.radius << " " << c.height;
    if (!c.added) continue;
    const Part& p = batch.buckets[2][0];
    expectNear(center(p), {1, 2, 3});
    // scales.y holds the height's magnitude, so height -0.4 still gives 0.4.
    expectNear(glm::vec3(p.scales), {0.3f, 0.4f, 0.3f});
    EXPECT_EQ(p.scales.w, 2.0f);
    EXPECT_EQ(p.color, glm::vec4(0.1f, 0.2f, 0.3f, 0.0f));
    // A negative height turns the cylinder end over end.
    expectNear(rotated(p, {0, 1, 0}), {0.0f, c.height > 0 ? 1.0f : -1.0f, 0.0f});
  }
}

TEST(OpticalBench, FrameDrawsTheGuidesOfTheCircuitAndOfEveryRiddenEdge) {
  VantorelSimulation model;
  // Each guide adds 26 parts, so the default circuit's six edges give 156.
  EXPECT_EQ(guideParts(model), 6 * 26) << "six base edges";
  // In topology 2 the circuit shrinks to two guides.
  model.topology = 2;
  EXPECT_EQ(guideParts(model), 2 * 26) << "bypass: emitter to each receiver";

  // A packet off the circuit brings its edge back; two on one edge add it once; a packet into the
  // emitter rides an edge without a guide.
  model.particles = {packetOn(1, 2, 3, 90)};
  EXPECT_EQ(guideParts(model), 3 * 26);
  // The second packet on 1→2 adds nothing new, and 0→2 is already in the circuit, so the total
  // stays at three.
  model.particles = {packetOn(1, 2, 3, 90), packetOn(1, 2, 50, 90), packetOn(0, 2, 1, 90)};
  EXPECT_EQ(guideParts(model), 3 * 26);
  // Edge 5→0 has an empty guide entry, so the count stays at the circuit's two.
  model.particles = {packetOn(5, 0, 3, 90)};
  EXPECT_EQ(guideParts(model), 2 * 26);

  // Lowest edge index first: the frame's cylinders after the bench are guide 2 (0 -> 2), then 3.
  model.particles.clear();
  SceneBatch batch;
  OpticalBench::build(batch, model, -1, false);
  const auto& guides = OpticalBench::guides();
  // 264 is the bench's cylinder count, so the frame's first cylinder follows it; guide 3 starts 24
  // cylinders later.
  EXPECT_EQ(batch.buckets[2][264], guides[2].buckets[2][0]);
  EXPECT_EQ(batch.buckets[2][264 + 24], guides[3].buckets[2][0]);
}

TEST(OpticalBench, SelectionRingCirclesTheSelectedFoot) {
  const struct {
    int64_t selected;
    float radius; // 0: no ring
  } cases[] = {{-1, 0}, {6, 0}, {100, 0}, {0, 0.455f}, {1, 0.575f}, {4, 0.355f}};
  VantorelSimulation model;
  SceneBatch none;
  OpticalBench::build(none, model, -1, true);
  for (const auto& c : cases) {
    SceneBatch batch;
    OpticalBench::build(batch, model, c.selected, true);
    const int64_t added = batch.instanceCount() - none.instanceCount();
    // A ring is 12 dashes appended at the end of the cylinder bucket.
    ASSERT_EQ(added, c.radius > 0 ? 12 : 0) << "selected " << c.selected;
    if (added == 0) continue;
    const glm::vec3 node = VantorelLayout::nodePositions()[std::size_t(c.selected)];
    const auto& rods = batch.buckets[2];
    for (std::size_t i = rods.size() - 12; i < rods.size(); ++i) {
      for (const glm::vec3 end : {rodStart(rods[i]), rodEnd(rods[i])}) {
        EXPECT_NEAR(end.y, -1.759f, near);
        // Both ends of each dash lie at y = -1.759 and at the ring radius from the node in XZ.
        EXPECT_NEAR(glm::length(glm::vec2(end.x - node.x, end.z - node.z)), c.radius, near);
      }
      EXPECT_EQ(rods[i].color, glm::vec4(OpticalBench::datum, 0.78f));
      EXPECT_EQ(rods[i].scales.x, 0.016f);
    }
    // The first dash starts at angle 0, the second arc a third of a turn on.
    expectNear(rodStart(rods[rods.size() - 12]), {node.x + c.radius, -1.759f, node.z});
  }
}

TEST(OpticalBench, PacketsDrawAHeadAndTrailsThatFollowTheirTrack) {
  const struct {
    int64_t age, duration;
    bool trails;
    int rods; // trail rods before the head
  } cases[] = {
      {50, 100, false, 0}, {0, 100, true, 0},   {3, 1000, true, 0}, // progress 0.003 is not past the start
      {4, 1000, true, 1},  {25, 1000, true, 1}, {26, 1000, true, 2}, {999, 1000, true, 2},
  };
  for (const auto& c : cases) {
    VantorelSimulation model;
    model.particles = {packetOn(1, 3, c.age, c.duration, false)};
    SceneBatch empty, batch;
    // The same model without packets gives the baseline, so the difference counts only this
    // packet's parts.
    VantorelSimulation none = model;
    none.particles.clear();
    OpticalBench::build(empty, none, -1, c.trails);
    OpticalBench::build(batch, model, -1, c.trails);
    ASSERT_EQ(batch.instanceCount() - empty.instanceCount(), 1 + c.rods) << c.age << "/" << c.duration;
    const Part& head = batch.buckets[0].back();
    EXPECT_EQ(head.color, glm::vec4(OpticalBench::cyan, 1.6f));
    expectNear(center(head), model.particles[0].currentPosition);
    const float f = float(c.age) / float(c.duration);
    const auto& rods = batch.buckets[2];
    if (c.rods >= 1) {
      const Part& nearTrail = rods.back();
      // The near trail runs from progress f − 0.025, clamped at 0, to the head; for f = 0.004 it
      // starts at progress 0.
      expectNear(rodStart(nearTrail), VantorelLayout::point(1, 3, std::max(f - 0.025f, 0.0f)), 1e-4f);
      expectNear(rodEnd(nearTrail), model.particles[0].currentPosition, 1e-4f);
      EXPECT_EQ(nearTrail.color, glm::vec4(OpticalBench::cyan, 1.0f));
      // Width 0.59 × 0.038 = 0.02242.
      EXPECT_NEAR(nearTrail.scales.x, 0.59f * 0.038f, 1e-7f);
    }
    if (c.rods == 2) {
      const Part& farTrail = rods[rods.size() - 2];
      // The far trail spans progress f − 0.06 (clamped) to f − 0.025, at 0.37 × 0.038 width and
      // dimmed to 0.72 of cyan.
      expectNear(rodStart(farTrail), VantorelLayout::point(1, 3, std::max(f - 0.06f, 0.0f)), 1e-4f);
      expectNear(rodEnd(farTrail), VantorelLayout::point(1, 3, f - 0.025f), 1e-4f);
      EXPECT_EQ(farTrail.color, glm::vec4(0.72f * OpticalBench::cyan, 0.7f));
      EXPECT_NEAR(farTrail.scales.x, 0.37f * 0.038f, 1e-7f);
    }
  }
}

TEST(OpticalBench, HeadGrowsWithTheQuantaLeft) {
  const struct {
    int64_t energy;
    float radius;
  } cases[] = {{8, 0.038f}, {0, 0.025f}, {2, 0.0315f}};
  for (const auto& c : cases) {
    VantorelSimulation model;
    model.particles = {packetOn(0, 1, 10, 100, true, c.energy)};
    SceneBatch batch;
    OpticalBench::build(batch, model, -1, false);
    const Part& head = batch.buckets[0].back();
    EXPECT_NEAR(head.scales.x, c.radius, 1e-6f);
    EXPECT_EQ(head.scales.x, head.scales.z);
    // packetOn makes amber packets by default.
    EXPECT_EQ(glm::vec3(head.color), OpticalBench::amber);
  }
}

TEST(OpticalBench, FrameKeepsTheBatchFlagsAndMarksItsOwnParts) {
  VantorelSimulation model;
  model.particles = {packetOn(0, 1, 50, 100)};
  SceneBatch batch;
  batch.isRoomEnvelope = true;
  batch.isLaboratory = true;
  // The flags are set before the build to show it leaves them as they were.
  OpticalBench::build(batch, model, 1, true);
  EXPECT_TRUE(batch.isRoomEnvelope);
  EXPECT_TRUE(batch.isLaboratory);
  EXPECT_EQ(batch.buckets[2][0].scales.w, 0.0f) << "prebuilt parts keep their own mark";
  EXPECT_EQ(batch.buckets[2].back().scales.w, 2.0f);
  EXPECT_EQ(batch.buckets[0].back().scales.w, 2.0f);
}

} // namespace
} // namespace vantorel
