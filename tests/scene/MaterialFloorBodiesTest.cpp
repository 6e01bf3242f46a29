/*
 * Checks the geometry MaterialFloor builds for a single piece or product. Most tests draw a
 * piece's body at the origin at unit scale, then count parts per shape bucket or pick them out by
 * exact colour and compare centres, scales, rotations and glow. The fixture resets the floor's
 * caches around each test because bodies are cached by piece id between calls, and the cache tests
 * read and tamper with those entries directly. The tool-surface tests call toolSurface alone and
 * use no fixture.
 */
#include "scene/MaterialFloor.hpp"

#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// Every piece built here has id 1, so tests that need several bodies kept apart in the cache set
// distinct ids afterwards; fields not passed keep whatever default construction gives them.
MaterialPiece piece(int64_t kind, int64_t turns = 0, float formed = 0, float orientation = 0) {
  MaterialPiece p;
  p.id = 1;
  p.kind = kind;
  p.turns = turns;
  p.formed = formed;
  p.orientation = orientation;
  return p;
}

namespace floor = MaterialFloor;

// The body of a piece in its own frame: drawn unrolled at the origin.
SceneBatch body(const MaterialPiece& p) {
  SceneBatch batch;
  floor::workpiece(batch, p, {0, 0, 0}, 1.0f);
  return batch;
}

// Matches only the rgb of each part, ignoring the glow in color.w, and by exact equality, so the
// colour must be the very constant the floor code used.
std::vector<Part> withColor(const SceneBatch& batch, Shape shape, glm::vec3 color) {
  std::vector<Part> found;
  for (const Part& p : batch.buckets[static_cast<std::size_t>(shape)]) {
    if (glm::vec3(p.color) == color) found.push_back(p);
  }
  return found;
}

void expectNear(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class MaterialFloorBodies : public ::testing::Test {
protected:
  // Resetting on both sides keeps one test's cached bodies from being served to the next.
  void SetUp() override { floor::resetCaches(); }
  void TearDown() override { floor::resetCaches(); }
};

TEST_F(MaterialFloorBodies, ShapesFollowTheFormingOfEachKind) {
  struct Case {
    const char* what;
    MaterialPiece piece;
    std::array<int64_t, 6> counts; // per shape
  } cases[] = {
      {"fresh alloy blank: one block", piece(0), {0, 1, 0, 0, 0, 0}},
      {"barely formed blank: still no ribs", piece(0, 0, 0.015f), {0, 1, 0, 0, 0, 0}},
      {"formed blank: block, two ribs, strip", piece(0, 0, 1.0f), {0, 4, 0, 0, 0, 0}},
      {"flat copper: strip and clip", piece(1), {0, 2, 0, 0, 0, 0}},
      {"wound copper: ten turns and two leads, no strip", piece(1, 10), {0, 0, 2, 0, 0, 10}},
      {"ceramic core: body, two caps, tag", piece(2), {0, 1, 2, 0, 1, 0}},
      {"wound blank keeps its block", piece(0, 3), {0, 1, 2, 0, 0, 3}},
  };
  // Each case lists the expected part count of every shape bucket in index order; all buckets are
  // checked, so a stray part of any shape also fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SceneBatch batch = body(c.piece);
    for (std::size_t k = 0; k < shapeCount; ++k)
      EXPECT_EQ(batch.buckets[k].size(), c.counts[k]) << "shape " << k;
  }
  EXPECT_EQ(body(piece(0)).buckets[1][0].scales, glm::vec4(0.63f, 0.28f, 0.4f, 0));
  // Forming stretches the block: at formed 1 the length grows from 0.63 to 0.87 and the depth from
  // 0.4 to 0.48, the same 0.63 + 0.24 f and 0.4 + 0.08 f that shownProducts inverts in the details
  // tests, while the height falls from 0.28 to 0.15.
  const Part block = body(piece(0, 0, 1.0f)).buckets[1][0];
  expectNear(glm::vec3(block.scales), {0.87f, 0.15f, 0.48f});
}

TEST_F(MaterialFloorBodies, CoilSpansTheSameLengthWhateverItsTurns) {
  // These numbers fit a pitch of 0.58 / turns: ten turns give 0.058, the outer turns sit 4.5
  // pitches from the middle at ±0.261, and the wire thickness 0.02668 is 0.46 × 0.058.
  const SceneBatch coil = body(piece(1, 10));
  const auto& helices = coil.buckets[5];
  ASSERT_EQ(helices.size(), 10u);
  EXPECT_NEAR(helices.front().centerKind.x, -0.261f, 1e-6f);
  EXPECT_NEAR(helices.back().centerKind.x, 0.261f, 1e-6f);
  expectNear(glm::vec3(helices[0].scales), {0.219f, 0.058f, 0.02668f}, 1e-6f);
  // Mapping local +y to +x means each turn's axis runs along the piece's length.
  expectNear(unpackQuaternion(helices[0].quaternion) * glm::vec3(0, 1, 0), {1, 0, 0}); // along x
  // The leads hang at y −0.219, the negative of the 0.219 turn radius, and each spans 0.12.
  for (const Part& lead : coil.buckets[2]) {
    EXPECT_NEAR(std::abs(lead.centerKind.x), 0.35f, 1e-6f); // from ±0.29 to ±0.41
    EXPECT_NEAR(lead.scales.y, 0.12f, 1e-6f);
    EXPECT_NEAR(lead.centerKind.y, -0.219f, 1e-6f);
  }
  // An odd number of turns stays centred: turns / 2 is not rounded.
  const SceneBatch oddCoil = body(piece(1, 3));
  const auto& odd = oddCoil.buckets[5];
  ASSERT_EQ(odd.size(), 3u);
  EXPECT_NEAR(odd[1].centerKind.x, 0.0f, 1e-6f);
  EXPECT_NEAR(odd[0].centerKind.x, -odd[2].centerKind.x, 1e-6f);
  // With three turns the pitch is about 0.193 and 0.46 of it about 0.089, so the 0.038 cap
  // applies.
  EXPECT_NEAR(odd[0].scales.z, 0.038f, 1e-7f) << "few turns cap the wire";
}

// The expected bars fit a bit pitch of 0.037, with bit i centred at (i − 5.5) × 0.037 and a run of
// n bits drawn 0.037 n − 0.004 long. Mark 3 covers bits 0 and 1, centred at −0.185 and 0.07 long;
// 0b101100000101 gives bars for bits 0, 2, 8–9 and 11, in that order.
TEST_F(MaterialFloorBodies, BarcodeBarsFollowTheRunsOfSetBits) {
  struct Bar {
    float length, x;
  };
  struct Case {
    int64_t mark;
    std::vector<Bar> bars;
  } cases[] = {
      {3, {{0.07f, -0.185f}}},
      {1, {{0.033f, -0.2035f}}}, // an odd run is centred on its half bit
      {4095, {{0.44f, 0.0f}}},
      {-1, {{0.44f, 0.0f}}},
      {4096, {}}, // bits from 12 up are not shown
      {0b101100000101, {{0.033f, -0.2035f}, {0.033f, -0.1295f}, {0.07f, 0.111f}, {0.033f, 0.2035f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mark);
    MaterialPiece p = piece(0);
    p.marks = {c.mark};
    p.markCount = 1;
    const auto bars = withColor(body(p), Shape::box, floor::carbon);
    ASSERT_EQ(bars.size(), c.bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
      EXPECT_NEAR(bars[i].scales.x, c.bars[i].length, 1e-6f);
      EXPECT_NEAR(bars[i].centerKind.x, c.bars[i].x, 1e-6f);
      // 0.14 is half the unformed block's 0.28 height.
      EXPECT_NEAR(bars[i].centerKind.y, 0.14f + 0.012f + 0.015f, 1e-6f); // above the blank's top
    }
  }
}

TEST_F(MaterialFloorBodies, BarcodeRowsAreCentredOnThePlate) {
  struct Case {
    std::size_t marks;
    float pitch;
    glm::vec3 plateColorOfBlank;
  } cases[] = {{1, 0.033f, floor::nickel},
               {2, 0.033f, floor::nickel},
               {6, 0.033f, floor::nickel},
               {8, 0.241f / 8, floor::nickel},
               {64, 0.241f / 64, floor::nickel}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marks);
    MaterialPiece p = piece(0);
    p.marks.assign(c.marks, 1);
    p.markCount = static_cast<int64_t>(c.marks);
    const auto bars = withColor(body(p), Shape::box, floor::carbon);
    ASSERT_EQ(bars.size(), c.marks);
    EXPECT_NEAR(bars.front().centerKind.z, -bars.back().centerKind.z, 1e-6f);
    if (c.marks > 1) {
      EXPECT_NEAR(bars[1].centerKind.z - bars[0].centerKind.z, c.pitch, 1e-6f);
    }
    EXPECT_NEAR(bars[0].scales.z, 0.76f * c.pitch, 1e-6f);
    const auto plate = withColor(body(p), Shape::box, c.plateColorOfBlank);
    ASSERT_EQ(plate.size(), 1u);
    const float n = static_cast<float>(c.marks);
    EXPECT_NEAR(plate[0].scales.z, std::max(n * c.pitch + 0.023f, 0.071f), 1e-6f);
  }
  MaterialPiece core = piece(2);
  core.marks = {7};
  EXPECT_EQ(withColor(body(core), Shape::box, floor::enamel).size(), 1u) << "a core's plate is enamel";
}

// On a flat copper piece, counts brass tags by their 0.014 height, code dots by their exact scale
// and rings by bucket 3; preload is tried just over its threshold and flux exactly at it.
TEST_F(MaterialFloorBodies, TagsRingAndCodeDotsShowWhenTheyShould) {
  struct Case {
    const char* what;
    float preload, flux;
    int64_t code, markCount;
    std::size_t marks;
    std::size_t tags, rings, dots;
  } cases[] = {
      {"nothing done", 0, 0, 0, 0, 0, 0, 0, 0},
      {"preload just over the threshold", 0.013f, 0, 0, 0, 0, 1, 0, 0},
      {"flux at the threshold gives no ring", 0, 0.02f, 0, 0, 0, 0, 0, 0},
      {"flux above it", 0, 0.5f, 0, 0, 0, 0, 1, 0},
      {"code with more marks counted than kept", 0, 0, 5, 3, 0, 0, 0, 2},
      {"code with no marks counted", 0, 0, 5, 0, 0, 0, 0, 0},
      {"code whose marks are all kept", 0, 0, 5, 2, 3, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MaterialPiece p = piece(1);
    p.preload = c.preload;
    p.magnetization = c.flux;
    p.code = c.code;
    p.markCount = c.markCount;
    p.marks.assign(c.marks, 0);
    const SceneBatch b = body(p);
    const auto brass = withColor(b, Shape::box, floor::brass);
    std::size_t tags = 0, dots = 0;
    for (const Part& part : brass) {
      if (part.scales.y == 0.014f) ++tags;
      if (part.scales == glm::vec4(0.027f, 0.012f, 0.02f, 0)) ++dots;
    }
    EXPECT_EQ(tags, c.tags);
    EXPECT_EQ(dots, c.dots);
    EXPECT_EQ(b.buckets[3].size(), c.rings);
  }
  MaterialPiece coded = piece(1);
  coded.code = 5;
  coded.markCount = 3;
  std::vector<float> xs;
  for (const Part& part : withColor(body(coded), Shape::box, floor::brass)) {
    if (part.scales.x == 0.027f) xs.push_back(part.centerKind.x);
  }
  ASSERT_EQ(xs.size(), 2u);
  // The two dots are 0.068 apart, twice a 0.034 step, which fits the set bits 0 and 2 of code 5.
  EXPECT_NEAR(xs[0], -0.187f, 1e-6f);
  EXPECT_NEAR(xs[1], -0.119f, 1e-6f);

  MaterialPiece magnet = piece(1);
  magnet.magnetization = 0.5f;
  const Part ring = body(magnet).buckets[3].at(0);
  expectNear(glm::vec3(ring.color), {0.32f, 0.665f, 0.61f}, 1e-6f);
  EXPECT_NEAR(ring.color.w, 0.065f, 1e-7f);
  EXPECT_EQ(ring.scales.x, 0.125f);
  magnet.turns = 5;
  EXPECT_EQ(body(magnet).buckets[3].at(0).scales.x, 0.217f) << "the ring of a wound coil goes round the coil";
}

TEST_F(MaterialFloorBodies, PlacedBodiesAreRolledAndScaledAboutTheirCentre) {
  MaterialPiece p = piece(0);
  p.orientation = 0.5f;
  SceneBatch batch;
  floor::workpiece(batch, p, {1, 2, 3}, 2.0f);
  ASSERT_EQ(batch.buckets[1].size(), 1u);
  const Part& block = batch.buckets[1][0];
  EXPECT_EQ(glm::vec3(block.centerKind), glm::vec3(1, 2, 3));
  expectNear(glm::vec3(block.scales), {1.26f, 0.56f, 0.8f});
  const glm::vec3 up = unpackQuaternion(block.quaternion) * glm::vec3(0, 1, 0);
  expectNear(up, {0, std::cos(0.935f), std::sin(0.935f)}); // rolled 0.935 rad about +x
}

TEST_F(MaterialFloorBodies, CacheReusesABodyUntilItsStateChanges) {
  // The cache keys entries by piece id. An extra sphere added to the cached batch shows in bucket
  // 0 of any frame that reuses the entry and is absent from a rebuilt one.
  auto& entries = floor::BodyCache::bodies().entries;
  MaterialPiece p = piece(1, 6);
  p.id = 42;
  body(p);
  ASSERT_EQ(entries.size(), 1u);
  // Mark the cached body so that a reuse shows.
  entries.at(42).batch.add(Shape::sphere, {0, 0, 0}, {1, 1, 1}, glm::quat(1, 0, 0, 0), {1, 0, 1}, 0);

  MaterialPiece moved = p;
  moved.position = {5, 0, 0};
  moved.orientation = 0.7f;
  moved.phase = 0.3f;
  moved.exposure = 9;
  SceneBatch batch;
  floor::workpiece(batch, moved, moved.position, 1.0f);
  EXPECT_EQ(batch.buckets[0].size(), 1u) << "moving, rolling or working a piece keeps its body";

  struct Change {
    const char* what;
    void (*apply)(MaterialPiece&);
  } changes[] = {
      {"kind", [](MaterialPiece& q) { q.kind = 0; }},
      {"turns", [](MaterialPiece& q) { q.turns = 7; }},
      {"code", [](MaterialPiece& q) { q.code = 9; }},
      {"mark count", [](MaterialPiece& q) { q.markCount = 1; }},
      {"formed", [](MaterialPiece& q) { q.formed = 0.25f; }},
      {"preload", [](MaterialPiece& q) { q.preload = 0.5f; }},
      {"magnetization", [](MaterialPiece& q) { q.magnetization = 0.5f; }},
      {"marks", [](MaterialPiece& q) { q.marks = {0}; }},
      {"a mark's value", [](MaterialPiece& q) { q.marks = {1}; }},
      {"formed not a number", [](MaterialPiece& q) { q.formed = std::nanf(""); }},
      {"still not a number: never equal", [](MaterialPiece&) {}},
  };
  // Changes accumulate on current, so each case differs from the cached state by its own edit
  // alone; entries stays at one because a rebuild replaces the entry under the same id.
  MaterialPiece current = p;
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    // Re-marking before each change lets every rebuild be seen on its own.
    entries.at(42).batch.add(Shape::sphere, {0, 0, 0}, {1, 1, 1}, glm::quat(1, 0, 0, 0), {1, 0, 1}, 0);
    c.apply(current);
    EXPECT_EQ(body(current).buckets[0].size(), 0u) << "rebuilt";
    EXPECT_EQ(entries.size(), 1u);
  }
}

TEST_F(MaterialFloorBodies, CacheFlushesWhenANewPieceArrivesAtTheLimit) {
  // 320 distinct ids fill the cache. A changed state for a known id replaces that id's entry, but
  // a new id arriving with 320 entries clears them all and leaves only the newcomer.
  auto& entries = floor::BodyCache::bodies().entries;
  MaterialPiece p = piece(0);
  for (int64_t id = 1; id <= 320; ++id) {
    p.id = id;
    body(p);
  }
  EXPECT_EQ(entries.size(), 320u);
  p.id = 7;
  p.formed = 0.5f;
  body(p); // a known piece whose state changed replaces its own entry
  EXPECT_EQ(entries.size(), 320u);
  p.id = 321;
  body(p);
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.count(321), 1u);
}

TEST_F(MaterialFloorBodies, ProductArrangesItsComponentsAndPins) {
  MaterialProduct product;
  // piece() gives every component id 1; the loop makes them distinct, as bodies are cached by id.
  product.components = {piece(0), piece(1), piece(2)};
  for (std::size_t i = 0; i < 3; ++i) product.components[i].id = static_cast<int64_t>(i) + 1;
  struct Case {
    int64_t turns;
    glm::vec3 coilAt;
  } cases[] = {{0, {0, 0, -0.201f}}, {8, {0, 0, 0}}};
  // Both cases reuse one product and change only the copper's turns. Unwound, its strip sits at z
  // −0.201; wound, its eight turns are scaled by 1.08, while the blank is scaled by 1.17 and
  // lowered to y −0.235.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.turns);
    product.components[1].turns = c.turns;
    SceneBatch batch;
    floor::product(batch, product, {0, 0, 0}, 1.0f);
    const auto blank = withColor(batch, Shape::box, floor::alloy);
    ASSERT_EQ(blank.size(), 1u);
    EXPECT_NEAR(blank[0].centerKind.y, -0.235f, 1e-6f);
    EXPECT_NEAR(blank[0].scales.x, 0.63f * 1.17f, 1e-6f);
    ASSERT_EQ(batch.buckets[4].size(), 1u);
    EXPECT_NEAR(batch.buckets[4][0].centerKind.x, 0.015f, 1e-6f);
    if (c.turns == 0) {
      const auto strip = withColor(batch, Shape::box, floor::copper);
      ASSERT_EQ(strip.size(), 1u);
      expectNear(glm::vec3(strip[0].centerKind), c.coilAt, 1e-6f);
    } else {
      ASSERT_EQ(batch.buckets[5].size(), 8u);
      EXPECT_NEAR(batch.buckets[5][0].scales.x, 0.219f * 1.08f, 1e-6f);
    }
    const auto pins = withColor(batch, Shape::cylinder, floor::steel);
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_NEAR(pins[0].centerKind.x, -0.436f, 1e-6f);
    EXPECT_NEAR(pins[1].centerKind.x, 0.436f, 1e-6f);
    EXPECT_NEAR(pins[0].scales.x, 0.067f, 1e-7f);
  }
}

// The roll that turns a piece by `radians` about its length.
float rolledBy(float radians) {
  // Inverse of the roll factor seen in the placement test, where orientation 0.5 gives 0.935 rad.
  return radians / 1.87f;
}

// Expected values run from the piece's centre to the top of its outline: 0.14 is half of 0.28,
// 0.075 half of 0.15, and 0.2 half of the 0.4 depth. The core's 0.1825 repeats every 60 degrees,
// and at 30 degrees it shrinks by cos 30°.
TEST(MaterialFloorToolSurface, MeetsTheOutlineOfEachBody) {
  const float quarter = 1.5707963f;
  struct Case {
    const char* what;
    MaterialPiece piece;
    float expected;
  } cases[] = {
      {"coil of ten turns: outside of the wire", piece(1, 10), 0.02668f + 0.219f},
      {"few turns cap the wire at 0.038", piece(1, 4), 0.038f + 0.219f},
      {"a coil on an alloy blank has the larger radius", piece(0, 10), 0.02668f + 0.267f},
      {"a coil on a core ignores the hexagon", piece(2, 10), 0.02668f + 0.219f},
      {"formed coil: pitch grows with the length", piece(1, 20, 1.0f), 0.46f * 0.69f / 20 + 0.219f},
      {"flat copper strip", piece(1), 0.045f},
      {"alloy blank lying flat", piece(0), 0.14f},
      {"formed alloy blank is flatter", piece(0, 0, 1.0f), 0.075f},
      {"alloy blank on its side shows half its depth", piece(0, 0, 0, rolledBy(quarter)), 0.2f},
      {"core with a corner on top", piece(2), 0.1825f},
      {"core rolled 30 degrees has an edge on top", piece(2, 0, 0, rolledBy(quarter / 3)),
       0.1825f * std::cos(quarter / 3)},
      {"core rolled 60 degrees has a corner on top again", piece(2, 0, 0, rolledBy(2 * quarter / 3)),
       0.1825f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(MaterialFloor::toolSurface(c.piece), c.expected, 2e-6f);
  }
}

TEST(MaterialFloorToolSurface, StaysPositiveOverEveryRollAndForming) {
  for (int64_t kind = 0; kind < 3; ++kind) {
    // Orientations 0 to 1 roll by 0 to 1.87 rad, past a quarter turn of about 1.571, so every kind
    // is seen flat, on edge and in between.
    for (int step = 0; step <= 100; ++step) {
      for (float formed : {0.0f, 0.5f, 1.0f}) {
        const float surface = MaterialFloor::toolSurface(piece(kind, 0, formed, step / 100.0f));
        ASSERT_TRUE(std::isfinite(surface));
        ASSERT_GT(surface, 0.0f) << "kind " << kind << " step " << step;
        // A tool never stops inside the body's bounding radius of 0.5.
        ASSERT_LT(surface, 0.5f);
      }
    }
  }
}

} // namespace
} // namespace vantorel
