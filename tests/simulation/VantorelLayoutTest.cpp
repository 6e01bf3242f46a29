/*
 * Tests that pin the fixed six-node bench layout that VantorelLayout serves through static
 * accessors. They cover the order of the edge list and the index table that inverts it, the
 * duration and resampled points of each edge's track, how position lookup clamps its fraction, the
 * flat position table built from the tracks, the point helper, and which edges each topology and
 * patch make active. The last test checks that first use from several threads yields one shared
 * layout. Expected values are exact, so any change to the curve arithmetic or to the edge order
 * shows up as a failure.
 */
#include "simulation/VantorelLayout.hpp"

#include "simulation/VantorelSimulation.hpp"

#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

namespace vantorel {

using VantorelLayout::Edge;

// The six base edges come first, then every other ordered pair of distinct nodes in from-major
// order with the base pairs skipped, so 6 + 24 = 30, which is every ordered pair among six nodes.
TEST(VantorelLayout, EdgesAreBaseEdgesThenEveryOtherOrderedPair) {
  const std::array<Edge, 30> expected{{{0, 1}, {1, 2}, {1, 3}, {1, 4}, {4, 5}, {5, 1}, {0, 2}, {0, 3},
                                       {0, 4}, {0, 5}, {1, 0}, {1, 5}, {2, 0}, {2, 1}, {2, 3}, {2, 4},
                                       {2, 5}, {3, 0}, {3, 1}, {3, 2}, {3, 4}, {3, 5}, {4, 0}, {4, 1},
                                       {4, 2}, {4, 3}, {5, 0}, {5, 2}, {5, 3}, {5, 4}}};
  EXPECT_EQ(VantorelLayout::allEdges(), expected);
}

// The table is indexed by from * 6 + to. For example, entry 6 is pair (1, 0), which sits at
// position 10 in the edge list, and entry 0 is the self pair (0, 0), which has no edge.
TEST(VantorelLayout, IndexTableInvertsTheEdgeList) {
  const auto& table = VantorelLayout::indexTable();
  EXPECT_EQ(table[0], -1);
  EXPECT_EQ(table[1], 0);
  EXPECT_EQ(table[6], 10);
  // Every diagonal entry is -1 because a node has no edge to itself.
  for (int64_t n = 0; n < 6; ++n) EXPECT_EQ(table[n * 6 + n], -1);
  const auto& edges = VantorelLayout::allEdges();
  for (int64_t i = 0; i < 30; ++i) {
    EXPECT_EQ(table[edges[i].from * 6 + edges[i].to], i);
    EXPECT_EQ(VantorelLayout::edgeIndex(edges[i].from, edges[i].to), i);
  }
}

// A node below 0 or at 6 and above, or a self pair, yields -1 rather than an out-of-range table
// read.
TEST(VantorelLayout, EdgeIndexRefusesNodesOutsideTheBench) {
  for (const auto& [from, to] : std::vector<std::pair<int64_t, int64_t>>{{-1, 1}, {0, 6}, {6, 0}, {3, 3}})
    EXPECT_EQ(VantorelLayout::edgeIndex(from, to), -1) << from << " -> " << to;
}

// Durations are listed in edge-list order, so entry 0 is edge (0, 1) and entry 10 is edge (1, 0).
TEST(VantorelLayout, TrackDurations) {
  const std::array<int64_t, 30> expected{103, 100, 100, 93,  106, 102, 221, 235, 162, 99,
                                         105, 108, 222, 102, 105, 163, 197, 244, 102, 105,
                                         97,  157, 162, 91,  163, 97,  99,  197, 157, 107};
  const auto& tracks = VantorelLayout::tracks();
  for (size_t e = 0; e < 30; ++e) EXPECT_EQ(tracks[e].duration, expected[e]) << "edge " << e;
}

TEST(VantorelLayout, TracksRunFromNodeToNodeInEqualSteps) {
  const auto& nodes = VantorelLayout::nodePositions();
  const auto& edges = VantorelLayout::allEdges();
  const auto& tracks = VantorelLayout::tracks();
  for (size_t e = 0; e < 30; ++e) {
    const auto& samples = tracks[e].samples;
    // The 193 samples give 192 steps, and both end samples must equal the node positions exactly,
    // not just nearly.
    ASSERT_EQ(samples.size(), 193u);
    EXPECT_EQ(samples[0], nodes[edges[e].from]) << "edge " << e;
    EXPECT_EQ(samples[192], nodes[edges[e].to]) << "edge " << e;
    // Resampled to equal arc length: every step is about 1/192 of the length, the curve being smooth.
    float length = 0.0f;
    for (size_t k = 1; k < 193; ++k) length += glm::length(samples[k] - samples[k - 1]);
    // The tolerance is 0.1% of the whole track length per step.
    for (size_t k = 1; k < 193; ++k)
      EXPECT_NEAR(glm::length(samples[k] - samples[k - 1]), length / 192.0f, length * 1e-3f)
          << "edge " << e << " step " << k;
  }
}

TEST(VantorelLayout, ResampledPointsAreFixedToTheLastBit) {
  // Worked out apart from this code, one single-precision operation at a time in the order of the curve
  // rule: a base edge near its start and in its middle, a generic edge, a reversed lane and a late sample.
  struct Case {
    size_t edge;
    size_t sample;
    glm::vec3 expected;
  };
  const std::vector<Case> cases{
      {0, 1, {-0x1.aa9292p+1f, 0x1.9fc05cp-4f, 0x1.99870cp-4f}},
      {0, 96, {-0x1.acc2b6p+0f, 0x1.170a66p-3f, 0x1.998cfep-5f}},
      {8, 96, {-0x1.e9a1c6p-1f, 0x1.c3bb82p-3f, -0x1.a7f37ep-1f}},
      {10, 96, {-0x1.af095cp+0f, 0x1.71e44ep-2f, 0x1.9c6548p-5f}},
      {29, 150, {-0x1.6eea40p-7f, -0x1.da0ed0p-2f, -0x1.89a38cp+1f}},
  };
  // The comparison is exact, so reordering any float operation in the curve rule breaks it.
  for (const Case& c : cases)
    EXPECT_EQ(VantorelLayout::tracks()[c.edge].samples[c.sample], c.expected)
        << "edge " << c.edge << " sample " << c.sample;
}

TEST(VantorelLayout, ReversedLanesBowAboveTheirBaseEdge) {
  // Each pair is an edge and its reverse: 10 is (1, 0) against base (0, 1), 11 is (1, 5) against
  // (5, 1), 13 is (2, 1) against (1, 2), and 23 is (4, 1) against (1, 4).
  const auto& tracks = VantorelLayout::tracks();
  // (reversed edge, base edge): the reversed lane's midpoint lies higher than its base edge's.
  for (const auto& [reversed, base] :
       std::vector<std::pair<size_t, size_t>>{{10, 0}, {11, 5}, {13, 1}, {23, 3}})
    EXPECT_GT(tracks[reversed].samples[96].y, tracks[base].samples[96].y + 0.15f) << reversed;
}

TEST(VantorelLayout, PositionClampsItsFraction) {
  const auto& track = VantorelLayout::tracks()[0];
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float t;
    size_t sample;
  };
  // Fractions below 0 and NaN map to the first sample, and fractions above 1 map to the last. A
  // fraction of 0.5 lands exactly on sample 96 because 0.5 * 192 = 96.
  for (const Case& c :
       {Case{-1.0f, 0}, Case{nan, 0}, Case{0.0f, 0}, Case{0.5f, 96}, Case{1.0f, 192}, Case{2.0f, 192}})
    EXPECT_EQ(track.position(c.t), track.samples[c.sample]) << c.t;
  // Between samples the position is a linear blend: 0.25 / 192 scales to 0.25 of the way from
  // sample 0 to sample 1.
  const glm::vec3 between = track.position(0.25f / 192.0f);
  EXPECT_EQ(between, track.samples[0] + (track.samples[1] - track.samples[0]) * 0.25f);
}

TEST(VantorelLayout, PositionTableHoldsEveryAgeOfEveryTrackBitForBit) {
  const VantorelLayout::PositionTable& table = VantorelLayout::positionTable();
  int64_t expectedStart = 0;
  for (int64_t e = 0; e < VantorelLayout::edgeCount; ++e) {
    const auto& track = VantorelLayout::tracks()[e];
    const Edge edge = VantorelLayout::allEdges()[e];
    // Legs are indexed by from * nodeCount + to, but the positions are laid out back to back in
    // edge-list order. Each leg holds duration + 1 entries, for ages 0 through duration, so edge 0
    // (duration 103) fills entries 0 to 103 and edge 1 starts at 104.
    const auto& leg = table.legs[edge.from * VantorelLayout::nodeCount + edge.to];
    ASSERT_EQ(leg.start, expectedStart) << e;
    ASSERT_EQ(leg.duration, track.duration) << e;
    for (int64_t age = 0; age <= track.duration; ++age) {
      const glm::vec3 expected = track.position(float(age) / float(track.duration));
      const glm::vec3 stored = table.positions[size_t(leg.start + age)];
      // The memcmp compares bits, so a stored -0.0 would fail against +0.0 even though == treats
      // them as equal.
      ASSERT_EQ(std::memcmp(&stored, &expected, sizeof expected), 0) << e << " at " << age;
    }
    expectedStart += track.duration + 1;
  }
  EXPECT_EQ(int64_t(table.positions.size()), expectedStart);
  // Self legs exist in the leg array but have a duration of 0.
  for (int64_t n = 0; n < VantorelLayout::nodeCount; ++n)
    EXPECT_EQ(table.legs[n * VantorelLayout::nodeCount + n].duration, 0) << n;
}

// With from equal to to there is no track, and the point is the fixed vector shown. Otherwise the
// point is the track position, for example (1, 0) at 0.3 on track 10, and fraction 1 gives the
// destination node.
TEST(VantorelLayout, PointFollowsTheEdgeOrStaysAtTheNode) {
  EXPECT_EQ(VantorelLayout::point(2, 2, 0.5f), glm::vec3(2.7f, 0.4f, 1.52f));
  EXPECT_EQ(VantorelLayout::point(1, 0, 0.3f), VantorelLayout::tracks()[10].position(0.3f));
  EXPECT_EQ(VantorelLayout::point(4, 1, 1.0f), VantorelLayout::nodePositions()[1]);
}

// Topologies 0 and 1 give the base edges whatever the patch, and topology 2 gives only (0, 2) and
// (0, 3). Topology 3 follows the patch from the prism: edges appear once each in the order they
// are reached, so {4, 4, 5, 1} lists (1, 4) only once, and relay or mirror edges appear only if a
// prism output leads there.
TEST(VantorelLayout, ActiveEdges) {
  struct Case {
    int64_t topology;
    VantorelPatch patch;
    std::vector<Edge> expected;
  };
  const std::vector<Edge> base{{0, 1}, {1, 2}, {1, 3}, {1, 4}, {4, 5}, {5, 1}};
  const std::vector<Case> cases{
      {3, {2, 3, 5, 1}, {{0, 1}, {1, 2}, {1, 3}}},
      {3, {4, 3, 5, 1}, {{0, 1}, {1, 4}, {1, 3}, {4, 5}, {5, 1}}},
      {3, {4, 4, 5, 1}, {{0, 1}, {1, 4}, {4, 5}, {5, 1}}},
      // Out-of-range values fall back: prismAmber 1 -> 2, prismCyan 7 -> 3, relayOut 4 -> 5, mirrorOut 5
      // -> 1.
      {3, {1, 7, 4, 5}, {{0, 1}, {1, 2}, {1, 3}}},
      {3, {4, 7, 4, 5}, {{0, 1}, {1, 4}, {1, 3}, {4, 5}, {5, 1}}},
      {3, {5, 4, 2, 3}, {{0, 1}, {1, 5}, {1, 4}, {4, 2}, {5, 3}}},
      {3, {5, 3, 2, 4}, {{0, 1}, {1, 5}, {1, 3}, {5, 4}, {4, 2}}},
      {2, {4, 4, 5, 1}, {{0, 2}, {0, 3}}},
      {0, {2, 3, 5, 1}, base},
      {0, {5, 4, 2, 3}, base},
      {1, {2, 3, 5, 1}, base},
      {1, {5, 4, 2, 3}, base},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VantorelLayout::activeEdges(c.topology, c.patch), c.expected)
        << "topology " << c.topology << " patch " << c.patch.prismAmber << c.patch.prismCyan
        << c.patch.relayOut << c.patch.mirrorOut;
}

TEST(VantorelLayout, FirstUseFromManyThreadsSeesOneLayout) {
  std::vector<std::thread> threads;
  std::vector<glm::vec3> seen(8);
  for (size_t n = 0; n < seen.size(); ++n)
    threads.emplace_back([&seen, n] { seen[n] = VantorelLayout::point(0, 3, 0.5f); });
  for (auto& thread : threads) thread.join();
  for (const glm::vec3& p : seen) EXPECT_EQ(p, VantorelLayout::tracks()[7].position(0.5f));
}

} // namespace vantorel
