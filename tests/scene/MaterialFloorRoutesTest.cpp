/*
 * Tests the route layer of MaterialFloor. It covers the rails, sleepers and signposts laid along
 * each hop, the cables drawn for couplings in lab.links, the pulses that run along those cables,
 * and the RouteCache that keeps route geometry between frames. The fixture clears the caches
 * before and after each test, so cached routing from one test cannot leak into the next. Rebuilds
 * are detected by planting a marker part in the cached geometry and checking whether it survives
 * the next build.
 */
#include "scene/MaterialFloor.hpp"
#include "tests/scene/OpticalSupport.hpp"

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using testing::allFinite;

namespace floor = MaterialFloor;

// The exact colour expected for cables of negative couplings.
constexpr glm::vec3 negativeCable{0.37f, 0.23f, 0.16f};

// Parts in bucket 2 are told apart only by an exact match on scales.x. Two roles sharing a radius
// would therefore be counted together.
std::vector<Part> cylinders(const SceneBatch& batch, float radius) {
  std::vector<Part> found;
  for (const Part& p : batch.buckets[2]) {
    if (p.scales.x == radius) found.push_back(p);
  }
  return found;
}

int64_t boxesOfSize(const SceneBatch& batch, glm::vec3 size) {
  int64_t n = 0;
  for (const Part& p : batch.buckets[1]) n += glm::vec3(p.scales) == size ? 1 : 0;
  return n;
}

int64_t beamsOfWidth(const SceneBatch& batch, float width) {
  int64_t n = 0;
  for (const Part& p : batch.buckets[1]) n += p.scales.x == width ? 1 : 0;
  return n;
}

// Zeroes every coupling, so only the links a test sets explicitly produce cables or pulses.
MaterialLab quietLab() {
  MaterialLab lab = MaterialLab::init();
  for (auto& row : lab.links) row.fill(0.0f);
  return lab;
}

// Fields other than these five keep MaterialPiece's defaults.
MaterialPiece travelling(int64_t id, int64_t kind, int64_t from, int64_t to, float phase) {
  MaterialPiece p;
  p.id = id;
  p.kind = kind;
  p.from = from;
  p.to = to;
  p.phase = phase;
  return p;
}

class MaterialFloorRoutes : public ::testing::Test {
protected:
  void SetUp() override { floor::resetCaches(); }
  void TearDown() override { floor::resetCaches(); }

  // Builds a frame and reports whether the route layer was rebuilt for it.
  bool rebuilds(const MaterialLab& lab) {
    auto& geometry = floor::RouteCache::routing().geometry;
    geometry.add(Shape::helix, {0, -50, 0}, {1, 1, 1}, glm::quat(1, 0, 0, 0), {1, 0, 1}, 0);
    SceneBatch frame;
    floor::build(frame, lab, -1, std::nullopt);
    return geometry.buckets[5].empty() || geometry.buckets[5].back().centerKind.y != -50.0f;
  }
};

TEST_F(MaterialFloorRoutes, KeyMarksEveryHopOfTheDefaultRoutes) {
  SceneBatch frame;
  floor::build(frame, MaterialLab::init(), -1, std::nullopt);
  const auto& key = floor::RouteCache::routing().oldRoutes;
  // The key is an 8 x 8 table indexed by from * 8 + to. Each entry holds the bitmask of kinds
  // routed over that hop. The three default routes carry bits 1, 2 and 4, so the shared hop 5 → 7
  // holds 1 | 4 = 5.
  ASSERT_EQ(key.size(), 64u);
  std::array<uint8_t, 64> expected{};
  for (auto [from, to, bits] : {std::tuple{0, 1, 1},
                                {1, 4, 1},
                                {4, 5, 1},
                                {5, 7, 5},
                                {0, 3, 2},
                                {3, 6, 2},
                                {6, 7, 2},
                                {0, 2, 4},
                                {2, 5, 4}}) {
    expected[static_cast<std::size_t>(from * 8 + to)] = static_cast<uint8_t>(bits);
  }
  for (std::size_t c = 0; c < 64; ++c) EXPECT_EQ(key[c], expected[c]) << "hop " << c / 8 << " -> " << c % 8;
  EXPECT_EQ(floor::RouteCache::routing().oldPolarities.size(), 64u);
  EXPECT_EQ(floor::RouteCache::routing().oldPositions.size(), 8u);
}

TEST_F(MaterialFloorRoutes, SignpostChipsShowTheKindsOnTheHopSideBySide) {
  // Hop 5 → 7 carries alloy blanks and ceramic cores; it is short, so it has one signpost at its middle.
  const MaterialLab lab = MaterialLab::init();
  SceneBatch batch;
  floor::rails(batch, lab, 5, 7, 0b101);
  const auto chips = cylinders(batch, 0.053f);
  ASSERT_EQ(chips.size(), 2u);
  // The side direction is the horizontal perpendicular of a central-difference tangent around t =
  // 0.5. The chips hang 0.44 below that point, 0.123 to either side.
  const glm::vec3 p = lab.point(5, 7, 0.5f);
  const glm::vec3 tangent = lab.point(5, 7, 0.514f) - lab.point(5, 7, 0.486f);
  const glm::vec3 side = glm::normalize(glm::vec3(tangent.z, 0, -tangent.x));
  struct Expected {
    glm::vec3 color;
    float offset;
  } expected[] = {{floor::alloy, -0.123f}, {floor::ceramic, 0.123f}};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(glm::vec3(chips[i].color), expected[i].color);
    const glm::vec3 c = p - 0.44f * floor::y + expected[i].offset * side;
    EXPECT_NEAR(glm::distance(glm::vec3(chips[i].centerKind), c), 0.0f, 1e-5f);
    EXPECT_NEAR(chips[i].scales.y, 0.108f, 1e-6f);
  }
  EXPECT_EQ(boxesOfSize(batch, {0.45f, 0.11f, 0.45f}), 1);
}

TEST_F(MaterialFloorRoutes, SegmentsAndSignpostsFollowTheHopLength) {
  struct Case {
    float length;
    int64_t segments, sleepers, signposts;
  } cases[] = {
      {7.7f, 6, 2, 1},   // 0.9 d below 7: the minimum of six
      {8.0f, 7, 3, 1},   // exactly 8: one signpost
      {8.01f, 7, 3, 2},  // just over: two
      {12.0f, 10, 4, 2}, //
      {20.0f, 18, 8, 2}, // the maximum
      {26.0f, 18, 8, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    MaterialLab lab = quietLab();
    // Both stations share a height and z, so the hop is a straight line of exactly c.length.
    lab.positions[1] = {-8.0f, 2.7f, 0.0f};
    lab.positions[2] = {-8.0f + c.length, 2.7f, 0.0f};
    SceneBatch batch;
    floor::rails(batch, lab, 1, 2, 0b1);
    // Every segment contributes two rails of radius 0.04.
    EXPECT_EQ(static_cast<int64_t>(cylinders(batch, 0.04f).size()), 2 * c.segments);
    EXPECT_EQ(static_cast<int64_t>(cylinders(batch, 0.049f).size()), c.sleepers);
    EXPECT_EQ(boxesOfSize(batch, {0.45f, 0.11f, 0.45f}), c.signposts);
    EXPECT_EQ(static_cast<int64_t>(cylinders(batch, 0.053f).size()), c.signposts);
    EXPECT_TRUE(allFinite(batch));
  }
}

TEST_F(MaterialFloorRoutes, ReturnHopRailsFollowTheOverheadTrackOnly) {
  // A blank travelling 7 → 0 lays rails along the return track; its lift and drop are vertical, so no
  // rail stands there.
  MaterialLab lab = quietLab();
  lab.pieces.push_back(travelling(1, 1, 7, 0, 0.4f));
  SceneBatch frame;
  floor::build(frame, lab, -1, std::nullopt);
  // Entry 56 = 7 * 8 + 0, and kind 1 sets bit 0b10.
  EXPECT_EQ(floor::RouteCache::routing().oldRoutes[56], 0b10);
  SceneBatch batch;
  floor::rails(batch, lab, 7, 0, 0b10);
  const auto rails = cylinders(batch, 0.04f);
  EXPECT_EQ(rails.size(), 2u * 11u) << "segments 2-3 to 12-13 of 16";
  // The rails sit 0.364 below the overhead height of 7.
  for (const Part& rail : rails) EXPECT_NEAR(rail.centerKind.y, 7.0f - 0.364f, 1e-4f);
  EXPECT_EQ(cylinders(batch, 0.049f).size(), 6u);
  // Two signposts on the overhead run, their posts reaching up to 0.56 below the track.
  EXPECT_EQ(boxesOfSize(batch, {0.45f, 0.11f, 0.45f}), 2);
  int posts = 0;
  for (const Part& p : batch.buckets[1]) {
    if (p.scales.x != 0.115f) continue;
    ++posts;
    // A post spans 7 - 0.56 - 0.125 = 6.315.
    EXPECT_NEAR(p.scales.y, 7.0f - 0.56f - 0.125f, 1e-4f);
  }
  EXPECT_EQ(posts, 2);
  EXPECT_TRUE(allFinite(batch));
}

TEST_F(MaterialFloorRoutes, SignpostsOnAVerticalStretchDropTheirArmsAndChips) {
  // Stations 0 and 7 low and close, another station high: both signposts of the return hop fall on
  // the lift and the drop, where the track has no side direction.
  MaterialLab lab = quietLab();
  lab.positions[0] = {-4.5f, 1.0f, 0.0f};
  lab.positions[7] = {4.5f, 1.0f, 0.0f};
  lab.positions[4] = {0.0f, 9.0f, -6.0f};
  lab.positions[6] = {0.0f, 2.8f, 6.0f};
  SceneBatch batch;
  // All three kinds are on the hop, yet both signposts fall where the track has no side direction,
  // so no chip is drawn.
  floor::rails(batch, lab, 7, 0, 0b111);
  EXPECT_TRUE(allFinite(batch));
  EXPECT_EQ(boxesOfSize(batch, {0.45f, 0.11f, 0.45f}), 2) << "feet stay";
  EXPECT_EQ(beamsOfWidth(batch, 0.115f), 2) << "posts stay";
  EXPECT_EQ(beamsOfWidth(batch, 0.067f), 0) << "arms have no length";
  EXPECT_EQ(cylinders(batch, 0.053f).size(), 0u) << "chips have no place";
  EXPECT_FALSE(cylinders(batch, 0.04f).empty()) << "the overhead run keeps its rails";

  // The whole floor of that laboratory, with a blank on the return hop, stays finite.
  lab.pieces.push_back(travelling(1, 0, 7, 0, 0.5f));
  // The piece sits at the middle of its hop.
  lab.pieces.back().position = lab.point(7, 0, 0.5f);
  SceneBatch frame;
  floor::build(frame, lab, 7, std::nullopt);
  EXPECT_TRUE(allFinite(frame));
}

TEST_F(MaterialFloorRoutes, CablesRunFromSourceToTargetColouredBySign) {
  MaterialLab lab = quietLab();
  lab.links[2][0] = 0.16f;  // 0 drives 2
  lab.links[4][1] = -0.48f; // 1 damps 4
  SceneBatch frame;
  floor::build(frame, lab, -1, std::nullopt);
  const SceneBatch& geometry = floor::RouteCache::routing().geometry;
  std::vector<Part> positive, negative;
  // Cable rods have radius 0.03 and are split by colour: navy marks positive couplings.
  for (const Part& p : cylinders(geometry, 0.03f)) {
    (glm::vec3(p.color) == floor::navy ? positive : negative).push_back(p);
  }
  // Ten rods per cable.
  ASSERT_EQ(positive.size(), 10u);
  ASSERT_EQ(negative.size(), 10u);
  for (const Part& p : negative) EXPECT_EQ(glm::vec3(p.color), negativeCable);
  EXPECT_EQ(cylinders(geometry, 0.062f).size(), 4u) << "two sleeves per cable";
  // The positive cable leaves station 0, 0.72 toward station 2, at the capped height 1.26.
  const glm::vec3 start = floor::cablePoint(lab, 0, 2, 0.0f);
  EXPECT_NEAR(start.y, 1.26f, 1e-5f);
  const glm::vec3 e = lab.positions[0];
  const glm::vec3 f = lab.positions[2];
  const glm::vec2 u = glm::normalize(glm::vec2(f.x - e.x, f.z - e.z));
  const glm::vec2 out = glm::vec2(start.x - e.x, start.z - e.z);
  EXPECT_NEAR(glm::dot(out, u), 0.72f, 1e-5f);
  bool starts = false;
  for (const Part& p : positive) {
    // A rod's lower end is its centre minus half its length along the rotated y. At least one
    // positive rod must begin exactly at the cable's start.
    const glm::vec3 end =
        glm::vec3(p.centerKind) - 0.5f * p.scales.y * (unpackQuaternion(p.quaternion) * floor::y);
    starts = starts || glm::distance(end, start) < 1e-4f;
  }
  EXPECT_TRUE(starts);
}

TEST_F(MaterialFloorRoutes, CablePointsFollowTheirCurve) {
  const MaterialLab lab = MaterialLab::init();
  const glm::vec3 e = lab.positions[3];
  struct Case {
    const char* what;
    int64_t from, to;
    float t;
    glm::vec3 expected;
  } cases[] = {
      {"loop middle", 3, 3, 0.5f, {e.x + 1.6f, 0.54f, e.z}},
      {"loop start",
       3,
       3,
       0.0f,
       {e.x + 0.92f + 0.68f * std::cos(-0.69f * 3.1415925f), 0.85f,
        e.z + 0.68f * std::sin(-0.69f * 3.1415925f)}},
      {"loop end",
       3,
       3,
       1.0f,
       {e.x + 0.92f + 0.68f * std::cos(0.69f * 3.1415925f), 0.85f,
        e.z + 0.68f * std::sin(0.69f * 3.1415925f)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const glm::vec3 p = floor::cablePoint(lab, c.from, c.to, c.t);
    EXPECT_NEAR(glm::distance(p, c.expected), 0.0f, 1e-5f);
  }
  // Between two stations the cable lies at its pair's base height in the middle, bowed sideways.
  for (int64_t from = 0; from < 8; ++from) {
    for (int64_t to = 0; to < 8; ++to) {
      if (from == to) continue;
      // For the pair 0 → 2, this gives (2 % 5) * 0.028 + 0.19 = 0.246.
      const float base = static_cast<float>((from + to) % 5) * 0.028f + 0.19f;
      const glm::vec3 mid = floor::cablePoint(lab, from, to, 0.5f);
      const glm::vec3 a = lab.positions[static_cast<std::size_t>(from)];
      const glm::vec3 b = lab.positions[static_cast<std::size_t>(to)];
      EXPECT_NEAR(mid.y, base, 0.02f);
      const glm::vec2 u = glm::normalize(glm::vec2(b.x - a.x, b.z - a.z));
      const glm::vec2 side(u.y, -u.x);
      const float offset =
          glm::dot(glm::vec2(mid.x, mid.z) - (glm::vec2(a.x, a.z) + glm::vec2(b.x, b.z)) / 2.0f, side);
      // For the pair 0 → 2, (0 + 10) % 7 - 3 = 0, so the bow is 0.24 + 0.44 = 0.68 toward the
      // side.
      EXPECT_NEAR(offset, static_cast<float>((3 * from + 5 * to) % 7 - 3) * 0.095f + 0.24f + 0.44f, 1e-4f);
    }
  }
}

TEST_F(MaterialFloorRoutes, SelfCouplingDrawsALoopBesideTheStation) {
  MaterialLab lab = quietLab();
  lab.links[3][3] = 0.3f;
  SceneBatch frame;
  floor::build(frame, lab, -1, std::nullopt);
  const auto rods = cylinders(floor::RouteCache::routing().geometry, 0.03f);
  // A loop uses the same ten rods as a cable, all lying past x + 0.2 and between the loop's
  // heights.
  ASSERT_EQ(rods.size(), 10u);
  for (const Part& p : rods) {
    EXPECT_GT(p.centerKind.x, lab.positions[3].x + 0.2f);
    EXPECT_GE(p.centerKind.y, 0.54f);
    EXPECT_LE(p.centerKind.y, 0.85f);
  }
}

TEST_F(MaterialFloorRoutes, LayerRebuildsExactlyWhenItsKeysChange) {
  MaterialLab base = MaterialLab::init();
  // Piece 2 sits at phase 1.0 on hop 2 → 5, an end state the cases below change.
  base.pieces.push_back(travelling(1, 0, 1, 2, 0.3f)); // a hop no route uses
  base.pieces.push_back(travelling(2, 2, 2, 5, 1.0f));
  struct Case {
    const char* what;
    std::function<void(MaterialLab&)> change;
    bool rebuilt;
  } cases[] = {
      {"nothing", [](MaterialLab&) {}, false},
      {"a coupling's magnitude", [](MaterialLab& l) { l.links[2][0] = 0.5f; }, false},
      {"a negative coupling's magnitude", [](MaterialLab& l) { l.links[1][4] = -0.9f; }, false},
      {"ticks, channels and shafts",
       [](MaterialLab& l) {
         l.tick += 100;
         l.channels.fill(0.7f);
         l.shafts.fill(3.0f);
       },
       false},
      {"a piece moving along its hop",
       [](MaterialLab& l) {
         l.pieces[0].phase = 0.8f;
         l.pieces[0].position = {1, 2, 3};
       },
       false},
      {"a second piece on a hop already in use",
       [](MaterialLab& l) { l.pieces.push_back(travelling(3, 0, 1, 2, 0.1f)); }, false},
      {"a coupling changes sign", [](MaterialLab& l) { l.links[2][0] = -0.2f; }, true},
      {"a coupling drops to zero", [](MaterialLab& l) { l.links[2][0] = 0.0f; }, true},
      {"a coupling becomes not a number", [](MaterialLab& l) { l.links[2][0] = std::nanf(""); }, true},
      {"a new coupling", [](MaterialLab& l) { l.links[0][7] = 0.1f; }, true},
      {"a station moves", [](MaterialLab& l) { l.positions[4].y += 0.001f; }, true},
      {"a route changes",
       [](MaterialLab& l) {
         l.setRoute(0, {1, 5});
       },
       true},
      {"a piece finishes its hop", [](MaterialLab& l) { l.pieces[0].phase = 1.0f; }, true},
      {"a piece starts a hop",
       [](MaterialLab& l) {
         l.pieces[1].from = 5;
         l.pieces[1].to = 7;
         l.pieces[1].phase = 0.0f;
       },
       false}, // 5 → 7 already carries ceramic cores by route
      {"a piece starts a hop no route uses",
       [](MaterialLab& l) {
         l.pieces[1].from = 5;
         l.pieces[1].to = 6;
         l.pieces[1].phase = 0.0f;
       },
       true},
      {"a piece of a new kind on a hop", [](MaterialLab& l) { l.pieces[0].kind = 1; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from empty caches: the first build must create the layer, and a second
    // identical build must keep it.
    floor::resetCaches();
    ASSERT_TRUE(rebuilds(base)) << "the first frame builds the layer";
    ASSERT_FALSE(rebuilds(base));
    MaterialLab changed = base;
    c.change(changed);
    EXPECT_EQ(rebuilds(changed), c.rebuilt);
    if (c.rebuilt) {
      EXPECT_FALSE(rebuilds(changed)) << "and is kept for the next frame";
    }
  }
}

TEST_F(MaterialFloorRoutes, PulsesRunAlongTheirCablesEveryFrame) {
  MaterialLab lab = quietLab();
  lab.links[2][0] = 0.16f;
  lab.channels[0] = 1.0f;
  struct Case {
    int64_t selected;
    float radius;
    bool trail;
  } cases[] = {{-1, 0.038f, false}, {4, 0.038f, false}, {2, 0.06f, true}, {0, 0.06f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    SceneBatch frame;
    floor::build(frame, lab, c.selected, std::nullopt);
    // The pulse is the only part in bucket 0.
    ASSERT_EQ(frame.buckets[0].size(), 1u);
    const Part& pulse = frame.buckets[0][0];
    const glm::vec3 at = floor::cablePoint(lab, 0, 2, 74.0f / 480.0f);
    EXPECT_EQ(glm::vec3(pulse.centerKind), at);
    EXPECT_EQ(glm::vec3(pulse.scales), glm::vec3(c.radius));
    EXPECT_EQ(glm::vec3(pulse.color), floor::mint);
    EXPECT_NEAR(pulse.color.w, 0.41f, 1e-6f);
    // The trail is found among the cylinders by radius 0.038. The small pulse shares that size but
    // lives in bucket 0.
    const auto trail = cylinders(frame, 0.038f);
    ASSERT_EQ(trail.size(), c.trail ? 1u : 0u);
    if (c.trail) {
      EXPECT_NEAR(trail[0].color.w, 0.238f, 1e-6f);
      // The trail rod runs from the pulse back to the cable point 0.024 earlier, so its centre is
      // their midpoint.
      const glm::vec3 q = floor::cablePoint(lab, 0, 2, 74.0f / 480.0f - 0.024f);
      EXPECT_NEAR(glm::distance(glm::vec3(trail[0].centerKind), (q + at) / 2.0f), 0.0f, 1e-5f);
    }
  }
  // A pulse moves with the tick and wraps every 480 ticks.
  SceneBatch later, wrapped;
  lab.tick = 100;
  floor::build(later, lab, -1, std::nullopt);
  EXPECT_EQ(glm::vec3(later.buckets[0][0].centerKind), floor::cablePoint(lab, 0, 2, 174.0f / 480.0f));
  lab.tick = 580;
  floor::build(wrapped, lab, -1, std::nullopt);
  // 580 = 100 + 480, so the whole part matches exactly after one wrap.
  EXPECT_EQ(later.buckets[0][0], wrapped.buckets[0][0]);
}

TEST_F(MaterialFloorRoutes, WeakOrDeadCouplingsCarryNoPulse) {
  struct Case {
    float gain, channel;
    std::size_t pulses;
    glm::vec3 color;
  } cases[] = {
      {0.009f, 1.0f, 0, {}}, {0.0091f, 1.0f, 1, floor::mint}, {-0.5f, 1.0f, 1, floor::orange},
      {0.5f, 0.0f, 0, {}},   {0.5f, std::nanf(""), 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gain);
    MaterialLab lab = quietLab();
    lab.links[5][1] = c.gain;
    // Channel 1 belongs to station 1, the source of the coupling stored at links[5][1].
    lab.channels[1] = c.channel;
    SceneBatch frame;
    floor::build(frame, lab, -1, std::nullopt);
    ASSERT_EQ(frame.buckets[0].size(), c.pulses);
    if (c.pulses == 1) {
      EXPECT_EQ(glm::vec3(frame.buckets[0][0].color), c.color);
    }
  }
}

} // namespace
} // namespace vantorel
