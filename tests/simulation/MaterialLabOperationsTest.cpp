/*
 * Unit tests for the individual MaterialLab operations: feeding, feedSet, generating stock, route
 * validation and editing, moving stations, reclaiming products and reset. Each one pins the exact
 * result of a success and checks that every refusal leaves the lab equal to its copy taken
 * beforehand. Limits are probed at their edges: 144 workpieces, 4096 received per kind, 10 route
 * entries, 2.7 horizontal spacing, and eight prior passes.
 */
#include "simulation/MaterialLab.hpp"
#include "tests/simulation/MaterialLabSupport.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using testing::addPiece;
using testing::quietLab;
using testing::standingPiece;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// A laboratory holding `count` workpieces fed at station 0.
MaterialLab labWithPieces(int count) {
  MaterialLab lab = quietLab();
  // Generates until at least count + 36 units are in stock. Each generate call must succeed.
  while (lab.stock[0] + lab.stock[1] + lab.stock[2] < count + 36)
    EXPECT_TRUE(lab.generate()); // leave some over
  // Feeds kinds 0, 1, 2 in turn until count pieces are held. The result of each feed is not
  // checked.
  for (int i = 0; static_cast<int>(lab.pieces.size()) < count; ++i) lab.feed(i % 3);
  return lab;
}

// The laboratory of init() run until its first product is joined, then left alone.
MaterialLab labWithProduct() {
  MaterialLab lab = MaterialLab::init();
  while (lab.products.empty()) lab.step();
  // Turns automatic feeding off so later steps add no workpieces.
  lab.autoFeed = false;
  return lab;
}

TEST(MaterialLabFeed, AppendsAFreshWorkpieceAtTheIntake) {
  MaterialLab lab = MaterialLab::init();
  lab.tick = 40;
  // At tick 40 the piece gets id 1, a copy of routes[2], arrivedAt 40, phase 1 and the intake
  // position. Stock of kind 2 falls from 24 to 23.
  ASSERT_TRUE(lab.feed(2));
  ASSERT_EQ(lab.pieces.size(), 1u);
  MaterialPiece expected;
  expected.id = 1;
  expected.kind = 2;
  expected.itinerary = lab.routes[2];
  expected.arrivedAt = 40;
  expected.phase = 1.0f;
  expected.position = lab.positions[0];
  EXPECT_EQ(lab.pieces[0], expected);
  EXPECT_EQ(lab.stock[2], 23);
  EXPECT_EQ(lab.nextID, 2);
  // A later route edit leaves the itinerary of a fed workpiece alone.
  ASSERT_TRUE(lab.setRoute(2, {6}));
  // The fed piece keeps its own copy {0, 2, 5, 7}, while routes[2] becomes {0, 6, 7}.
  EXPECT_EQ(lab.pieces[0].itinerary, (std::vector<int64_t>{0, 2, 5, 7}));
}

TEST(MaterialLabFeed, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    MaterialLab lab;
    int64_t kind;
  };
  MaterialLab noStock = MaterialLab::init();
  noStock.stock[0] = 0;
  const Case cases[] = {
      {"KindTooLarge", MaterialLab::init(), 3},
      {"NegativeKind", MaterialLab::init(), -1},
      {"NoStock", noStock, 0},
      {"FullCell", labWithPieces(144), 0},
  };
  for (const Case& c : cases) {
    MaterialLab lab = c.lab;
    EXPECT_FALSE(lab.feed(c.kind)) << c.name;
    EXPECT_EQ(lab, c.lab) << c.name;
  }
  // 143 held pieces still accept one more, so the limit is exactly 144.
  MaterialLab almost = labWithPieces(143);
  EXPECT_TRUE(almost.feed(0));
}

TEST(MaterialLabFeed, FeedSetSkipsMaterialsWithoutStock) {
  MaterialLab lab = MaterialLab::init();
  lab.stock = {0, 5, 5};
  lab.nextID = 7;
  // Kind 0 has no stock and is skipped. The other two get consecutive ids starting from nextID 7.
  lab.feedSet();
  ASSERT_EQ(lab.pieces.size(), 2u);
  EXPECT_EQ(lab.pieces[0].kind, 1);
  EXPECT_EQ(lab.pieces[0].id, 7);
  EXPECT_EQ(lab.pieces[1].kind, 2);
  EXPECT_EQ(lab.pieces[1].id, 8);
  EXPECT_EQ(lab.stock, (std::array<int64_t, 3>{0, 4, 4}));

  MaterialLab nearlyFull = labWithPieces(142);
  // From 142 pieces, feedSet adds kinds 0 and 1 to reach 144, and kind 2 is left out.
  nearlyFull.feedSet();
  EXPECT_EQ(nearlyFull.pieces.size(), 144u);
  EXPECT_EQ(nearlyFull.pieces[142].kind, 0);
  EXPECT_EQ(nearlyFull.pieces[143].kind, 1);
}

TEST(MaterialLabGenerate, ReplenishesTwelveOfEachUpTo4096) {
  MaterialLab lab = MaterialLab::init();
  lab.received = {4084, 100, 100};
  lab.stock = {10, 0, 3};
  // Each kind gets 12 more units in both received and stock, so 4084 reaches exactly 4096.
  ASSERT_TRUE(lab.generate());
  EXPECT_EQ(lab.received, (std::array<int64_t, 3>{4096, 112, 112}));
  EXPECT_EQ(lab.stock, (std::array<int64_t, 3>{22, 12, 15}));
  const MaterialLab before = lab;
  EXPECT_FALSE(lab.generate());
  EXPECT_EQ(lab, before);
  lab.received = {100, 100, 4085};
  // 4085 + 12 would pass 4096, so the whole call is refused and no other kind is raised either.
  EXPECT_FALSE(lab.generate());
}

TEST(MaterialLabRoutes, ValidRouteRule) {
  struct Case {
    std::vector<int64_t> route;
    bool valid;
  };
  // A valid route has 2 to 10 entries, starts at 0, ends at 7, and only has stations 1–6 between
  // them, repeats included.
  const Case cases[] = {
      {{0, 7}, true},
      {{0, 4, 4, 7}, true},
      {{0, 1, 2, 3, 4, 5, 6, 1, 2, 7}, true},
      {{0, 1, 2, 3, 4, 5, 6, 1, 2, 3, 7}, false}, // 11 entries
      {{}, false},
      {{0}, false},
      {{7}, false},
      {{1, 7}, false},
      {{0, 3}, false},
      {{0, 0, 7}, false},
      {{0, 7, 7}, false},
      {{0, -1, 7}, false},
      {{0, 8, 7}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MaterialLab::validRoute(c.route), c.valid) << ::testing::PrintToString(c.route);
}

TEST(MaterialLabRoutes, SetRouteFramesTheViaStations) {
  MaterialLab lab = MaterialLab::init();
  ASSERT_TRUE(lab.setRoute(1, {}));
  EXPECT_EQ(lab.routes[1], (std::vector<int64_t>{0, 7}));
  ASSERT_TRUE(lab.setRoute(0, {4, 4}));
  EXPECT_EQ(lab.routes[0], (std::vector<int64_t>{0, 4, 4, 7}));
  // Eight vias framed by 0 and 7 make the longest allowed route of 10 entries. Nine vias are
  // refused.
  ASSERT_TRUE(lab.setRoute(2, {1, 2, 3, 4, 5, 6, 1, 2}));
  EXPECT_EQ(lab.routes[2].size(), 10u);

  const MaterialLab before = lab;
  const std::vector<std::pair<int64_t, std::vector<int64_t>>> refused{
      {1, {1, 2, 3, 4, 5, 6, 1, 2, 3}}, {1, {0}}, {1, {7}}, {1, {8}}, {1, {2, -3}}, {3, {1}}, {-1, {1}},
  };
  for (const auto& [kind, via] : refused) {
    EXPECT_FALSE(lab.setRoute(kind, via)) << kind << ::testing::PrintToString(via);
    EXPECT_EQ(lab, before);
  }
}

TEST(MaterialLabMove, ClampsToTheBounds) {
  MaterialLab lab = MaterialLab::init();
  ASSERT_TRUE(lab.move(4, glm::vec3(40.0f, 0.0f, 0.0f)));
  // Targets are clamped to x in [-16, 16], y in [1, 9] and z in [-12, 12], so (40, 0, 0) becomes
  // (16, 1, 0).
  EXPECT_EQ(lab.positions[4], glm::vec3(16.0f, 1.0f, 0.0f));
  ASSERT_TRUE(lab.move(2, glm::vec3(-100.0f, 100.0f, 100.0f)));
  EXPECT_EQ(lab.positions[2], glm::vec3(-16.0f, 9.0f, 12.0f));
}

TEST(MaterialLabMove, KeepsStations27ApartHorizontally) {
  // Station 4 stands at (0, 3.1, 0); station 3 is moved beside it.
  MaterialLab lab = MaterialLab::init();
  const MaterialLab before = lab;
  EXPECT_FALSE(lab.move(3, glm::vec3(2.69f, 9.0f, 0.0f))); // heights do not count
  EXPECT_EQ(lab, before);
  EXPECT_TRUE(lab.move(3, glm::vec3(2.7f, 9.0f, 0.0f))); // exactly 2.7 apart is accepted
  EXPECT_EQ(lab.positions[3], glm::vec3(2.7f, 9.0f, 0.0f));
  // A station may move onto its own old place.
  EXPECT_TRUE(lab.move(3, lab.positions[3]));
}

TEST(MaterialLabMove, RefusesInvalidRequests) {
  MaterialLab lab = MaterialLab::init();
  const MaterialLab before = lab;
  EXPECT_FALSE(lab.move(-1, glm::vec3(0.0f, 3.0f, 8.0f)));
  EXPECT_FALSE(lab.move(8, glm::vec3(0.0f, 3.0f, 8.0f)));
  EXPECT_FALSE(lab.move(4, glm::vec3(nan, 3.0f, 8.0f)));
  EXPECT_FALSE(lab.move(4, glm::vec3(0.0f, infinity, 8.0f)));
  EXPECT_FALSE(lab.move(4, glm::vec3(0.0f, 3.0f, -infinity)));
  EXPECT_FALSE(lab.move(4, glm::vec3(-9.0f, 3.0f, 0.0f))); // onto the intake
  EXPECT_EQ(lab, before);
}

// A piece on the leg 0→1 is re-placed at its phase on the new leg. A piece standing at station 1
// shifts by the same delta, keeping its queue offset, and a piece at station 3 stays where it is.
TEST(MaterialLabMove, WorkpiecesFollowTheMovedStation) {
  MaterialLab lab = quietLab();
  MaterialPiece travelling = standingPiece(lab, 0, 0);
  travelling.itinerary = {0, 1, 7};
  travelling.routeIndex = 1;
  travelling.to = 1;
  travelling.phase = 0.5f;
  travelling.position = lab.point(0, 1, 0.5f);
  addPiece(lab, travelling);
  MaterialPiece queued = standingPiece(lab, 0, 1);
  queued.position += glm::vec3(-0.42f, 0.0f, 0.48f);
  addPiece(lab, queued);
  addPiece(lab, standingPiece(lab, 1, 3)); // elsewhere: stays
  const glm::vec3 elsewhere = lab.pieces[2].position;
  const glm::vec3 queuedBefore = lab.pieces[1].position;

  const glm::vec3 target(-4.0f, 5.0f, -8.0f);
  const glm::vec3 delta = target - lab.positions[1];
  ASSERT_TRUE(lab.move(1, target));
  EXPECT_EQ(lab.pieces[0].position, lab.point(0, 1, 0.5f));
  EXPECT_EQ(lab.pieces[0].phase, 0.5f);
  EXPECT_EQ(lab.pieces[1].position, queuedBefore + delta);
  EXPECT_EQ(lab.pieces[2].position, elsewhere);
}

TEST(MaterialLabReclaim, SendsTheComponentsBackOnTheReturnTrack) {
  MaterialLab lab = labWithProduct();
  const MaterialProduct product = lab.products[0];
  const size_t before = lab.pieces.size();
  // The route of kind 1 changes before the reclaim, so the check at 874 shows reclaimed pieces
  // take the current route.
  ASSERT_TRUE(lab.setRoute(1, {6, 3}));
  ASSERT_TRUE(lab.reclaimProduct(0));
  EXPECT_TRUE(lab.products.empty());
  EXPECT_EQ(lab.disassembledCount, 1);
  // The three components are appended in kind order and keep their ids.
  ASSERT_EQ(lab.pieces.size(), before + 3);
  for (int64_t k = 0; k < 3; ++k) {
    const MaterialPiece& old = product.components[k];
    const MaterialPiece& w = lab.pieces[before + k];
    EXPECT_EQ(w.id, old.id);
    EXPECT_EQ(w.kind, k);
    EXPECT_EQ(w.reworkCount, 1);
    ASSERT_EQ(w.priorPasses.size(), 1u);
    const MaterialPass& pass = w.priorPasses[0];
    EXPECT_EQ(pass.productID, product.id);
    EXPECT_EQ(pass.finishedAt, product.finishedAt);
    EXPECT_EQ(pass.itinerary, old.itinerary);
    EXPECT_EQ(pass.history, old.history);
    EXPECT_EQ(pass.formed, old.formed);
    EXPECT_EQ(pass.turns, old.turns);
    EXPECT_EQ(pass.code, old.code);
    EXPECT_EQ(pass.magnetization, old.magnetization);
    EXPECT_EQ(pass.orientation, old.orientation);
    EXPECT_EQ(pass.markCount, old.markCount);
    EXPECT_EQ(w.itinerary, lab.routes[k]);
    EXPECT_EQ(w.routeIndex, 0);
    EXPECT_TRUE(w.history.empty());
    EXPECT_EQ(w.from, 7);
    EXPECT_EQ(w.to, 0);
    EXPECT_EQ(w.phase, 0.0f);
    EXPECT_EQ(w.arrivedAt, lab.tick);
    // Delays of 0, 15 and 30 ticks stagger the three pieces' departures.
    EXPECT_EQ(w.delayTicks, 15 * k);
    const glm::vec3 p7 = lab.positions[7];
    // They stand at station 7, spread along z at -0.4, 0 and +0.4.
    EXPECT_EQ(w.position, glm::vec3(p7.x, p7.y, p7.z + 0.4f * static_cast<float>(k - 1)));
    EXPECT_EQ(w.process, 0.0f);
    EXPECT_EQ(w.initialProperty, 0.0f);
    // Properties carry over into the next pass.
    EXPECT_EQ(w.preload, old.preload);
    EXPECT_EQ(w.marks, old.marks);
    EXPECT_EQ(w.magnetization, old.magnetization);
  }
}

TEST(MaterialLabReclaim, NeedsRoomForThreeWorkpieces) {
  MaterialLab lab = labWithProduct();
  while (lab.stock[0] + lab.stock[1] + lab.stock[2] < 150) ASSERT_TRUE(lab.generate());
  for (int i = 0; lab.pieces.size() < 142; ++i) lab.feed(i % 3);
  const MaterialLab full = lab;
  // 142 + 3 would pass 144, so the reclaim is refused. At 141 it fits exactly.
  EXPECT_FALSE(lab.reclaimProduct(0));
  EXPECT_EQ(lab, full);
  const int64_t kind = lab.pieces.back().kind;
  lab.pieces.pop_back();
  // Returning the removed unit to stock keeps the books balanced.
  lab.stock[kind] += 1;
  ASSERT_TRUE(lab.reclaimProduct(0));
  EXPECT_EQ(lab.pieces.size(), 144u);
}

TEST(MaterialLabReclaim, RefusesAnInvalidIndex) {
  MaterialLab lab = labWithProduct();
  const MaterialLab before = lab;
  EXPECT_FALSE(lab.reclaimProduct(-1));
  // With a single product, both -1 and 1 are out of range.
  EXPECT_FALSE(lab.reclaimProduct(1));
  EXPECT_EQ(lab, before);
}

TEST(MaterialLabReclaim, KeepsTheLastEightPasses) {
  MaterialLab lab = labWithProduct();
  for (int round = 1; round <= 9; ++round) {
    ASSERT_TRUE(lab.reclaimProduct(static_cast<int64_t>(lab.products.size()) - 1));
    const auto n = static_cast<int64_t>(lab.pieces.size());
    // The reclaimed trio sits at the last three indices in kind order. Joining them makes the new
    // last product, which the next round reclaims.
    lab.join({n - 3, n - 2, n - 1});
  }
  const MaterialPiece& w = lab.products.back().components[1];
  EXPECT_EQ(w.reworkCount, 9);
  ASSERT_EQ(w.priorPasses.size(), 8u);
  // Products 1…9 were taken apart; the pass of product 1 is dropped.
  for (int64_t k = 0; k < 8; ++k) EXPECT_EQ(w.priorPasses[k].productID, k + 2);
  EXPECT_EQ(lab.disassembledCount, 9);
}

TEST(MaterialLabReset, KeepsTheConfigurationAndEmptiesTheCell) {
  MaterialLab lab = labWithProduct();
  for (int t = 0; t < 500; ++t) lab.step();
  ASSERT_TRUE(lab.move(4, glm::vec3(1.0f, 4.0f, 1.0f)));
  ASSERT_TRUE(lab.setRoute(0, {2, 2}));
  lab.drive[3] = 0.1f;
  lab.trim[5] = 0.9f;
  lab.links[2][6] = -0.7f;
  lab.bypass[6] = true;
  lab.opticalInput = 0.3f;
  lab.installed = lab.products.front();
  lab.products.erase(lab.products.begin());

  // Reset keeps the layout, settings, routes and autoFeed. Everything else, the installed product
  // included, returns to init()'s values.
  MaterialLab expected = MaterialLab::init();
  expected.positions = lab.positions;
  expected.drive = lab.drive;
  expected.trim = lab.trim;
  expected.links = lab.links;
  expected.bypass = lab.bypass;
  expected.opticalInput = lab.opticalInput;
  expected.routes = lab.routes;
  expected.autoFeed = lab.autoFeed;
  lab.reset();
  EXPECT_EQ(lab, expected);
  EXPECT_EQ(lab.positions[4], glm::vec3(1.0f, 4.0f, 1.0f));
  EXPECT_EQ(lab.routes[0], (std::vector<int64_t>{0, 2, 2, 7}));
  EXPECT_TRUE(lab.pieces.empty());
  // Reset keeps room reserved for at least 72 pieces.
  EXPECT_GE(lab.pieces.capacity(), 72u);
}

} // namespace
} // namespace vantorel
