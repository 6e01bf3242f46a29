/*
 * Tests the return gantry's drawing. They check how many beams the structural frame gets for a
 * given span, and that the cached bridge is rebuilt only when the return track changes. They also
 * check head colouring for parked and carrying heads, jaw opening against load and air, finite
 * output over random runs, and repeatable frames. Parts are found by bucket index, the same index
 * as their shape, and by matching their xyz scales. The bridge cache is static and shared, so
 * every test starts and ends with it reset.
 */
#include "scene/ReturnGantry.hpp"

#include "tests/scene/OpticalSupport.hpp"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using testing::allFinite;

// A box counts as a match when its xyz size lies within 1e-4 (vector length) of the size sought.
constexpr float tolerance = 1e-4f;

// Counts parts in bucket 1, where boxes land, whose xyz scales match size within tolerance. The w
// component of scales holds marks, so it is dropped before comparing.
int64_t countBoxes(const SceneBatch& batch, glm::vec3 size) {
  int64_t n = 0;
  for (const Part& p : batch.buckets[1]) {
    if (glm::length(glm::vec3(p.scales) - size) < tolerance) ++n;
  }
  return n;
}

// Returns a copy of bucket 3, the torus bucket, where the head rings are drawn.
std::vector<Part> tori(const SceneBatch& batch) {
  return batch.buckets[3];
}

// Builds a workpiece halfway (phase 0.5) along the leg from station 7 back to station 0, standing
// at the given position. Every field not set here keeps its default.
MaterialPiece returning(int64_t id, int64_t kind, glm::vec3 position) {
  MaterialPiece piece;
  piece.id = id;
  piece.kind = kind;
  piece.from = 7;
  piece.to = 0;
  piece.phase = 0.5f;
  piece.position = position;
  return piece;
}

class ReturnGantryTest : public ::testing::Test {
protected:
  // The bridge cache is static, so it is reset both before and after each test to keep the result
  // independent of test order.
  void SetUp() override { ReturnGantry::resetBridge(); }
  void TearDown() override { ReturnGantry::resetBridge(); }
};

TEST_F(ReturnGantryTest, BaysFollowTheSpan) {
  struct Case {
    float span;
    int64_t bays;
  } cases[] = {{4.0f, 4}, {1.0f, 3}, {2.0f, 3}, {20.0f, 15}};
  for (const Case& c : cases) {
    ReturnGantry::Frame frame;
    frame.span = c.span;
    frame.top = 7.77f;
    frame.lane = 1.0f;
    const SceneBatch bridge = ReturnGantry::structuralFrame(frame);
    // One top cross beam at every node, one bottom beam at every other node.
    EXPECT_EQ(countBoxes(bridge, {0.102f, 0.1f, 1.51f}), c.bays + 1) << c.span;
    // Integer division sets the bottom beam count: with 15 bays it is 15/2 + 1 = 8, and with 3
    // bays it is 3/2 + 1 = 2.
    EXPECT_EQ(countBoxes(bridge, {0.141f, 0.13f, 1.58f}), c.bays / 2 + 1) << c.span;
    // The warning stripe on one truss only.
    EXPECT_EQ(countBoxes(bridge, {c.span + 2.16f, 0.049f, 0.023f}), 1) << c.span;
    EXPECT_TRUE(allFinite(bridge));
  }
}

TEST_F(ReturnGantryTest, TheBridgeIsRebuiltExactlyWhenTheTrackChanges) {
  MaterialLab lab = MaterialLab::init();
  SceneBatch first;
  ReturnGantry::build(first, lab);
  // init()'s layout yields a return track of six points.
  ASSERT_EQ(ReturnGantry::bridge().points.size(), 6u);

  // Mark the cached bridge: a frame that reuses it carries the mark, a rebuilt one does not.
  const auto marked = [] {
    SceneBatch marker;
    marker.add(Shape::sphere, {99, 99, 99}, {1, 1, 1}, glm::quat(1, 0, 0, 0), {1, 1, 1}, 0);
    // Any build that reuses the cache copies this previous batch into its frame, so the sphere at
    // x = 99 shows up in bucket 0.
    ReturnGantry::bridge().previous = marker;
  };
  const auto reused = [](const MaterialLab& state) {
    SceneBatch frame;
    ReturnGantry::build(frame, state);
    for (const Part& p : frame.buckets[0]) {
      if (p.centerKind.x == 99.0f) return true;
    }
    return false;
  };

  marked();
  EXPECT_TRUE(reused(lab));

  MaterialLab other = lab;
  // Moving station 3 here must still reuse the cache, so not every station move counts as a track
  // change.
  ASSERT_TRUE(other.move(3, {0.0f, 3.6f, -4.9f})); // another station, not above 3.6
  marked();
  EXPECT_TRUE(reused(other));

  struct Change {
    int64_t station;
    glm::vec3 position;
  } changes[] = {{0, {-10.0f, 2.7f, 0.5f}}, {7, {9.0f, 2.7f, 3.0f}}, {3, {0.0f, 4.0f, -4.9f}}};
  for (const Change& change : changes) {
    MaterialLab moved = lab;
    ASSERT_TRUE(moved.move(change.station, change.position));
    marked();
    // The first frame after a track change must rebuild, so the mark is gone.
    EXPECT_FALSE(reused(moved)) << change.station;
    marked();
    // The rebuild refreshed the cache, so the frame after it reuses the cache again and carries
    // the new mark.
    EXPECT_TRUE(reused(moved)) << "kept on the next frame";
  }
}

// Station heights are first capped at 3.6, so station 3 at 4.0 becomes the only tallest station.
// The top chord must then rise by exactly the 0.4 it was raised.
TEST_F(ReturnGantryTest, RaisingTheTallestStationLiftsTheBridge) {
  MaterialLab low = MaterialLab::init();
  for (glm::vec3& p : low.positions) p.y = std::min(p.y, 3.6f);
  MaterialLab high = low;
  high.positions[3].y = 4.0f;
  const auto topChord = [](const MaterialLab& lab) {
    // Builds the frame straight from a ReturnTrack of the positions, without going through the
    // bridge cache.
    const ReturnGantry::Frame frame = ReturnGantry::frame(MaterialLab::ReturnTrack(lab.positions));
    return frame.top;
  };
  EXPECT_NEAR(topChord(high) - topChord(low), 0.4f, tolerance);
}

TEST_F(ReturnGantryTest, ParkedAndRidingHeads) {
  MaterialLab lab = MaterialLab::init();
  lab.pieces.clear();
  lab.channels[1] = 1.0f; // oil
  {
    SceneBatch frame;
    ReturnGantry::build(frame, lab);
    const auto rings = tori(frame);
    // With no workpieces each material has one parked head, drawn brass with colour w of 0.
    ASSERT_EQ(rings.size(), 3u); // one parked head per material
    for (const Part& ring : rings) {
      EXPECT_EQ(glm::vec3(ring.color), ReturnGantry::brass);
      EXPECT_EQ(ring.color.w, 0.0f);
    }
  }
  const MaterialLab::ReturnTrack track(lab.positions);
  // The middle of the leg between track points 2 and 3.
  const glm::vec3 middle = track.points[2] + 0.5f * (track.points[3] - track.points[2]);
  for (int64_t id = 1; id <= 3; ++id) lab.pieces.push_back(returning(id, 0, middle));
  SceneBatch frame;
  ReturnGantry::build(frame, lab);
  int64_t lit = 0;
  for (const Part& ring : tori(frame)) {
    // A head carrying a piece is drawn cyan with colour w 0.59.
    if (glm::vec3(ring.color) == ReturnGantry::cyan) {
      EXPECT_NEAR(ring.color.w, 0.59f, tolerance);
      ++lit;
    }
  }
  EXPECT_EQ(lit, 3);
  // Three riding rings plus two parked ones: the parked head of material 0 is no longer drawn once
  // its pieces ride.
  EXPECT_EQ(tori(frame).size(), 5u); // materials 1 and 2 still parked
}

TEST_F(ReturnGantryTest, JawsOpenWithTheAir) {
  struct Case {
    bool carrying;
    float air;
    float opening;
  } cases[] = {{true, 1.0f, 0.225f}, {true, 0.0f, 0.253f}, {false, 0.0f, 0.155f}, {false, 1.0f, 0.196f}};
  for (const Case& c : cases) {
    ReturnGantry::Frame frame;
    frame.span = 10;
    frame.top = 7.77f;
    frame.drop = 5;
    SceneBatch batch;
    ReturnGantry::head(batch, frame, 0, 2.0f, {2.0f, 3.0f, 0.5f}, c.carrying, c.air, 0.0f, false);
    int fingers = 0;
    for (const Part& p : batch.buckets[2]) {
      // A finger is recognised by its x scale of 0.021 and its brass colour. The jaw is centred at
      // z = 0.5.
      if (std::abs(p.scales.x - 0.021f) > 1e-6f || glm::vec3(p.color) != ReturnGantry::brass) continue;
      // A finger runs from the jaw's opening out by 0.044: its centre lies 0.022 beyond the opening.
      EXPECT_NEAR(std::abs(p.centerKind.z - 0.5f) - 0.022f, c.opening, tolerance);
      ++fingers;
    }
    EXPECT_EQ(fingers, 2);
  }
}

// The seed is fixed, so the 40 rounds of 60 steps and random station moves repeat exactly. A
// refused move just leaves the lab as it was.
TEST_F(ReturnGantryTest, EveryPartIsFiniteAcrossLaboratoryRuns) {
  std::mt19937 random(7);
  MaterialLab lab = MaterialLab::init();
  for (int round = 0; round < 40; ++round) {
    for (int t = 0; t < 60; ++t) lab.step();
    std::uniform_int_distribution<int64_t> station(0, 7);
    std::uniform_real_distribution<float> x(-16, 16), y(1, 9), z(-12, 12);
    lab.move(station(random), {x(random), y(random), z(random)});
    SceneBatch frame;
    ReturnGantry::build(frame, lab);
    ASSERT_TRUE(allFinite(frame)) << round;
  }
}

TEST_F(ReturnGantryTest, TwoFramesOfOneStateAreIdentical) {
  MaterialLab lab = MaterialLab::init();
  for (int t = 0; t < 3000; ++t) lab.step();
  SceneBatch a, b;
  ReturnGantry::build(a, lab);
  ReturnGantry::build(b, lab);
  // The second build may reuse the bridge cached by the first, so equality also compares a reused
  // bridge with a fresh one.
  EXPECT_EQ(a, b);
  // Guards against the equality holding trivially for two nearly empty batches.
  EXPECT_GT(a.instanceCount(), 100);
}

} // namespace
} // namespace vantorel
