/*
 * Checks how the lab steps apart from station work: initial values, the automatic feed cycle,
 * travel between stations and along the return track, queueing, the evolution of channels, loads,
 * motion and shafts, the geometry of point and ReturnTrack, and the status text. Most tests start
 * from quietLab so only the channels a test sets move, step a fixed number of ticks and compare
 * fields. Several step two copies side by side and compare ratios, so constants shared by both
 * copies cancel. The queue-order test compares a lab stepped alone with a copy whose steps are
 * interleaved with another lab's.
 */
#include "simulation/MaterialLab.hpp"

#include "tests/simulation/MaterialLabSupport.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using testing::addPiece;
using testing::holdFullChannel;
using testing::quietLab;
using testing::standingPiece;

TEST(MaterialLabInit, HasTheInitialValues) {
  const MaterialLab lab = MaterialLab::init();
  EXPECT_EQ(lab.tick, 0);
  EXPECT_EQ(lab.positions, MaterialLab::nominalPositions);
  EXPECT_EQ(lab.positions[5], glm::vec3(4.8f, 3.6f, -3.9f));
  EXPECT_EQ(lab.drive[3], 0.51f);
  EXPECT_EQ(lab.links[4][6], 0.43f);
  EXPECT_EQ(lab.links[1][4], -0.48f);
  EXPECT_EQ(lab.links[7][3], 0.23f);
  EXPECT_EQ(lab.links[3][7], 0.0f);
  EXPECT_EQ(lab.routes[0], (std::vector<int64_t>{0, 1, 4, 5, 7}));
  EXPECT_EQ(lab.routes[1], (std::vector<int64_t>{0, 3, 6, 7}));
  EXPECT_EQ(lab.routes[2], (std::vector<int64_t>{0, 2, 5, 7}));
  EXPECT_EQ(lab.stock, (std::array<int64_t, 3>{24, 24, 24}));
  EXPECT_EQ(lab.received, (std::array<int64_t, 3>{24, 24, 24}));
  EXPECT_EQ(lab.opticalInput, 0.8f);
  EXPECT_TRUE(lab.autoFeed);
  EXPECT_EQ(lab.nextID, 1);
  EXPECT_TRUE(lab.pieces.empty());
  // Room for 72 pieces is reserved up front, matching the 24 of each of the three materials in
  // stock.
  EXPECT_GE(lab.pieces.capacity(), 72u);
  EXPECT_FALSE(lab.installed.has_value());
  EXPECT_EQ(lab, MaterialLab{}); // the member defaults are the initial laboratory
}

TEST(MaterialLabTick, FirstTickFeedsOneAlloyBlank) {
  MaterialLab lab = MaterialLab::init();
  // autoFeed is on at init, so the very first step feeds an alloy blank that stands at the intake.
  // The blank takes id 1, removes one alloy from stock and advances the feed cursor to copper.
  lab.step();
  EXPECT_EQ(lab.tick, 1);
  ASSERT_EQ(lab.pieces.size(), 1u);
  const MaterialPiece& w = lab.pieces[0];
  EXPECT_EQ(w.id, 1);
  EXPECT_EQ(w.kind, 0);
  EXPECT_EQ(w.to, 0);
  EXPECT_EQ(w.phase, 1.0f);
  EXPECT_EQ(w.position, lab.positions[0]);
  EXPECT_EQ(lab.stock, (std::array<int64_t, 3>{23, 24, 24}));
  EXPECT_EQ(lab.nextID, 2);
  EXPECT_EQ(lab.feedCursor, 1);
}

TEST(MaterialLabTick, AutomaticFeedCyclesEverySixtyTicks) {
  MaterialLab lab = MaterialLab::init();
  std::vector<std::pair<int64_t, int64_t>> feeds; // tick, kind
  for (int t = 0; t < 241; ++t) {
    const int64_t before = lab.nextID;
    lab.step();
    // The kind just fed is the one before the cursor, wrapping from 0 back to 2.
    if (lab.nextID != before) feeds.emplace_back(lab.tick, lab.feedCursor == 0 ? 2 : lab.feedCursor - 1);
  }
  // Feeds land on tick 1 and then every 60 ticks, cycling alloy, copper and ceramic. Five feeds
  // over 241 steps take two alloys, two coppers and one ceramic.
  const std::vector<std::pair<int64_t, int64_t>> expected{{1, 0}, {60, 1}, {120, 2}, {180, 0}, {240, 1}};
  EXPECT_EQ(feeds, expected);
  EXPECT_EQ(lab.stock, (std::array<int64_t, 3>{22, 22, 23}));
}

TEST(MaterialLabTick, FeedCursorMovesEvenWhenTheFeedIsRefused) {
  MaterialLab lab = MaterialLab::init();
  // With no alloy or copper in stock, the feeds at ticks 1 and 60 are refused but still move the
  // cursor. After 119 ticks it points at ceramic, and tick 120 feeds one with id 1, since no id
  // was spent.
  lab.stock = {0, 0, 5};
  lab.received = {0, 0, 5};
  for (int t = 0; t < 119; ++t) lab.step();
  EXPECT_EQ(lab.feedCursor, 2);
  EXPECT_TRUE(lab.pieces.empty());
  lab.step(); // tick 120: ceramic
  ASSERT_EQ(lab.pieces.size(), 1u);
  EXPECT_EQ(lab.pieces[0].kind, 2);
  EXPECT_EQ(lab.pieces[0].id, 1);
}

TEST(MaterialLabTick, NoAutomaticFeedWhenSwitchedOff) {
  MaterialLab lab = MaterialLab::init();
  lab.autoFeed = false;
  // With autoFeed off, 300 ticks feed nothing and the cursor never leaves 0.
  for (int t = 0; t < 300; ++t) lab.step();
  EXPECT_TRUE(lab.pieces.empty());
  EXPECT_EQ(lab.feedCursor, 0);
  EXPECT_EQ(lab.stock, (std::array<int64_t, 3>{24, 24, 24}));
}

TEST(MaterialLabTravel, OrdinaryHopAtZeroChannelsTakes424Ticks) {
  MaterialLab lab = quietLab();
  // Station 1 is moved so the hop length is exactly 5. With every channel at 0 the phase grows at
  // its slowest rate, and the piece lands exactly on the station after 424 ticks; the loop is
  // capped at 1000.
  lab.positions[1] = glm::vec3(-5.0f, 2.7f, 0.0f); // 5 from station 0 along x
  MaterialPiece w = standingPiece(lab, 0, 0);
  w.itinerary = {0, 1, 7};
  w.routeIndex = 1;
  w.to = 1;
  w.phase = 0.0f;
  addPiece(lab, w);
  int ticks = 0;
  while (lab.pieces[0].phase < 1.0f && ticks < 1000) {
    lab.step();
    ++ticks;
  }
  EXPECT_EQ(ticks, 424);
  EXPECT_EQ(lab.pieces[0].arrivedAt, 424);
  EXPECT_EQ(lab.pieces[0].position, lab.positions[1]);
}

TEST(MaterialLabTravel, HopIsFasterWithTheIntakeAndServoChannels) {
  MaterialLab slow = quietLab();
  MaterialPiece w = standingPiece(slow, 0, 0);
  w.itinerary = {0, 1, 7};
  w.routeIndex = 1;
  w.to = 1;
  w.phase = 0.0f;
  addPiece(slow, w);
  // fast is copied from slow before either steps, so the only difference between them is channels
  // 0 and 3 held at 1.
  MaterialLab fast = slow;
  holdFullChannel(fast, 0);
  holdFullChannel(fast, 3);
  slow.step();
  fast.step();
  // Growth per tick is proportional to channels[0] × 3.2 + 1.5 + channels[3] × 1.25.
  EXPECT_NEAR(fast.pieces[0].phase / slow.pieces[0].phase, 5.95f / 1.5f, 1e-4f);
}

TEST(MaterialLabTravel, DelayIsCountedDownBeforeMoving) {
  MaterialLab lab = quietLab();
  holdFullChannel(lab, 0);
  holdFullChannel(lab, 1);
  holdFullChannel(lab, 2);
  MaterialPiece w = standingPiece(lab, 1, 0);
  // Coming from 7 with itinerary {0, 7} puts the piece on the return trip to the intake. Its
  // 2-tick delay must run out before its phase moves.
  w.itinerary = {0, 7};
  w.from = 7;
  w.phase = 0.0f;
  w.delayTicks = 2;
  addPiece(lab, w);
  lab.step();
  lab.step();
  EXPECT_EQ(lab.pieces[0].delayTicks, 0);
  EXPECT_EQ(lab.pieces[0].phase, 0.0f);
  lab.step();
  EXPECT_GT(lab.pieces[0].phase, 0.0f);
}

// Channel levels for stations 1 and 2, and whether the return trip should move within one step.
struct ReturnGateCase {
  float hydraulic;
  float pneumatic;
  bool moves;
};

void PrintTo(const ReturnGateCase& c, std::ostream* out) {
  *out << "hydraulic " << c.hydraulic << ", pneumatic " << c.pneumatic;
}

class MaterialLabReturnGate : public ::testing::TestWithParam<ReturnGateCase> {};

TEST_P(MaterialLabReturnGate, ReturnTripNeedsHydraulicAndPneumaticPower) {
  MaterialLab lab = quietLab();
  holdFullChannel(lab, 0);
  holdFullChannel(lab, 3);
  lab.channels[1] = GetParam().hydraulic;
  lab.channels[2] = GetParam().pneumatic;
  MaterialPiece w = standingPiece(lab, 1, 0);
  w.itinerary = {0, 7};
  w.from = 7;
  w.phase = 0.0f;
  w.position = lab.positions[7];
  addPiece(lab, w);
  lab.step();
  // Hydraulic 0.07 or pneumatic 0.05 holds the piece still even with the other channel at 1, while
  // 0.08 on both is enough to move it.
  EXPECT_EQ(lab.pieces[0].phase > 0.0f, GetParam().moves);
  // Whether or not the piece moved, its position must be the return track's point at its current
  // phase.
  const MaterialLab::ReturnTrack track(lab.positions);
  EXPECT_EQ(lab.pieces[0].position, track.point(lab.pieces[0].phase));
}

INSTANTIATE_TEST_SUITE_P(Channels, MaterialLabReturnGate,
                         ::testing::Values(ReturnGateCase{0.07f, 1.0f, false},
                                           ReturnGateCase{1.0f, 0.05f, false},
                                           ReturnGateCase{0.08f, 0.08f, true},
                                           ReturnGateCase{1.0f, 1.0f, true}));

TEST(MaterialLabTravel, ReturnTrackStandsStillWithoutChannels) {
  MaterialLab lab = quietLab();
  MaterialPiece w = standingPiece(lab, 1, 0);
  w.itinerary = {0, 7};
  w.from = 7;
  w.phase = 0.0f;
  w.position = lab.positions[7];
  addPiece(lab, w);
  // With every channel at 0, 200 ticks leave the returning piece at phase 0.
  for (int t = 0; t < 200; ++t) lab.step();
  EXPECT_EQ(lab.pieces[0].phase, 0.0f);
}

TEST(MaterialLabTravel, ReturnTrackFullyOpenFromAGateOf037) {
  MaterialLab open = quietLab();
  holdFullChannel(open, 0);
  MaterialPiece w = standingPiece(open, 1, 0);
  w.itinerary = {0, 7};
  w.from = 7;
  w.phase = 0.0f;
  addPiece(open, w);
  MaterialLab half = open;
  // A gate of 0.37 already moves the piece as fast as a gate of 1, and 0.22 moves it half as fast.
  // The intake channel is held at 1 in all three labs.
  open.channels[1] = open.channels[2] = 0.37f;
  half.channels[1] = half.channels[2] = 0.22f;
  MaterialLab full = open;
  full.channels[1] = full.channels[2] = 1.0f;
  open.step();
  half.step();
  full.step();
  EXPECT_FLOAT_EQ(open.pieces[0].phase, full.pieces[0].phase);
  EXPECT_NEAR(half.pieces[0].phase / full.pieces[0].phase, 0.5f, 1e-4f);
}

TEST(MaterialLabQueue, SameTickArrivalsQueueByIdEarlierArrivalsFirst) {
  MaterialLab lab = quietLab();
  lab.channels[1] = 0.5f;
  lab.drive[1] = 0.5f;
  MaterialPiece later = standingPiece(lab, 0, 1);
  later.arrivedAt = 0;
  later.id = 5;
  MaterialPiece earlier = later;
  earlier.id = 3;
  // Both pieces arrived at tick 0, so the lower id 3 (array index 1) takes the station and is the
  // only one worked; the other waits with process 0.
  lab.pieces = {later, earlier}; // array order opposite to the queue order
  lab.nextID = 6;
  lab.step();
  EXPECT_GT(lab.pieces[1].process, 0.0f);
  EXPECT_EQ(lab.pieces[0].process, 0.0f);
  // The served piece stands on the station itself, not in the waiting grid.
  EXPECT_EQ(lab.pieces[1].position, lab.positions[1]);

  // An earlier arrival goes first whatever the ids.
  MaterialLab second = quietLab();
  second.channels[1] = 0.5f;
  second.drive[1] = 0.5f;
  MaterialPiece first = standingPiece(second, 0, 1);
  first.id = 9;
  first.arrivedAt = 0;
  MaterialPiece next = first;
  next.id = 2;
  next.arrivedAt = 1;
  // first arrived at tick 0 and next at tick 1, so first is served despite its higher id.
  second.tick = 1;
  second.pieces = {next, first};
  second.nextID = 10;
  second.step();
  EXPECT_GT(second.pieces[1].process, 0.0f);
  EXPECT_EQ(second.pieces[0].process, 0.0f);
}

// The queue phase keeps the order of the tick before; whatever else is stepped in between (another
// laboratory, one with the same ids in another order) must not change a laboratory's ticks.
TEST(MaterialLabQueue, OrderDoesNotDependOnWhatWasSteppedBefore) {
  MaterialLab start = MaterialLab::init();
  for (int t = 0; t < 2490; ++t) start.step();
  // Extra stock from generate, up to 200 in all or until it returns false, then feedSet calls
  // until 144 pieces are present, give a crowded start after 2490 ordinary ticks.
  while (start.generate()) {
    if (start.stock[0] + start.stock[1] + start.stock[2] >= 200) break;
  }
  while (start.pieces.size() < 144) start.feedSet();

  // alone records the lab's full state after each of 600 steps taken on its own.
  std::vector<MaterialLab> alone;
  MaterialLab lab = start;
  for (int t = 0; t < 600; ++t) {
    lab.step();
    alone.push_back(lab);
  }
  EXPECT_GT(alone.back().assembledCount, start.assembledCount) << "no join in the run";

  MaterialLab reversed = start;
  std::reverse(reversed.pieces.begin(), reversed.pieces.end());
  MaterialLab mixed = start;
  // reversed holds the same pieces in the opposite array order and is stepped every third tick
  // between mixed's steps. mixed must still match alone exactly at every tick.
  for (int t = 0; t < 600; ++t) {
    if (t % 3 == 0) reversed.step();
    mixed.step();
    ASSERT_TRUE(mixed == alone[t]) << "tick " << t;
  }
}

TEST(MaterialLabQueue, WaitingWorkpiecesFillAGridBesideTheStation) {
  MaterialLab lab = quietLab();
  // Fourteen pieces fed at the intake with no channel power stay queued, and 60 ticks of sliding
  // let each settle in its place.
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(lab.feed(0));
  for (int t = 0; t < 60; ++t) lab.step();
  const glm::vec3 p = lab.positions[0];
  EXPECT_EQ(lab.pieces[0].position, p);
  for (int n = 1; n < 14; ++n) {
    // The n-th waiting piece takes cell k = min(n, 12) − 1 of a grid four cells wide, with columns
    // spaced 0.42 toward −x and rows 0.48 toward +z. So n = 5 gives k = 4, the first column of the
    // second row. From n = 12 onward every piece shares cell 11.
    const int k = std::min(n, 12) - 1;
    const glm::vec3 cell(p.x - 0.42f * static_cast<float>(k % 4 + 1), p.y,
                         p.z + 0.48f * static_cast<float>(k / 4 + 1));
    EXPECT_EQ(lab.pieces[n].position, cell) << "count " << n;
  }
  // The 13th and 14th share the last cell.
  EXPECT_EQ(lab.pieces[12].position, lab.pieces[13].position);
  EXPECT_NE(lab.pieces[11].position, lab.pieces[12].position);
}

TEST(MaterialLabQueue, WorkpiecesSlideAtMost009PerTick) {
  MaterialLab lab = quietLab();
  ASSERT_TRUE(lab.feed(0));
  // Starting 1 to the side, one tick of sliding at the 0.09 cap leaves it 0.91 away.
  lab.pieces[0].position = lab.positions[0] + glm::vec3(1.0f, 0.0f, 0.0f);
  lab.step();
  EXPECT_NEAR(lab.pieces[0].position.x - lab.positions[0].x, 0.91f, 1e-5f);
}

TEST(MaterialLabQueue, SpindleLinesUpOneRowPerMaterial) {
  MaterialLab lab = quietLab();
  // Four pieces arrive at the spindle in the order copper, copper, ceramic, alloy.
  for (int64_t kind : {1, 1, 2, 0}) addPiece(lab, standingPiece(lab, kind, 7));
  for (int t = 0; t < 40; ++t) lab.step();
  const glm::vec3 p = lab.positions[7];
  // Each material has its own row: the first copper sits on the spindle and the second 0.29 behind
  // it toward −x, ceramic at +0.4 in z and alloy at −0.4.
  EXPECT_EQ(lab.pieces[0].position, glm::vec3(p.x, p.y, p.z));
  EXPECT_EQ(lab.pieces[1].position, glm::vec3(p.x - 0.29f, p.y, p.z));
  EXPECT_EQ(lab.pieces[2].position, glm::vec3(p.x, p.y, p.z + 0.4f));
  EXPECT_EQ(lab.pieces[3].position, glm::vec3(p.x, p.y, p.z - 0.4f));
  // All three materials present give a spindle load of 1.
  EXPECT_FLOAT_EQ(lab.load[7], 1.0f);
}

TEST(MaterialLabSignals, SpindleLoadCountsMaterialsPresent) {
  // Load is 0.21 per distinct material present (0, 0.21, 0.42) and jumps to 1 once all three are
  // there. A second piece of a material adds nothing.
  for (int materials = 0; materials <= 3; ++materials) {
    MaterialLab lab = quietLab();
    for (int64_t kind = 0; kind < materials; ++kind) {
      addPiece(lab, standingPiece(lab, kind, 7));
      addPiece(lab, standingPiece(lab, kind, 7)); // a second of the same material adds nothing
    }
    lab.step();
    const float expected = materials == 3 ? 1.0f : 0.21f * static_cast<float>(materials);
    EXPECT_EQ(lab.load[7], expected) << materials;
  }
}

// Station 1 is coupled to station 0 with weight 1, but a tick's channels are computed from the
// values at its start, so station 1 only moves on the second step.
TEST(MaterialLabSignals, ChannelsAreDrivenByTheStartOfTickValues) {
  MaterialLab lab = quietLab();
  lab.drive[0] = 1.0f;
  lab.links[1][0] = 1.0f; // station 1 follows station 0, but only from the next tick
  lab.step();
  EXPECT_GT(lab.channels[0], 0.0f);
  EXPECT_EQ(lab.channels[1], 0.0f);
  lab.step();
  EXPECT_GT(lab.channels[1], 0.0f);
}

TEST(MaterialLabSignals, ChannelsStayWithinRangeWhateverTheCouplings) {
  MaterialLab lab = MaterialLab::init();
  // All couplings at +1 with full drive, and all at −1 with zero drive starting from full
  // channels, cover both extremes. Every tick of 2000 must keep each channel within [0, 1].
  lab.drive.fill(1.0f);
  lab.trim.fill(1.0f);
  for (auto& row : lab.links) row.fill(1.0f);
  MaterialLab negative = lab;
  for (auto& row : negative.links) row.fill(-1.0f);
  negative.drive.fill(0.0f);
  negative.channels.fill(1.0f);
  for (int t = 0; t < 2000; ++t) {
    lab.step();
    negative.step();
    for (int i = 0; i < 8; ++i) {
      ASSERT_GE(lab.channels[i], 0.0f);
      ASSERT_LE(lab.channels[i], 1.0f);
      ASSERT_GE(negative.channels[i], 0.0f);
      ASSERT_LE(negative.channels[i], 1.0f);
    }
  }
  EXPECT_LT(negative.channels[3], 1e-6f); // drive sum at or below 0 decays toward 0
  // The intake driven and trimmed at 1, with nothing else attached, must come within 0.001 of 1 in
  // 400 ticks.
  MaterialLab intake = quietLab();
  intake.drive[0] = 1.0f;
  intake.trim[0] = 1.0f;
  for (int t = 0; t < 400; ++t) intake.step();
  EXPECT_GT(intake.channels[0], 0.999f);
}

TEST(MaterialLabSignals, EncoderPowerFollowsTheOpticalInput) {
  // Channel 5 after one tick from rest, as a function of the optical input alone.
  auto firstTick = [](float opticalInput) {
    MaterialLab lab = quietLab();
    lab.drive[5] = 1.0f;
    lab.opticalInput = opticalInput;
    lab.step();
    return lab.channels[5];
  };
  const float none = firstTick(0.0f);
  EXPECT_GT(none, 0.0f);
  // Negative and NaN inputs act like 0, and 5 acts like 1.
  EXPECT_EQ(firstTick(-1.0f), none);
  EXPECT_EQ(firstTick(std::numeric_limits<float>::quiet_NaN()), none);
  EXPECT_EQ(firstTick(5.0f), firstTick(1.0f));
  // Relative to an input of 0 the response is 1/0.12 at 1 and 0.56/0.12 at 0.5, that is, factors
  // of 0.12, 0.56 and 1 at inputs 0, 0.5 and 1.
  EXPECT_NEAR(firstTick(1.0f) / none, 1.0f / 0.12f, 1e-3f);
  EXPECT_NEAR(firstTick(0.5f) / none, 0.56f / 0.12f, 1e-3f);
}

TEST(MaterialLabSignals, InstalledProductBoostsTheCoupler) {
  MaterialLab plain = quietLab();
  plain.drive[6] = 0.5f;
  MaterialLab boosted = plain;
  // An installed product with quality and flux 1 raises channel 6's first-tick value by a factor
  // of 1.65 over the same lab with nothing installed.
  boosted.installed = MaterialProduct{};
  boosted.installed->quality = 1.0f;
  boosted.installed->flux = 1.0f;
  plain.step();
  boosted.step();
  EXPECT_NEAR(boosted.channels[6] / plain.channels[6], 1.65f, 1e-4f);
}

TEST(MaterialLabSignals, MotionFollowsTheToolAndDecaysWithoutAWorkpiece) {
  MaterialLab lab = quietLab();
  holdFullChannel(lab, 1);
  addPiece(lab, standingPiece(lab, 0, 1));
  lab.step();
  EXPECT_EQ(lab.motion[1], 0.0f); // the signals run before this tick's work
  lab.step();
  EXPECT_GT(lab.motion[1], 0.0f);
  // Removing the piece, and returning it to stock to keep the books, leaves station 1 idle, so
  // motion loses 7.8% in one tick.
  lab.pieces.clear();
  lab.stock[0] += 1;
  const float before = lab.motion[1];
  lab.step();
  EXPECT_FLOAT_EQ(lab.motion[1], before * (1.0f - 0.078f));
}

TEST(MaterialLabSignals, ShaftsWrapAtTheirPeriod) {
  MaterialLab lab = quietLab();
  for (int i = 0; i < 8; ++i) holdFullChannel(lab, i);
  // Shaft 3 wraps to near 0. The others, starting at 2022.999, go past 2023 without wrapping, and
  // shaft 7 wraps at 2048. Every shaft must end within [0, 2048).
  lab.shafts.fill(2022.999f);
  lab.shafts[3] = 2022.99f;
  lab.shafts[7] = 2047.99f;
  lab.step();
  EXPECT_LT(lab.shafts[3], 1.0f); // 2022.99 + 240 / 7200 passes 2023
  EXPECT_GT(lab.shafts[0], 2023.0f);
  EXPECT_LT(lab.shafts[7], 1.0f);
  for (float s : lab.shafts) {
    EXPECT_GE(s, 0.0f);
    EXPECT_LT(s, 2048.0f);
  }
}

TEST(MaterialLabPoint, EndsAreTheStationsExactly) {
  const MaterialLab lab = MaterialLab::init();
  for (int from = 0; from < 8; ++from) {
    for (int to = 0; to < 8; ++to) {
      if (from == to) continue;
      // Phase 0 gives the start station and phase 1 the end station exactly, for every ordered
      // pair of distinct stations, including 7 → 0.
      EXPECT_EQ(lab.point(from, to, 0.0f), lab.positions[from]) << from << "→" << to;
      EXPECT_EQ(lab.point(from, to, 1.0f), lab.positions[to]) << from << "→" << to;
    }
  }
}

TEST(MaterialLabPoint, MidHopIsLiftedAndBowedSideways) {
  MaterialLab lab = MaterialLab::init();
  // Station 0 is at x −10, so for this 6-unit hop the midpoint is at x −7, lifted 0.6 above the
  // stations' common height and bowed 0.6 sideways in z.
  lab.positions[1] = glm::vec3(-4.0f, 2.7f, 0.0f); // 6 along +x from station 0
  const glm::vec3 mid = lab.point(0, 1, 0.5f);
  EXPECT_FLOAT_EQ(mid.x, -7.0f);
  EXPECT_FLOAT_EQ(mid.y, 2.7f + 0.6f);
  EXPECT_FLOAT_EQ(mid.z, 0.6f);
  // A NaN phase reads as 0, and phases outside [0, 1] clamp to the ends.
  EXPECT_EQ(lab.point(0, 1, std::numeric_limits<float>::quiet_NaN()), lab.positions[0]);
  EXPECT_EQ(lab.point(0, 1, 3.0f), lab.positions[1]);
  EXPECT_EQ(lab.point(0, 1, -3.0f), lab.positions[0]);
}

TEST(MaterialLabPoint, InvalidStationsGiveTheOrigin) {
  const MaterialLab lab = MaterialLab::init();
  // A negative or too-large station index gives the origin instead of reading outside positions.
  EXPECT_EQ(lab.point(-1, 0, 0.5f), glm::vec3(0.0f));
  EXPECT_EQ(lab.point(0, 8, 0.5f), glm::vec3(0.0f));
}

TEST(MaterialLabReturnTrack, RisesCrossesAndComesDownBeside) {
  const MaterialLab lab = MaterialLab::init();
  // Six points make five segments: a rise of 4 above station 7 to height 7, a 2.8 step sideways, a
  // crossing, a 2.8 step back, and a 4.3 drop to station 0.
  const MaterialLab::ReturnTrack track(lab.positions);
  const glm::vec3 s7 = lab.positions[7];
  const glm::vec3 s0 = lab.positions[0];
  EXPECT_EQ(track.points[0], s7);
  EXPECT_EQ(track.points[5], s0);
  for (int k = 1; k <= 4; ++k) EXPECT_FLOAT_EQ(track.points[k].y, 7.0f); // max(3.6 + 3.4, 7)
  EXPECT_EQ(track.points[1].x, s7.x);
  EXPECT_EQ(track.points[4].z, s0.z);
  // Sideways by 2.8 toward (−(s0.z − s7.z), 0, s0.x − s7.x).
  const glm::vec3 side = track.points[2] - track.points[1];
  EXPECT_NEAR(std::sqrt(side.x * side.x + side.z * side.z), 2.8f, 1e-5f);
  EXPECT_GT(side.x, 0.0f);
  EXPECT_LT(side.z, 0.0f);
  EXPECT_NEAR(track.lengths[0], 4.0f, 1e-5f);
  EXPECT_NEAR(track.lengths[1], 2.8f, 1e-5f);
  EXPECT_NEAR(track.lengths[3], 2.8f, 1e-5f);
  EXPECT_NEAR(track.lengths[4], 4.3f, 1e-5f);
  float sum = 0.0f;
  for (float l : track.lengths) sum += l;
  // length is the plain sum of the five segment lengths.
  EXPECT_EQ(track.length, sum);

  // Phase is measured along the track's length: 2 ÷ length lies 2 units up the first, vertical
  // segment, so 2 above station 7. Phases below 0 clamp to station 7, and point(7, 0, ·) gives the
  // same points as this track.
  EXPECT_EQ(track.point(-1.0f), s7);
  EXPECT_EQ(track.point(0.0f), s7);
  EXPECT_EQ(track.point(1.0f), s0);
  const glm::vec3 up = track.point(2.0f / track.length);
  EXPECT_NEAR(up.y, s7.y + 2.0f, 1e-4f);
  EXPECT_EQ(lab.point(7, 0, 0.3f), track.point(0.3f));
}

TEST(MaterialLabReturnTrack, RisesAboveTheHighestStation) {
  MaterialLab lab = MaterialLab::init();
  lab.positions[4].y = 9.0f;
  const MaterialLab::ReturnTrack track(lab.positions);
  // The crossing height follows the highest station: 9 + 3.4 = 12.4.
  EXPECT_FLOAT_EQ(track.points[2].y, 12.4f);
}

struct StatusCase {
  const char* name;
  int station;
  bool bypass;
  float load;
  float channel;
  const char* expected;
};

void PrintTo(const StatusCase& c, std::ostream* out) {
  *out << c.name;
}

class MaterialLabStatus : public ::testing::TestWithParam<StatusCase> {};

// Each case sets only the bypass, load and channel of one station. The rules are tried in a fixed
// order and the first that holds wins, so an open bypass beats everything else.
TEST_P(MaterialLabStatus, ReadsTheFirstRuleThatHolds) {
  const StatusCase& c = GetParam();
  MaterialLab lab = MaterialLab::init();
  lab.bypass[c.station] = c.bypass;
  lab.load[c.station] = c.load;
  lab.channels[c.station] = c.channel;
  EXPECT_EQ(lab.status(c.station), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, MaterialLabStatus,
    ::testing::Values(StatusCase{"BypassOpen", 3, true, 1.0f, 0.0f, "Bypass open"},
                      StatusCase{"ChuteOpen", 7, true, 0.42f, 0.5f, "Reject chute open"},
                      StatusCase{"Stalled", 4, false, 1.0f, 0.07f, "Stalled"},
                      StatusCase{"SpindleWaiting", 7, false, 0.42f, 0.5f, "Waiting for components"},
                      StatusCase{"SpindleStalled", 7, false, 0.42f, 0.05f, "Stalled"},
                      StatusCase{"SpindleJoining", 7, false, 1.0f, 0.5f, "Joining"},
                      StatusCase{"Intake", 0, false, 1.0f, 0.5f, "Releasing stock"},
                      StatusCase{"Servo", 3, false, 1.0f, 0.5f, "Winding"},
                      StatusCase{"Coupler", 6, false, 1.0f, 0.5f, "Magnetizing"},
                      StatusCase{"Ready", 2, false, 0.0f, 0.08f, "Ready"},
                      StatusCase{"Unpowered", 5, false, 0.0f, 0.075f, "Unpowered"}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST(MaterialLabStatus, InvalidStationHasNoStatus) {
  const MaterialLab lab = MaterialLab::init();
  // Out-of-range indexes give an empty string.
  EXPECT_EQ(lab.status(-1), "");
  EXPECT_EQ(lab.status(8), "");
}

TEST(MaterialLabTick, StatusFollowsAWorkpieceFromInit) {
  MaterialLab lab = MaterialLab::init();
  // After the first feed the intake has load 1 but its channel is still low, hence Stalled. Twenty
  // more ticks raise it enough to read Releasing stock, while the empty spindle reads Ready.
  lab.step();
  EXPECT_EQ(lab.load[0], 1.0f);
  EXPECT_EQ(lab.status(0), "Stalled"); // the intake's channel is still rising
  for (int t = 0; t < 20; ++t) lab.step();
  EXPECT_EQ(lab.status(0), "Releasing stock");
  EXPECT_EQ(lab.status(7), "Ready");
}

} // namespace
} // namespace vantorel
