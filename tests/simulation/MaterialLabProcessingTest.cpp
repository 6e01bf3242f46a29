/*
 * Exercises the per-station work of MaterialLab: how long a piece takes to finish a station at a
 * given channel level, and what each finish writes into its history and travel state. It also
 * covers how bypass and repeated itinerary entries hand a piece on, the laser mark and code
 * arithmetic of finishStation, the property formulas of the static transform, and the spindle's
 * join into a product. Each test builds a quietLab so only the channels it sets are powered, and
 * places pieces with standingPiece or addPiece. It then drives the lab with step or calls
 * finishStation, transform or join directly. Comparing whole labs before and after proves that
 * rejected requests change nothing.
 */
#include "simulation/MaterialLab.hpp"
#include "tests/simulation/MaterialLabSupport.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using testing::addPiece;
using testing::holdFullChannel;
using testing::quietLab;
using testing::standingPiece;

// Steps until the first workpiece has finished its first station; returns the ticks of work.
int ticksToFinishFirstVisit(MaterialLab& lab) {
  int ticks = 0;
  // History stays empty until the first station is finished, so the loop stops on that finish. The
  // 1000-tick cap ends a stalled lab, which then returns 1000 and fails the tick-count
  // expectations.
  while (lab.pieces[0].history.empty() && ticks < 1000) {
    lab.step();
    ++ticks;
  }
  return ticks;
}

TEST(MaterialLabProcessing, IntakeAtFullChannelTakesDwellTicks) {
  MaterialLab lab = quietLab();
  holdFullChannel(lab, 0);
  ASSERT_TRUE(lab.feed(0));
  // At full channel the intake needs 27 ticks, and the finish is stamped with tick 27 because the
  // lab's tick counter also starts from 0 here and feed does not step it.
  EXPECT_EQ(ticksToFinishFirstVisit(lab), 27);
  const MaterialPiece& w = lab.pieces[0];
  ASSERT_EQ(w.history.size(), 1u);
  const MaterialOperation& op = w.history[0];
  EXPECT_EQ(op.station, 0);
  EXPECT_EQ(op.tick, 27);
  // Output equals the channel level of 1. Fraction is only required to lie within a hair of 1, so
  // float rounding in its computation cannot fail the test.
  EXPECT_EQ(op.output, 1.0f);
  EXPECT_GE(op.fraction, 0.999999f);
  EXPECT_LE(op.fraction, 1.0f);
  EXPECT_FALSE(op.bypassed);
  // Sets off toward station 1 of the alloy route.
  EXPECT_EQ(w.routeIndex, 1);
  EXPECT_EQ(w.from, 0);
  EXPECT_EQ(w.to, 1);
  // After the finish the piece is reset for the next hop: phase, process and exposure return to 0.
  // initialProperty records the value of the next station's property on arrival, which for station
  // 1 is preload, as propertyOf maps it.
  EXPECT_EQ(w.phase, 0.0f);
  EXPECT_EQ(w.arrivedAt, 27);
  EXPECT_EQ(w.process, 0.0f);
  EXPECT_EQ(w.exposure, 0.0f);
  EXPECT_EQ(w.initialProperty, w.preload);
  EXPECT_EQ(lab.stationVisits[0], 1);
}

TEST(MaterialLabProcessing, HalfChannelTakesTwiceAsLong) {
  MaterialLab lab = quietLab();
  lab.drive[0] = 0.5f; // with trim 0.5 the target is exactly 0.5
  lab.channels[0] = 0.5f;
  ASSERT_TRUE(lab.feed(0));
  // Halving the channel doubles the work time (54 = 2 × 27), and the recorded output follows the
  // channel down to 0.5.
  EXPECT_EQ(ticksToFinishFirstVisit(lab), 54);
  EXPECT_EQ(lab.pieces[0].history[0].output, 0.5f);
}

TEST(MaterialLabProcessing, NoWorkBelowTheChannelThresholdOrAwayFromTheStation) {
  MaterialLab lab = quietLab();
  lab.drive[1] = 0.07f; // target below 0.075
  lab.channels[1] = 0.07f;
  // The piece already stands at station 1, but with its channel at 0.07 it is below the work
  // threshold, so 50 ticks leave process at 0.
  addPiece(lab, standingPiece(lab, 0, 1));
  for (int t = 0; t < 50; ++t) lab.step();
  EXPECT_EQ(lab.pieces[0].process, 0.0f);

  MaterialLab away = quietLab();
  holdFullChannel(away, 1);
  MaterialPiece w = standingPiece(away, 0, 1);
  w.position.x += 0.5f; // slides 0.09 per tick: within 0.2 after the fourth tick
  addPiece(away, w);
  // Three slides of 0.09 leave the piece 0.23 from the station, still outside 0.2, so no work yet.
  // The two further steps give it time to arrive and start working.
  for (int t = 0; t < 3; ++t) away.step();
  EXPECT_EQ(away.pieces[0].process, 0.0f);
  away.step();
  away.step();
  EXPECT_GT(away.pieces[0].process, 0.0f);
}

TEST(MaterialLabProcessing, BypassHandsTheHeadOnInTheSameTick) {
  MaterialLab lab = quietLab();
  lab.bypass[5] = true;
  addPiece(lab, standingPiece(lab, 0, 5));
  // With station 5 bypassed, one step records a bypass entry at tick 1 with zero output and
  // fraction. It adds no laser mark, leaves the code at 0 and points the piece at station 7, the
  // next stop on its route.
  lab.step();
  const MaterialPiece& w = lab.pieces[0];
  ASSERT_EQ(w.history.size(), 2u);
  EXPECT_EQ(w.history[1], (MaterialOperation{5, 1, 0.0f, 0.0f, true}));
  EXPECT_TRUE(w.marks.empty());
  EXPECT_EQ(w.markCount, 0);
  EXPECT_EQ(w.code, 0);
  EXPECT_EQ(w.to, 7);
  EXPECT_EQ(lab.stationVisits[5], 1);
}

TEST(MaterialLabProcessing, RepeatedStationIsFinishedTwiceInARow) {
  MaterialLab lab = quietLab();
  holdFullChannel(lab, 1);
  MaterialPiece w = standingPiece(lab, 0, 1);
  // The itinerary lists station 1 twice, so finishing the first visit must start the second
  // without any hop.
  w.itinerary = {0, 1, 1, 7};
  addPiece(lab, w);
  for (int t = 0; t < 60; ++t) lab.step(); // 55 ticks of work at full channel
  const MaterialPiece& after = lab.pieces[0];
  ASSERT_EQ(after.history.size(), 2u);
  EXPECT_EQ(after.to, 1);
  EXPECT_EQ(after.phase, 1.0f); // already standing there
  EXPECT_EQ(after.initialProperty, after.preload);
  // A second 60-tick run finishes the repeated visit. Both visits count toward stationVisits[1],
  // and the piece then heads for the spindle at 7.
  for (int t = 0; t < 60; ++t) lab.step();
  EXPECT_EQ(lab.pieces[0].history.size(), 3u);
  EXPECT_EQ(lab.pieces[0].to, 7);
  EXPECT_EQ(lab.stationVisits[1], 2);
}

TEST(MaterialLabProcessing, LaserMarkAndCodeFollowTheFormula) {
  struct Case {
    int64_t id;
    int64_t code;
    float exposure;
    float process;
    float opticalInput;
    float shaft;
    int64_t mark;
    int64_t newCode;
  };
  // m = ((31 id + 17 code + round(1023 e) + 5 round(255 optical) + trunc(8 shaft)) rem 4095) + 1,
  // code = ((131 code + m) rem 4095) + 1.
  const Case cases[] = {
      {1, 0, 0.0f, 0.0f, 0.8f, 0.0f, 1052, 1053},
      {100, 4000, 1.0f, 1.0f, 1.0f, 3.7f, 3813, 3654},
      {132, 0, 0.0f, 0.0f, 0.0f, 0.375f, 1, 2}, // 4092 + trunc(3) = 4095 wraps to mark 1
  };
  // Worked first case: 31×1 + 17×0 + round(0) + 5×round(204) + trunc(0) = 1051, which stays 1051
  // after rem 4095, plus 1 gives mark 1052; the code becomes (0 + 1052) rem 4095 + 1 = 1053. The
  // second case sums 3100 + 68000 + 1023 + 1275 + 29 = 73427, which leaves 3812 after 17 × 4095,
  // hence mark 3813.
  for (const Case& c : cases) {
    MaterialLab lab = quietLab();
    MaterialPiece w = standingPiece(lab, 0, 5);
    w.id = c.id;
    w.code = c.code;
    w.exposure = c.exposure;
    w.process = c.process;
    // Pushed directly rather than through addPiece, so stock and nextID are untouched; only
    // finishStation's effect on the piece is checked.
    lab.pieces.push_back(w);
    lab.opticalInput = c.opticalInput;
    // The shaft of the station being finished, 5, feeds the trunc(8 shaft) term of the mark.
    lab.shafts[5] = c.shaft;
    lab.finishStation(0);
    ASSERT_EQ(lab.pieces[0].marks.size(), 1u);
    EXPECT_EQ(lab.pieces[0].marks[0], c.mark) << c.id;
    EXPECT_EQ(lab.pieces[0].markCount, 1);
    EXPECT_EQ(lab.pieces[0].code, c.newCode) << c.id;
  }
}

TEST(MaterialLabProcessing, SixtyFifthMarkDropsTheFirst) {
  MaterialLab lab = quietLab();
  MaterialPiece w = standingPiece(lab, 0, 5);
  // Marks keep only the newest 64. The 65th finish drops mark 1 from the front and appends the new
  // mark, while markCount keeps the full total of 65.
  for (int64_t m = 1; m <= 64; ++m) w.marks.push_back(m);
  w.markCount = 64;
  lab.pieces.push_back(w);
  lab.finishStation(0);
  const MaterialPiece& after = lab.pieces[0];
  EXPECT_EQ(after.markCount, 65);
  ASSERT_EQ(after.marks.size(), 64u);
  EXPECT_EQ(after.marks.front(), 2);
  EXPECT_EQ(after.marks[62], 64);
  // The new mark comes from the formula above, so only its range 1..4095 is checked; the
  // rem-4095-plus-one step guarantees that range.
  EXPECT_GE(after.marks.back(), 1);
  EXPECT_LE(after.marks.back(), 4095);
}

TEST(MaterialLabProcessing, FinishStationIgnoresInvalidRequests) {
  MaterialLab lab = quietLab();
  addPiece(lab, standingPiece(lab, 0, 7));
  // A copy of the whole lab lets one equality check prove that none of the three calls changed
  // anything. Index -1 is negative, index 1 is past the only piece, and piece 0 stands at the
  // spindle.
  const MaterialLab before = lab;
  lab.finishStation(-1);
  lab.finishStation(1);
  lab.finishStation(0); // station 7 is never finished here
  EXPECT_EQ(lab, before);
}

// One row of the transform table: the piece's kind, the station it is arriving at, its inputs, and
// the expected value of that station's property as read by propertyOf.
struct TransformCase {
  const char* name;
  int64_t station;
  int64_t kind;
  float initial;
  float process;
  float exposure;
  float contactExposure;
  float preload;
  int64_t turns;
  float expected; // the property of the station (turns as a float)
};

// Prints only the case name, so gtest failure messages name the row instead of dumping the raw
// bytes of the struct.
void PrintTo(const TransformCase& c, std::ostream* out) {
  *out << c.name;
}

// Reads back the property that transform sets for the station in w.to: preload at 1, orientation
// at 2, turns at 3, formed at 4 and magnetization at 6. Other stations have no such property and
// read as 0.
float propertyOf(const MaterialPiece& w) {
  switch (w.to) {
  case 1:
    return w.preload;
  case 2:
    return w.orientation;
  case 3:
    return static_cast<float>(w.turns);
  case 4:
    return w.formed;
  case 6:
    return w.magnetization;
  default:
    return 0.0f;
  }
}

class MaterialLabTransform : public ::testing::TestWithParam<TransformCase> {};

TEST_P(MaterialLabTransform, SetsTheStationsPropertyFromItsValueOnArrival) {
  const TransformCase& c = GetParam();
  // A default piece with only the fields transform reads filled in, so the formula is tested apart
  // from any stepping.
  MaterialPiece w;
  w.kind = c.kind;
  w.to = c.station;
  w.initialProperty = c.initial;
  w.process = c.process;
  w.exposure = c.exposure;
  w.contactExposure = c.contactExposure;
  w.preload = c.preload;
  w.turns = c.turns;
  MaterialLab::transform(w);
  EXPECT_NEAR(propertyOf(w), c.expected, 1e-6f);
  // Recomputed, never accumulated.
  MaterialPiece again = w;
  MaterialLab::transform(again);
  EXPECT_EQ(again, w);
}

// Turns examples: copper at full process and exposure gives 14, which adds to an arrival value of
// 5 for 19 and is capped at 32 when it would reach 20 + 14 = 34. Alloy and ceramic give 8.68 and
// 3.92 before rounding. Copper at process 0.25 and exposure 0 gives exactly 0.5, which rounds away
// from zero to 1.
INSTANTIATE_TEST_SUITE_P(
    Stations, MaterialLabTransform,
    ::testing::Values(
        TransformCase{"Preload", 1, 0, 0.2f, 0.5f, 0.5f, 0, 0, 0, 0.6f},
        TransformCase{"PreloadExposureClamped", 1, 2, 0.0f, 1.0f, 1.0001f, 0, 0, 0, 1.0f},
        TransformCase{"Orientation", 2, 2, 0.0f, 1.0f, 1.0f, 0, 0, 0, 0.97f},
        TransformCase{"OrientationFromEarlierValue", 2, 2, 0.5f, 0.5f, 0.2f, 0, 0, 0, 0.615f},
        TransformCase{"CopperTurnsAtFullChannel", 3, 1, 0.0f, 1.0f, 1.0f, 0, 0, 0, 14.0f},
        TransformCase{"CopperTurnsAddToArrival", 3, 1, 5.0f, 1.0f, 1.0f, 0, 0, 0, 19.0f},
        TransformCase{"TurnsCappedAt32", 3, 1, 20.0f, 1.0f, 1.0f, 0, 0, 0, 32.0f},
        TransformCase{"AlloyTurns", 3, 0, 0.0f, 1.0f, 1.0f, 0, 0, 0, 9.0f},             // round(8.68)
        TransformCase{"CeramicTurns", 3, 2, 0.0f, 1.0f, 1.0f, 0, 0, 0, 4.0f},           // round(3.92)
        TransformCase{"RoundHalfAwayFromZero", 3, 1, 0.0f, 0.25f, 0.0f, 0, 0, 0, 1.0f}, // round(0.5)
        TransformCase{"AlloyFormedPreloaded", 4, 0, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0.98f},
        TransformCase{"CeramicFormedUnloaded", 4, 2, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0, 0.34f * 0.98f * 0.7f},
        TransformCase{"FormedBeforeContact", 4, 0, 0.0f, 0.2f, 0.2f, 0.0f, 1.0f, 0, 0.0f},
        TransformCase{"CopperMagnetizationWound", 6, 1, 0.0f, 1.0f, 1.0f, 0, 0, 7, 1.0f},
        TransformCase{"AlloyMagnetizationUnwound", 6, 0, 0.0f, 1.0f, 1.0f, 0, 0, 0, 0.8f * 0.38f},
        TransformCase{"MagnetizationScalesTurns", 6, 2, 0.0f, 1.0f, 0.5f, 0, 0, 2,
                      0.5f * 0.55f * (0.38f + 0.62f * (2.0f / 7.0f))}),
    [](const ::testing::TestParamInfo<TransformCase>& info) { return std::string(info.param.name); });

// Stations 0, 5 and 7 carry no property, and kind 3 is outside the three materials, so transform
// must leave each piece equal to its copy.
TEST(MaterialLabTransform, LeavesOtherStationsAndInvalidKindsAlone) {
  for (int64_t station : {0, 5, 7}) {
    MaterialPiece w;
    w.to = station;
    w.process = 1.0f;
    w.exposure = 1.0f;
    const MaterialPiece before = w;
    MaterialLab::transform(w);
    EXPECT_EQ(w, before) << station;
  }
  MaterialPiece invalid;
  invalid.kind = 3;
  invalid.to = 3;
  invalid.process = 1.0f;
  const MaterialPiece before = invalid;
  MaterialLab::transform(invalid);
  EXPECT_EQ(invalid, before);
}

// Station 4 is driven and trimmed to 1 so its channel rises on its own. The loop runs until the
// press finish, with a 2000-tick cap.
TEST(MaterialLabProcessing, PressContactWorkOnlyWhileClosed) {
  MaterialLab lab = quietLab();
  lab.drive[4] = 1.0f;
  lab.trim[4] = 1.0f;
  addPiece(lab, standingPiece(lab, 0, 4));
  float lastContact = 0.0f;
  while (lab.pieces[0].history.size() < 2 && lab.tick < 2000) {
    const float process = lab.pieces[0].process;
    lastContact = lab.pieces[0].contactExposure;
    lab.step();
    // While process is at or below 0.2 no contact exposure may build up. The check skips the
    // finishing tick, after which contactExposure has been reset.
    if (lab.pieces[0].history.size() < 2 && lab.pieces[0].process <= 0.2f) {
      EXPECT_EQ(lab.pieces[0].contactExposure, 0.0f) << process;
    }
  }
  ASSERT_EQ(lab.pieces[0].history.size(), 2u);
  // lastContact is read before each step, so it holds the value just before the finish; this shows
  // contact did accrue once process passed 0.2.
  EXPECT_GT(lastContact, 0.0f);
  EXPECT_GT(lab.pieces[0].formed, 0.0f);
  EXPECT_EQ(lab.pieces[0].contactExposure, 0.0f); // reset for the next station
}

// Three workpieces standing at the spindle with the given property values.
MaterialLab spindleWith(const std::array<int64_t, 3>& codes, bool marked) {
  MaterialLab lab = quietLab();
  // Kinds 0, 1 and 2 go in as pieces 0, 1 and 2, which the join tests rely on when indexing pieces
  // and heads.
  for (int64_t kind = 0; kind < 3; ++kind) {
    MaterialPiece w = standingPiece(lab, kind, 7);
    w.code = codes[kind];
    if (marked) {
      w.marks = {5};
      w.markCount = 1;
    }
    addPiece(lab, w);
  }
  // Each material gets the property that makes it a perfect component: alloy formed 1, copper 9
  // turns with magnetization 1, ceramic orientation 1.
  lab.pieces[0].formed = 1.0f;
  lab.pieces[1].turns = 9;
  lab.pieces[1].magnetization = 1.0f;
  lab.pieces[2].orientation = 1.0f;
  return lab;
}

TEST(MaterialLabJoin, PerfectComponentsAtFullChannelGiveQualityOne) {
  // Codes 1, 2 and 3 with one mark each combine into product code 1446. A spindle channel of 1 and
  // perfect properties give quality and flux of exactly 1.
  MaterialLab lab = spindleWith({1, 2, 3}, true);
  lab.channels[7] = 1.0f;
  lab.tick = 500;
  // join is called directly, so tick 500 is stamped on each component's closing history entry
  // without any stepping.
  lab.join({0, 1, 2});
  ASSERT_EQ(lab.products.size(), 1u);
  const MaterialProduct& p = lab.products[0];
  EXPECT_EQ(p.id, 1);
  EXPECT_EQ(p.quality, 1.0f);
  EXPECT_EQ(p.flux, 1.0f);
  EXPECT_EQ(p.code, 1446);
  EXPECT_EQ(p.finishedAt, 500);
  for (int64_t k = 0; k < 3; ++k) {
    EXPECT_EQ(p.components[k].kind, k);
    // Components are stored in kind order, and each ends with a spindle entry of full output and
    // fraction.
    EXPECT_EQ(p.components[k].history.back(), (MaterialOperation{7, 500, 1.0f, 1.0f, false}));
  }
  EXPECT_TRUE(lab.pieces.empty());
  EXPECT_EQ(lab.assembledCount, 1);
  EXPECT_EQ(lab.stationVisits[7], 1);
  EXPECT_EQ(lab.assemblyProgress, 0.0f);
}

TEST(MaterialLabJoin, QualityFluxAndCodeFromTheComponents) {
  MaterialLab lab = spindleWith({0, 0, 0}, false);
  lab.channels[7] = 0.5f;
  lab.pieces[1].turns = 4;
  lab.pieces[0].magnetization = 0.2f;
  lab.pieces[2].magnetization = 0.1f;
  lab.pieces[1].magnetization = 0.6f;
  lab.pieces[1].marks = {7};
  lab.join({0, 1, 2});
  const MaterialProduct& p = lab.products[0];
  // With every code at 0, the product code is 0 as well.
  EXPECT_EQ(p.code, 0);
  // (min(4 ÷ 8, 1) + (1 + 0.6 + 1) + 1 ÷ 3) ÷ 5 × (0.76 + 0.12)
  EXPECT_NEAR(p.quality, (0.5f + 2.6f + 1.0f / 3.0f) / 5.0f * 0.88f, 1e-6f);
  EXPECT_NEAR(p.flux, 0.5f * 0.6f + 0.5f * 0.9f, 1e-6f);
}

TEST(MaterialLabJoin, RemovesTheHeadsAndKeepsTheOthersInOrder) {
  MaterialLab lab = quietLab();
  addPiece(lab, standingPiece(lab, 2, 7)); // 0: ceramic head
  addPiece(lab, standingPiece(lab, 0, 3)); // 1: elsewhere
  addPiece(lab, standingPiece(lab, 0, 7)); // 2: alloy head
  addPiece(lab, standingPiece(lab, 1, 7)); // 3: copper head
  addPiece(lab, standingPiece(lab, 1, 7)); // 4: copper, waiting
  // Heads are given in material order alloy, copper, ceramic (indexes 2, 3, 0), and the product's
  // components follow that order. Pieces 1 and 4, which are not heads, remain in their original
  // relative order.
  lab.join({2, 3, 0});
  ASSERT_EQ(lab.pieces.size(), 2u);
  EXPECT_EQ(lab.pieces[0].id, 2);
  EXPECT_EQ(lab.pieces[1].id, 5);
  const auto& c = lab.products[0].components;
  EXPECT_EQ(c[0].id, 3);
  EXPECT_EQ(c[1].id, 4);
  EXPECT_EQ(c[2].id, 1);
}

TEST(MaterialLabJoin, IgnoresInvalidHeads) {
  MaterialLab lab = spindleWith({0, 0, 0}, false);
  const MaterialLab before = lab;
  // Each list must be rejected: too few heads, too many, kinds out of order, index 3 past the end,
  // a negative index, and a repeated index.
  for (const std::vector<int64_t>& heads :
       std::vector<std::vector<int64_t>>{{0, 1}, {0, 1, 2, 2}, {1, 0, 2}, {0, 1, 3}, {-1, 1, 2}, {0, 0, 2}}) {
    lab.join(heads);
    EXPECT_EQ(lab, before);
  }
}

TEST(MaterialLabSpindle, JoinsWhenAllThreeArePresentAndPowered) {
  MaterialLab lab = spindleWith({0, 0, 0}, false);
  holdFullChannel(lab, 7);
  lab.trim[7] = 1.0f; // stays at 1 despite the load factor (1.35 × 0.82 > 1)
  lab.step();
  // The first step adds 1/95 of a join to assemblyProgress and copies it into the process of every
  // piece waiting at the spindle.
  EXPECT_NEAR(lab.assemblyProgress, 1.0f / 95.0f, 1e-7f);
  for (const MaterialPiece& w : lab.pieces) EXPECT_EQ(w.process, lab.assemblyProgress);
  int ticks = 1;
  while (lab.products.empty() && ticks < 200) {
    lab.step();
    ++ticks;
  }
  // 95 single-precision steps of 1/95 fall just short of 1, and the join waits for a full 1.
  EXPECT_EQ(ticks, 96);
  EXPECT_TRUE(lab.pieces.empty());
  const MaterialPiece& component = lab.products[0].components[0];
  EXPECT_EQ(component.process, 1.0f);
  EXPECT_EQ(component.phase, 1.0f);
  // After the join each component's history holds one entry per station on its route, up to and
  // including the spindle.
  EXPECT_EQ(component.history.size(), static_cast<size_t>(component.routeIndex + 1));
}

TEST(MaterialLabSpindle, ProgressHoldsWhileAMaterialIsMissingAndTheChuteScrapsAll) {
  MaterialLab lab = quietLab();
  holdFullChannel(lab, 7);
  addPiece(lab, standingPiece(lab, 0, 7));
  addPiece(lab, standingPiece(lab, 1, 7));
  MaterialPiece travelling = standingPiece(lab, 2, 7);
  travelling.phase = 0.5f; // still on its hop: not scrapped
  addPiece(lab, travelling);
  // Alloy and copper stand at the spindle but the ceramic is still travelling, so progress must
  // stay frozen at 0.4 rather than advance or reset.
  lab.assemblyProgress = 0.4f;
  for (int t = 0; t < 10; ++t) lab.step();
  EXPECT_EQ(lab.assemblyProgress, 0.4f);
  EXPECT_EQ(lab.status(7), "Waiting for components");
  // Opening the chute resets progress and scraps the two pieces standing at the spindle, one alloy
  // and one copper, while the travelling ceramic is kept.
  lab.bypass[7] = true;
  lab.step();
  EXPECT_EQ(lab.assemblyProgress, 0.0f);
  EXPECT_EQ(lab.scrap, (std::array<int64_t, 3>{1, 1, 0}));
  ASSERT_EQ(lab.pieces.size(), 1u);
  EXPECT_EQ(lab.pieces[0].kind, 2);
}

} // namespace
} // namespace vantorel
