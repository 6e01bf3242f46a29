/*
 * Checks the laboratory's checkpoint validation by taking a known-good laboratory, applying one
 * small change to a copy for each case, and expecting validateCheckpoint to accept or refuse the
 * result. busyLab runs a laboratory once until reworked, travelling and waiting workpieces exist
 * alongside archived and installed products. The piece finders then pick one workpiece of each
 * kind inside each copy. expectCases also confirms that validating does not alter the laboratory.
 * Most limits are bracketed by a case just inside and a case just outside, so a shifted bound
 * breaks one of the pair.
 */
#include "simulation/MaterialLab.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {

namespace {

// Quiet NaN and infinity let the cases confirm that non-finite values are refused wherever a float
// is checked.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Puts the first archived product into the coupler, sending an installed one back to the archive, as
// the Instrument does.
void installFirst(MaterialLab& lab) {
  // With an empty archive the call returns at once and leaves any installed product in place.
  if (lab.products.empty()) return;
  // The product is copied out before the erase, because erasing the front element would invalidate
  // a reference to it.
  MaterialProduct product = lab.products.front();
  lab.products.erase(lab.products.begin());
  // A previously installed product goes to the back of the archive. The archive then keeps its
  // size when something was installed, and shrinks by one otherwise.
  if (lab.installed) lab.products.push_back(*lab.installed);
  lab.installed = std::move(product);
}

// A laboratory that has worked for a while: workpieces in the cell (some reworked, some waiting on the
// return track), archived products and an installed one.
const MaterialLab& busyLab() {
  // The static local is built once, by an immediately called lambda. Every user copies it, either
  // directly or through expectCases, so no test sees another test's changes.
  static const MaterialLab lab = [] {
    MaterialLab l = MaterialLab::init();
    // These step counts and reclaims are what make the checks in
    // BusyLaboratoryHasEverythingTheCasesNeed hold. Changing them can leave a piece finder with
    // nothing to match.
    for (int k = 0; k < 2160; ++k) l.step();
    installFirst(l);
    l.reclaimProduct(0);
    for (int k = 0; k < 1200; ++k) l.step();
    l.reclaimProduct(0);
    for (int k = 0; k < 5; ++k) l.step();
    return l;
  }();
  return lab;
}

// One validation case: a label that appears in failure messages, a change applied to a copy of the
// base laboratory, and whether validation should accept the result.
struct Case {
  std::string name;
  std::function<void(MaterialLab&)> change;
  bool valid;
};

// Runs each case against its own copy of base and checks the verdict of validateCheckpoint against
// the expectation.
void expectCases(const MaterialLab& base, const std::vector<Case>& cases) {
  // If the base already failed, every expected refusal would pass for the wrong reason. The
  // assertion therefore ends the helper before any case runs.
  ASSERT_TRUE(base.validateCheckpoint());
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so changes never pile up from one case to the next.
    MaterialLab lab = base;
    c.change(lab);
    // The snapshot is taken after the change and before validation, so the comparison below
    // catches only changes made by validation itself.
    const MaterialLab before = lab;
    EXPECT_EQ(lab.validateCheckpoint(), c.valid) << c.name;
    // A laboratory holding a NaN is not equal to itself; those cases are left out of this comparison.
    if (before == before) {
      EXPECT_EQ(lab, before) << c.name << ": validation changed the laboratory";
    }
  }
}

// The first workpiece in the cell that satisfies the condition.
MaterialPiece& pieceWhere(MaterialLab& lab, const std::function<bool(const MaterialPiece&)>& condition) {
  // Scans pieces in order and returns a reference into lab.pieces, so an edit made by the caller
  // lands in the laboratory being validated.
  for (MaterialPiece& w : lab.pieces)
    if (condition(w)) return w;
  // A miss records a non-fatal failure, then falls back to the front piece so the caller still
  // receives a reference.
  ADD_FAILURE() << "no such workpiece";
  return lab.pieces.front();
}

// A workpiece that has been reworked at least once and stands at the start of its itinerary again,
// at route index 0.
MaterialPiece& reworked(MaterialLab& lab) {
  return pieceWhere(lab, [](const MaterialPiece& w) { return w.reworkCount > 0 && w.routeIndex == 0; });
}

MaterialPiece& onItsWay(MaterialLab& lab) {
  // A workpiece at least two stops into its itinerary and not held by a delay. Cases that need a
  // piece in motion with a history edit this one.
  return pieceWhere(lab, [](const MaterialPiece& w) { return w.routeIndex >= 2 && w.delayTicks == 0; });
}

MaterialPiece& waiting(MaterialLab& lab) {
  // A workpiece held on the return track, which is the only kind with delayTicks above 0.
  return pieceWhere(lab, [](const MaterialPiece& w) { return w.delayTicks > 0; });
}

// Indexes the components of the first archived product with operator[], so k must lie within that
// product's components. The callers here use 0 to 2.
MaterialPiece& component(MaterialLab& lab, int k) {
  return lab.products.front().components[std::size_t(k)];
}

} // namespace

// Guards the premise of the later tests: every finder must match and every product list must be
// filled. Otherwise those tests would edit the fallback piece and test the wrong thing.
TEST(LaboratoryValidation, BusyLaboratoryHasEverythingTheCasesNeed) {
  MaterialLab lab = busyLab();
  EXPECT_TRUE(lab.installed.has_value());
  EXPECT_GE(lab.products.size(), 2u);
  EXPECT_GT(lab.disassembledCount, 0);
  EXPECT_GT(reworked(lab).priorPasses.size(), 0u);
  EXPECT_GT(onItsWay(lab).history.size(), 1u);
  EXPECT_GT(waiting(lab).delayTicks, 0);
  // The Histories case "first visit before the last pass" needs a piece that has both prior passes
  // and a current history.
  EXPECT_GT(
      pieceWhere(lab, [](const MaterialPiece& w) { return !w.priorPasses.empty() && !w.history.empty(); })
          .history.size(),
      0u);
}

TEST(LaboratoryValidation, InitialAndWorkingLaboratoriesPass) {
  // Both the initialised laboratory and the default-constructed one must pass validation.
  EXPECT_TRUE(MaterialLab::init().validateCheckpoint());
  EXPECT_TRUE(MaterialLab{}.validateCheckpoint());

  // A long run with every operation mixed in; the checks are the invariants the laboratory keeps.
  MaterialLab lab = MaterialLab::init();
  // The moduli are staggered so that the operations interleave in changing orders over the run,
  // and validation runs every 1000 ticks.
  for (int k = 1; k <= 40000; ++k) {
    lab.step();
    // Reclaims the last archived product. With an empty archive the index passed is -1.
    if (k % 240 == 0) lab.reclaimProduct(int64_t(lab.products.size()) - 1);
    if (k % 500 == 0) lab.feedSet();
    if (k % 1100 == 0) installFirst(lab);
    if (k % 1300 == 0) lab.generate();
    // The route kind and its middle station vary with k. At k 2900 the call is setRoute(2, {3,
    // 5}), since 2900 % 3 is 2 and 1 + 2900 % 6 is 3.
    if (k % 2900 == 0) lab.setRoute(k % 3, {int64_t(1 + k % 6), 5});
    // The moved station varies with k. At k 3700 the call shifts station 4, since 3700 % 8 is 4.
    if (k % 3700 == 0) lab.move(k % 8, lab.positions[std::size_t(k % 8)] + glm::vec3(0.4f, 0.3f, -0.2f));
    // The first toggle, at k 9000, flips bypass[4], since 9000 % 7 is 4. At 18000 the toggle flips
    // bypass[3].
    if (k % 9000 == 0) lab.bypass[std::size_t(k % 7)] = !lab.bypass[std::size_t(k % 7)];
    if (k % 1000 == 0) {
      // ASSERT stops the loop at the first tick that fails and reports that tick.
      ASSERT_TRUE(lab.validateCheckpoint()) << "tick " << k;
    }
  }
  // Confirms the run produced enough archived products for the reclaims and installs along the way
  // to have had material to work on.
  EXPECT_GT(lab.products.size(), 10u);
  EXPECT_TRUE(lab.validateCheckpoint());
  // The state left by reset must validate too.
  lab.reset();
  EXPECT_TRUE(lab.validateCheckpoint());
}

TEST(LaboratoryValidation, ScalarsAndStationArrays) {
  // The cases pin tick to 0 through 2^44 and feedCursor to 0 through 2. They cap optical input at
  // 1, refuse drive above 1 and trim below 0, and accept motion at 1. Shafts must lie in [0,
  // 2048), with -0 accepted, and links in [-1, 1]. NaN and infinity are refused throughout.
  expectCases(busyLab(), {
                             {"tick 2^44", [](auto& l) { l.tick = int64_t(1) << 44; }, true},
                             {"tick 2^44 + 1", [](auto& l) { l.tick = (int64_t(1) << 44) + 1; }, false},
                             {"tick -1", [](auto& l) { l.tick = -1; }, false},
                             {"feed cursor 2", [](auto& l) { l.feedCursor = 2; }, true},
                             {"feed cursor 3", [](auto& l) { l.feedCursor = 3; }, false},
                             {"feed cursor -1", [](auto& l) { l.feedCursor = -1; }, false},
                             {"optical input 1", [](auto& l) { l.opticalInput = 1.0f; }, true},
                             {"optical input NaN", [](auto& l) { l.opticalInput = nan; }, false},
                             {"optical input above 1", [](auto& l) { l.opticalInput = 1.0001f; }, false},
                             {"assembly progress infinite", [](auto& l) { l.assemblyProgress = inf; }, false},
                             {"assembly progress -0.1", [](auto& l) { l.assemblyProgress = -0.1f; }, false},
                             {"drive 1.01", [](auto& l) { l.drive[2] = 1.01f; }, false},
                             {"trim -0.01", [](auto& l) { l.trim[7] = -0.01f; }, false},
                             {"channel NaN", [](auto& l) { l.channels[0] = nan; }, false},
                             {"motion 1", [](auto& l) { l.motion[5] = 1.0f; }, true},
                             {"load 2", [](auto& l) { l.load[3] = 2.0f; }, false},
                             {"shaft just below 2048",
                              [](auto& l) { l.shafts[1] = std::nextafter(2048.0f, 0.0f); }, true},
                             {"shaft 2048", [](auto& l) { l.shafts[1] = 2048.0f; }, false},
                             {"shaft -0", [](auto& l) { l.shafts[4] = -0.0f; }, true},
                             {"shaft negative", [](auto& l) { l.shafts[4] = -0.001f; }, false},
                             {"shaft infinite", [](auto& l) { l.shafts[4] = inf; }, false},
                             {"link -1", [](auto& l) { l.links[3][2] = -1.0f; }, true},
                             {"link 1.001", [](auto& l) { l.links[3][2] = 1.001f; }, false},
                             {"link NaN", [](auto& l) { l.links[0][0] = nan; }, false},
                         });
}

TEST(LaboratoryValidation, StationPlaces) {
  // Builds a change that places one station. The cases pin x to within 16, y to 1 through 9 and z
  // to within 12. Station 6 must also keep a horizontal distance of at least 2.7 from station 4,
  // whatever its height.
  const auto at = [](int station, glm::vec3 p) { return [=](MaterialLab& l) { l.positions[station] = p; }; };
  expectCases(MaterialLab::init(),
              {
                  {"x 16", at(0, {-16.0f, 2.7f, 0.0f}), true},
                  {"x beyond 16", at(0, {-16.01f, 2.7f, 0.0f}), false},
                  {"y 1", at(0, {-10.0f, 1.0f, 0.0f}), true},
                  {"y below 1", at(0, {-10.0f, 0.99f, 0.0f}), false},
                  {"y 9", at(0, {-10.0f, 9.0f, 0.0f}), true},
                  {"y above 9", at(0, {-10.0f, 9.01f, 0.0f}), false},
                  {"z -12", at(2, {-6.0f, 2.8f, -12.0f}), true},
                  {"z beyond 12", at(2, {-6.0f, 2.8f, 12.5f}), false},
                  {"NaN x", at(7, {nan, 3.0f, 0.8f}), false},
                  {"infinite z", at(7, {8.6f, 3.0f, inf}), false},
                  // Station 4 stands at x 0, z 0; the square of 2.7 is the bound exactly.
                  {"2.7 apart", at(6, {2.7f, 2.8f, 0.0f}), true},
                  {"2.7 apart at another height", at(6, {2.7f, 9.0f, 0.0f}), true},
                  {"2.69 apart", at(6, {2.69f, 2.8f, 0.0f}), false},
                  {"2.69 apart at another height", at(6, {2.69f, 8.0f, 0.0f}), false},
                  {"on top of each other", at(6, {0.0f, 8.0f, 0.0f}), false},
              });
}

TEST(LaboratoryValidation, RoutesAndLedgerArrays) {
  // The route is captured by value, so each case carries its own copy of the route.
  const auto route = [](int kind, std::vector<int64_t> r) {
    return [=](MaterialLab& l) { l.routes[kind] = r; };
  };
  // Routes must start at 0, end at 7 and hold neither 0 nor 7 anywhere between. They may be at
  // most 10 entries long, and middle stations may repeat, as the longest route shows. The ledger
  // cases tie stock, scrap, received and nextID together.
  expectCases(busyLab(), {
                             {"shortest route", route(0, {0, 7}), true},
                             {"longest route", route(1, {0, 1, 2, 3, 4, 5, 6, 1, 2, 7}), true},
                             {"route too long", route(1, {0, 1, 2, 3, 4, 5, 6, 1, 2, 3, 7}), false},
                             {"route not from 0", route(2, {1, 7}), false},
                             {"route not to 7", route(2, {0, 5}), false},
                             {"route through 7", route(2, {0, 7, 7}), false},
                             {"route through 0", route(2, {0, 0, 7}), false},
                             {"empty route", route(0, {}), false},
                             {"stock -1", [](auto& l) { l.stock[1] = -1; }, false},
                             {"received 4097", [](auto& l) { l.received[0] = 4097; }, false},
                             {"scrap -1",
                              [](auto& l) {
                                // Stock rises by the same amount that scrap falls, so the stock
                                // plus scrap total is unchanged and the case turns on the negative
                                // value alone.
                                l.scrap[2] = -1;
                                l.stock[2] += 1;
                              },
                              false},
                             {"one unit moved from stock to scrap",
                              [](auto& l) {
                                // This keeps stock plus scrap unchanged and is still refused. The
                                // next cases show that scrap only balances together with received
                                // and nextID.
                                l.stock[0] -= 1;
                                l.scrap[0] += 1;
                              },
                              false},
                             {"one unit of stock more", [](auto& l) { l.stock[1] += 1; }, false},
                             {"one unit more stock and received",
                              [](auto& l) {
                                // Extra stock is accepted only when received rises with it.
                                l.stock[1] += 1;
                                l.received[1] += 1;
                              },
                              true},
                             {"scrap that used an id",
                              [](auto& l) {
                                // A scrapped unit balances when received and nextID both rise by
                                // one with it.
                                l.scrap[2] += 1;
                                l.received[2] += 1;
                                l.nextID += 1;
                              },
                              true},
                             {"an id issued to no workpiece", [](auto& l) { l.nextID += 1; }, false},
                             {"nextID 0", [](auto& l) { l.nextID = 0; }, false},
                             {"nextID above 0x3001", [](auto& l) { l.nextID = 0x3002; }, false},
                             {"nextID most negative",
                              [](auto& l) { l.nextID = std::numeric_limits<int64_t>::min(); }, false},
                         });
}

TEST(LaboratoryValidation, Counts) {
  expectCases(busyLab(),
              {
                  {"one archived product fewer", [](auto& l) { l.products.pop_back(); }, false},
                  {"one product fewer, counted as taken apart",
                   [](auto& l) {
                     // Its components would then be missing from the ledger, which the ledger catches.
                     l.products.pop_back();
                     // Raising the disassembled count covers the missing product in the counts, so
                     // the refusal must come from the ledger check.
                     l.disassembledCount += 1;
                   },
                   false},
                  {"no installed product", [](auto& l) { l.installed.reset(); }, false},
                  {"assembled count above tick", [](auto& l) { l.tick = l.assembledCount - 1; }, false},
                  {"disassembled above assembled",
                   [](auto& l) { l.disassembledCount = l.assembledCount + 1; }, false},
                  {"spindle visits differ from assembled", [](auto& l) { l.stationVisits[7] += 1; }, false},
                  {"station visits above tick", [](auto& l) { l.stationVisits[2] = l.tick + 1; }, false},
                  {"station visits -1", [](auto& l) { l.stationVisits[2] = -1; }, false},
              });

  // Builds a cell of exactly 144 workpieces by hand, then shows that one more is refused.
  MaterialLab crowded = MaterialLab::init();
  // Auto feed is off so that only the explicit feed calls below add workpieces.
  crowded.autoFeed = false;
  crowded.stock = {200, 200, 200};
  // received starts equal to stock so the ledger balances before any feeding.
  crowded.received = crowded.stock;
  // Feeds kinds 0, 1 and 2 in turn, 48 of each.
  for (int k = 0; k < 144; ++k) crowded.feed(k % 3);
  ASSERT_EQ(crowded.pieces.size(), 144u);
  EXPECT_TRUE(crowded.validateCheckpoint());
  MaterialPiece extra = crowded.pieces.back();
  // The extra piece gets a fresh id, nextID advances, and stock gives up the unit. The piece count
  // of 145 is then the only thing wrong.
  extra.id = crowded.nextID++;
  crowded.stock[extra.kind] -= 1;
  crowded.pieces.push_back(extra);
  EXPECT_FALSE(crowded.validateCheckpoint()) << "145 workpieces";
}

TEST(LaboratoryValidation, WorkpieceIdentityAndPlace) {
  expectCases(
      busyLab(),
      {
          {"kind 3", [](auto& l) { onItsWay(l).kind = 3; }, false},
          {"id 0", [](auto& l) { onItsWay(l).id = 0; }, false},
          {"id equal to nextID", [](auto& l) { onItsWay(l).id = l.nextID; }, false},
          {"two workpieces with one id", [](auto& l) { l.pieces[1].id = l.pieces[0].id; }, false},
          {"a workpiece with a component's id", [](auto& l) { l.pieces[0].id = component(l, 1).id; }, false},
          {"an installed component with an archived component's id",
           [](auto& l) { l.installed->components[2].id = component(l, 2).id; }, false},
          {"itinerary no route", [](auto& l) { onItsWay(l).itinerary.back() = 6; }, false},
          {"route index past the itinerary",
           [](auto& l) {
             // Identity rules in these cases: ids are nonzero, below nextID and unique across
             // pieces, archived components and installed components. from must be the station
             // before the current one, and a reworked piece at index 0 comes from 7.
             MaterialPiece& w = onItsWay(l);
             // An index equal to the itinerary size is one past the last valid position.
             w.routeIndex = int64_t(w.itinerary.size());
           },
           false},
          {"route index -1", [](auto& l) { onItsWay(l).routeIndex = -1; }, false},
          {"to not on the itinerary", [](auto& l) { onItsWay(l).to = 7 - onItsWay(l).to; }, false},
          {"from not the previous station", [](auto& l) { onItsWay(l).from = 7; }, false},
          {"reworked piece from station 7 is as it should be", [](auto& l) { reworked(l).from = 7; }, true},
          {"reworked piece from station 0", [](auto& l) { reworked(l).from = 0; }, false},
          {"fresh piece from station 7",
           [](auto& l) {
             MaterialPiece& w = pieceWhere(
                 l, [](const MaterialPiece& p) { return p.reworkCount == 0 && p.routeIndex == 0; });
             // Only a reworked piece may show station 7 as from at the start of its itinerary. A
             // fresh piece there must not.
             w.from = 7;
           },
           false},
          {"rework count above disassembled",
           [](auto& l) {
             MaterialPiece& w = reworked(l);
             // No piece can have been reworked more times than products have been taken apart.
             w.reworkCount = l.disassembledCount + 1;
           },
           false},
          {"one prior pass missing", [](auto& l) { reworked(l).priorPasses.pop_back(); }, false},
          {"delay 31", [](auto& l) { waiting(l).delayTicks = 31; }, false},
          {"delay -1", [](auto& l) { onItsWay(l).delayTicks = -1; }, false},
          {"delay while on a hop", [](auto& l) { onItsWay(l).delayTicks = 5; }, false},
          {"delay with phase above 0", [](auto& l) { waiting(l).phase = 0.5f; }, false},
          {"arrived after tick", [](auto& l) { onItsWay(l).arrivedAt = l.tick + 1; }, false},
          {"arrived before 0", [](auto& l) { onItsWay(l).arrivedAt = -1; }, false},
          {"position 47.9 away",
           [](auto& l) {
             // This case and the next bracket a limit of 48: 47.9 along y is accepted and 48 along
             // z is refused.
             onItsWay(l).position = {0.0f, 47.9f, 0.0f};
           },
           true},
          {"position 48 away",
           [](auto& l) {
             onItsWay(l).position = {0.0f, 0.0f, 48.0f};
           },
           false},
          {"position NaN", [](auto& l) { onItsWay(l).position.x = nan; }, false},
          {"position huge",
           [](auto& l) {
             // Both coordinates are finite, but squaring either one overflows a float to infinity.
             // The case expects this to be refused as well.
             onItsWay(l).position = {3e38f, 3e38f, 0.0f};
           },
           false},
      });
}

TEST(LaboratoryValidation, WorkpieceValues) {
  using Member = float MaterialPiece::*;
  // Through a pointer to member, each of the six unit-range fields gets three cases: above 1,
  // below 0 and NaN.
  std::vector<Case> cases;
  for (const Member m :
       {&MaterialPiece::phase, &MaterialPiece::process, &MaterialPiece::preload, &MaterialPiece::orientation,
        &MaterialPiece::formed, &MaterialPiece::magnetization}) {
    // m is captured by value because the loop variable changes on every pass.
    cases.push_back({"unit value above 1", [=](auto& l) { onItsWay(l).*m = 1.001f; }, false});
    cases.push_back({"unit value below 0", [=](auto& l) { onItsWay(l).*m = -0.001f; }, false});
    cases.push_back({"unit value NaN", [=](auto& l) { onItsWay(l).*m = nan; }, false});
  }
  const auto set = [](Member m, float v) { return [=](MaterialLab& l) { onItsWay(l).*m = v; }; };
  // Exposure and contact exposure tolerate 1.0001 but not 1.0002. initialProperty may reach 32,
  // turns may reach 32, and code must lie within 0 to 4095.
  const std::vector<Case> more{
      {"exposure 1.0001", set(&MaterialPiece::exposure, 1.0001f), true},
      {"exposure 1.0002", set(&MaterialPiece::exposure, 1.0002f), false},
      {"contact exposure 1.0001", set(&MaterialPiece::contactExposure, 1.0001f), true},
      {"contact exposure 1.0002", set(&MaterialPiece::contactExposure, 1.0002f), false},
      {"initial property 32", set(&MaterialPiece::initialProperty, 32.0f), true},
      {"initial property 32.01", set(&MaterialPiece::initialProperty, 32.01f), false},
      {"initial property -infinite", set(&MaterialPiece::initialProperty, -inf), false},
      {"turns 32", [](auto& l) { onItsWay(l).turns = 32; }, true},
      {"turns 33", [](auto& l) { onItsWay(l).turns = 33; }, false},
      {"code 4095", [](auto& l) { onItsWay(l).code = 4095; }, true},
      {"code 4096", [](auto& l) { onItsWay(l).code = 4096; }, false},
      {"code -1", [](auto& l) { onItsWay(l).code = -1; }, false},
  };
  // The fixed cases are appended after the generated ones, and everything runs against the same
  // base.
  cases.insert(cases.end(), more.begin(), more.end());
  expectCases(busyLab(), cases);
}

TEST(LaboratoryValidation, Marks) {
  // Sets the piece's mark count, fills the kept marks with a valid placeholder value of 17, and
  // sets the encoder station's visits.
  const auto marked = [](int64_t made, std::size_t kept, int64_t encoderVisits) {
    return [=](MaterialLab& l) {
      MaterialPiece& w = onItsWay(l);
      w.markCount = made;
      w.marks.assign(kept, 17);
      l.stationVisits[5] = encoderVisits;
      // Raising tick to at least the visit count keeps the "station visits above tick" rule from
      // deciding these cases.
      l.tick = std::max(l.tick, encoderVisits);
    };
  };
  // The cases expect the kept marks to number exactly the smaller of the mark count and 64. So 70
  // made keeps 64, and 10 made keeps 10. The mark count may not exceed the encoder's visits or
  // drop below 0, and each mark lies in 1 through 4095.
  expectCases(busyLab(), {
                             {"70 made, 64 kept", marked(70, 64, 70), true},
                             {"70 made, 70 kept", marked(70, 70, 70), false},
                             {"70 made, 63 kept", marked(70, 63, 70), false},
                             {"10 made, 10 kept", marked(10, 10, 70), true},
                             {"10 made, 11 kept", marked(10, 11, 70), false},
                             {"more marks than encoder visits", marked(71, 64, 70), false},
                             {"-1 made", marked(-1, 0, 70), false},
                             {"a mark of 0",
                              [=](MaterialLab& l) {
                                // Starts from a valid three-mark state so that the one bad mark
                                // decides the case.
                                marked(3, 3, 70)(l);
                                onItsWay(l).marks[1] = 0;
                              },
                              false},
                             {"a mark of 4096",
                              [=](MaterialLab& l) {
                                marked(3, 3, 70)(l);
                                onItsWay(l).marks[2] = 4096;
                              },
                              false},
                             {"a mark of 4095",
                              [=](MaterialLab& l) {
                                marked(3, 3, 70)(l);
                                onItsWay(l).marks[2] = 4095;
                              },
                              true},
                         });
}

TEST(LaboratoryValidation, Histories) {
  expectCases(busyLab(),
              {
                  {"one visit missing", [](auto& l) { onItsWay(l).history.pop_back(); }, false},
                  {"one visit too many",
                   [](auto& l) {
                     MaterialPiece& w = onItsWay(l);
                     // Duplicating the last visit makes the history one entry longer than the
                     // route progress allows.
                     w.history.push_back(w.history.back());
                   },
                   false},
                  {"visit at the wrong station", [](auto& l) { onItsWay(l).history[1].station = 7; }, false},
                  {"visits out of order",
                   [](auto& l) {
                     MaterialPiece& w = onItsWay(l);
                     // The first visit now falls after the second, breaking the rule that ticks do
                     // not decrease.
                     w.history[0].tick = w.history[1].tick + 1;
                   },
                   false},
                  {"visit after tick", [](auto& l) { onItsWay(l).history.back().tick = l.tick + 1; }, false},
                  {"visit at tick", [](auto& l) { onItsWay(l).history.back().tick = l.tick; }, true},
                  {"visit output above 1", [](auto& l) { onItsWay(l).history[0].output = 1.5f; }, false},
                  {"visit fraction NaN", [](auto& l) { onItsWay(l).history[0].fraction = nan; }, false},
                  {"bypassed flag is free", [](auto& l) { onItsWay(l).history[0].bypassed ^= true; }, true},
                  {"reworked: first visit before the last pass",
                   [](auto& l) {
                     MaterialPiece& w = pieceWhere(l, [](const MaterialPiece& p) {
                       return !p.priorPasses.empty() && !p.history.empty();
                     });
                     // The first visit of the current pass may not fall before the finish of the
                     // last prior pass.
                     w.history[0].tick = w.priorPasses.back().finishedAt - 1;
                   },
                   false},
              });
}

TEST(LaboratoryValidation, PriorPasses) {
  // Applies the change to the last prior pass of the reworked piece.
  const auto pass = [](std::function<void(MaterialPass&)> change) {
    return [=](MaterialLab& l) { change(reworked(l).priorPasses.back()); };
  };
  expectCases(
      busyLab(),
      {
          {"product id 0", pass([](MaterialPass& p) { p.productID = 0; }), false},
          {"product id above assembled",
           [](auto& l) { reworked(l).priorPasses.back().productID = l.assembledCount + 1; }, false},
          {"finished after tick",
           [](auto& l) {
             MaterialPass& p = reworked(l).priorPasses.back();
             p.finishedAt = l.tick + 1;
           },
           false},
          {"finished before its history",
           pass([](MaterialPass& p) { p.finishedAt = p.history.back().tick - 1; }), false},
          {"itinerary no route", pass([](MaterialPass& p) { p.itinerary.front() = 1; }), false},
          {"history shorter than itinerary", pass([](MaterialPass& p) { p.history.pop_back(); }), false},
          {"visit at the wrong station", pass([](MaterialPass& p) { p.history[1].station = 0; }), false},
          {"visit output NaN", pass([](MaterialPass& p) { p.history[0].output = nan; }), false},
          {"turns 33", pass([](MaterialPass& p) { p.turns = 33; }), false},
          {"code 4096", pass([](MaterialPass& p) { p.code = 4096; }), false},
          {"formed above 1", pass([](MaterialPass& p) { p.formed = 2.0f; }), false},
          {"magnetization NaN", pass([](MaterialPass& p) { p.magnetization = nan; }), false},
          {"orientation below 0", pass([](MaterialPass& p) { p.orientation = -1.0f; }), false},
          {"more marks than the workpiece",
           [](auto& l) {
             MaterialPiece& w = reworked(l);
             // A prior pass may not carry more marks than the workpiece has made in total.
             w.priorPasses.back().markCount = w.markCount + 1;
           },
           false},
          {"marks -1", pass([](MaterialPass& p) { p.markCount = -1; }), false},
          {"two passes out of order",
           [](auto& l) {
             MaterialPiece& w = reworked(l);
             // The reworkCount is raised to 2 to match the two passes. The duplicate has the same
             // productID and finish as the pass it copies, and that is refused.
             w.reworkCount = 2;
             w.priorPasses.insert(w.priorPasses.begin(), w.priorPasses.back());
           },
           false},
          {"two passes in order",
           [](auto& l) {
             MaterialPiece& w = reworked(l);
             w.reworkCount = 2;
             MaterialPass& later = w.priorPasses.back();
             // For example, a later pass with productID 1 is raised to 2, so the earlier pass can
             // take 1 and the ids still rise.
             later.productID = std::max<int64_t>(later.productID, 2);
             MaterialPass earlier = later;
             earlier.productID = 1;
             // The earlier pass finishes at the later pass's first visit and holds every one of
             // its own visits at that tick. It then ends no later than the later pass begins and
             // no earlier than its own history.
             earlier.finishedAt = later.history.front().tick;
             for (MaterialOperation& op : earlier.history) op.tick = earlier.finishedAt;
             w.priorPasses.insert(w.priorPasses.begin(), earlier);
           },
           true},
      });
}

TEST(LaboratoryValidation, Products) {
  expectCases(
      busyLab(),
      {
          {"id 0", [](auto& l) { l.products.front().id = 0; }, false},
          {"id above assembled count", [](auto& l) { l.products.front().id = l.assembledCount + 1; }, false},
          {"two products with one id", [](auto& l) { l.products[1].id = l.products[0].id; }, false},
          {"installed with an archived id", [](auto& l) { l.installed->id = l.products.back().id; }, false},
          {"quality NaN", [](auto& l) { l.products.front().quality = nan; }, false},
          {"flux above 1", [](auto& l) { l.products.front().flux = 1.1f; }, false},
          {"finished after tick", [](auto& l) { l.products.front().finishedAt = l.tick + 1; }, false},
          {"code 4096", [](auto& l) { l.products.front().code = 4096; }, false},
          {"installed code -1", [](auto& l) { l.installed->code = -1; }, false},
          {"components out of order",
           [](auto& l) { std::swap(l.products.front().components[0], l.products.front().components[1]); },
           false},
          {"component not at the spindle", [](auto& l) { component(l, 2).phase = 0.5f; }, false},
          {"component not finished", [](auto& l) { component(l, 0).process = 0.99f; }, false},
          {"component without its last visit", [](auto& l) { component(l, 1).history.pop_back(); }, false},
          {"installed component not at the spindle", [](auto& l) { l.installed->components[0].to = 5; },
           false},
      });

  // With nothing assembled there can be no product.
  MaterialLab lab = MaterialLab::init();
  // Copies a real product into a fresh laboratory that has assembled nothing.
  lab.products.push_back(busyLab().products.front());
  // Setting id 1 keeps the id itself nonzero, so the refusal has to come from the empty assembled
  // count.
  lab.products.back().id = 1;
  EXPECT_FALSE(lab.validateCheckpoint());
}

} // namespace vantorel
