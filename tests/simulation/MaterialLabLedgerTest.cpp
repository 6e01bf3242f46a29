/*
 * Property tests for MaterialLab. A Driver applies weighted random operations, and booksBalance
 * checks the invariants after every one: material conservation, unique ids, itinerary consistency,
 * value ranges and station spacing. Each Mix weights the operations to stress one area, and a
 * refused operation must leave the lab unchanged. Two more tests pin determinism: copies driven by
 * equally seeded drivers stay equal, and a fixed run of init() yields fixed counters.
 */
#include "simulation/MaterialLab.hpp"

#include <algorithm>
#include <limits>
#include <random>
#include <unordered_set>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// The books and the invariants the tick relies on, checked after every tick and operation.
::testing::AssertionResult booksBalance(const MaterialLab& lab) {
  // accounted counts, per material kind, every piece held either loose or inside a product.
  std::array<int64_t, 3> accounted{};
  std::unordered_set<int64_t> ids;
  auto account = [&](const MaterialPiece& w) {
    if (w.kind < 0 || w.kind > 2) return false;
    accounted[w.kind] += 1;
    // Every held id is unique and lies in [1, nextID), so ids start at 1 and a duplicate makes the
    // check fail.
    return ids.insert(w.id).second && w.id >= 1 && w.id < lab.nextID;
  };
  auto productOk = [&](const MaterialProduct& p) {
    for (int64_t k = 0; k < 3; ++k) {
      // Components must sit in kind order: slot k holds a piece of kind k.
      if (p.components[k].kind != k || !account(p.components[k])) return false;
    }
    return true;
  };

  // 144 is the most workpieces the cell holds at once.
  if (lab.pieces.size() > 144) return ::testing::AssertionFailure() << lab.pieces.size() << " workpieces";
  for (const MaterialPiece& w : lab.pieces) {
    if (!account(w)) return ::testing::AssertionFailure() << "workpiece " << w.id << " kind or id";
    // A piece's routeIndex points into a valid itinerary, its target station is
    // itinerary[routeIndex], and its history holds one entry per leg already done.
    if (!MaterialLab::validRoute(w.itinerary) || w.routeIndex < 0 ||
        w.routeIndex >= static_cast<int64_t>(w.itinerary.size()) || w.to != w.itinerary[w.routeIndex] ||
        static_cast<int64_t>(w.history.size()) != w.routeIndex)
      return ::testing::AssertionFailure() << "workpiece " << w.id << " lost its place in its itinerary";
    // A piece's origin is the previous itinerary station. At routeIndex 0 it is station 7 for a
    // reworked piece that came back on the return track, and the intake 0 otherwise.
    const int64_t expectedFrom =
        w.routeIndex > 0 ? w.itinerary[w.routeIndex - 1] : (w.reworkCount > 0 ? 7 : 0);
    if (w.from != expectedFrom)
      return ::testing::AssertionFailure() << "workpiece " << w.id << " from " << w.from;
    if (w.priorPasses.size() > 8 || w.marks.size() > 64 || w.delayTicks < 0 || w.delayTicks > 30 ||
        !(w.phase >= 0.0f && w.phase <= 1.0f) || w.turns < 0 || w.turns > 32 || w.code < 0 || w.code > 4095)
      return ::testing::AssertionFailure() << "workpiece " << w.id << " out of range";
  }
  for (const MaterialProduct& p : lab.products) {
    if (!productOk(p)) return ::testing::AssertionFailure() << "product " << p.id << " components";
  }
  if (lab.installed && !productOk(*lab.installed))
    return ::testing::AssertionFailure() << "installed product";

  int64_t scrapped = 0;
  for (int64_t k = 0; k < 3; ++k) {
    if (lab.stock[k] < 0 || lab.received[k] > 4096) return ::testing::AssertionFailure() << "stock of " << k;
    // Conservation per kind: with received 24, stock 10, 12 held and 2 scrapped, 10 + 12 + 2 = 24.
    if (lab.stock[k] + accounted[k] + lab.scrap[k] != lab.received[k])
      return ::testing::AssertionFailure()
             << "material " << k << ": stock " << lab.stock[k] << " + held " << accounted[k] << " + scrap "
             << lab.scrap[k] << " != received " << lab.received[k];
    scrapped += lab.scrap[k];
  }
  // Ids are issued from 1, so nextID - 1 ids exist. Each must be either held or scrapped, so a
  // lost piece or a reused id breaks the sum.
  if (static_cast<int64_t>(ids.size()) + scrapped != lab.nextID - 1)
    return ::testing::AssertionFailure() << "issued ids do not match the workpieces";
  const int64_t held = static_cast<int64_t>(lab.products.size()) + (lab.installed ? 1 : 0);
  // Every product joined is either held (stored or installed) or was taken apart, and each join
  // counts as one visit to station 7.
  if (lab.assembledCount != held + lab.disassembledCount || lab.stationVisits[7] != lab.assembledCount)
    return ::testing::AssertionFailure() << "product counts";
  for (int i = 0; i < 8; ++i) {
    if (!(lab.channels[i] >= 0.0f && lab.channels[i] <= 1.0f) ||
        !(lab.motion[i] >= 0.0f && lab.motion[i] <= 1.0f) || !(lab.load[i] >= 0.0f && lab.load[i] <= 1.0f) ||
        !(lab.shafts[i] >= 0.0f && lab.shafts[i] < 2048.0f))
      return ::testing::AssertionFailure() << "signals of station " << i;
    // Compares squared horizontal distance with 2.7², which avoids a square root. Heights are
    // ignored.
    for (int j = i + 1; j < 8; ++j) {
      const float dx = lab.positions[i].x - lab.positions[j].x;
      const float dz = lab.positions[i].z - lab.positions[j].z;
      if (dx * dx + dz * dz < 2.7f * 2.7f)
        return ::testing::AssertionFailure() << "stations " << i << ", " << j;
    }
  }
  return ::testing::AssertionSuccess();
}

enum Operation {
  Step,
  Feed,
  FeedSet,
  Generate,
  Route,
  Move,
  Bypass,
  Coupling,
  Setting,
  Reclaim,
  Install,
  Optical,
  AutoFeed,
  Reset,
  // operationCount sizes the weight arrays and the applied tally.
  operationCount
};

struct Mix {
  const char* name;
  std::array<int, operationCount> weights;
};

// Lets GoogleTest print a parameter by the mix's name.
void PrintTo(const Mix& mix, std::ostream* out) {
  *out << mix.name;
}

// Applies one random operation; a refused one must leave the laboratory as it was.
class Driver {
public:
  explicit Driver(const Mix& mix, uint64_t seed)
      : random(seed), pick(mix.weights.begin(), mix.weights.end()) {}

  Operation apply(MaterialLab& lab) {
    const auto op = static_cast<Operation>(pick(random));
    // A step is never refused, so it skips the copy taken for the unchanged check.
    if (op == Step) {
      lab.step();
      return op;
    }
    // Snapshot for checking that a refused operation changed nothing.
    const MaterialLab before = lab;
    bool done = true;
    switch (op) {
    case Feed:
      // The range includes the invalid kinds -1 and 3.
      done = lab.feed(integer(-1, 3));
      break;
    case FeedSet:
      lab.feedSet();
      break;
    case Generate:
      done = lab.generate();
      break;
    case Route: {
      std::vector<int64_t> via(static_cast<size_t>(integer(0, 9)));
      // Up to 9 via stations, 90% of them valid (1–6) and the rest drawn from -1..8. Nine vias
      // frame to 11 entries, which is over the limit.
      for (int64_t& s : via) s = chance(0.9) ? integer(1, 6) : integer(-1, 8);
      done = lab.setRoute(integer(-1, 3), via);
      break;
    }
    case Move: {
      glm::vec3 to(real(-20.0f, 20.0f), real(-1.0f, 11.0f), real(-15.0f, 15.0f));
      // A 5% chance of a NaN height exercises the refusal of non-finite targets.
      if (chance(0.05)) to.y = std::numeric_limits<float>::quiet_NaN();
      done = lab.move(integer(-1, 8), to);
      break;
    }
    case Bypass: {
      const int64_t s = integer(0, 7);
      lab.bypass[s] = !lab.bypass[s];
      break;
    }
    case Coupling:
      lab.links[integer(0, 7)][integer(0, 7)] = real(-1.0f, 1.0f);
      break;
    case Setting:
      if (chance(0.5)) {
        lab.drive[integer(0, 7)] = real(0.0f, 1.0f);
      } else {
        lab.trim[integer(0, 7)] = real(0.0f, 1.0f);
      }
      break;
    case Reclaim:
      // The index runs from -1 to size, so both ends are out of range.
      done = lab.reclaimProduct(integer(-1, static_cast<int64_t>(lab.products.size())));
      break;
    case Install: // as the Instrument swaps the coupler's product with the archive
      if (lab.installed) {
        lab.products.push_back(*lab.installed);
        lab.installed.reset();
      } else if (!lab.products.empty()) {
        const int64_t index = integer(0, static_cast<int64_t>(lab.products.size()) - 1);
        lab.installed = lab.products[index];
        lab.products.erase(lab.products.begin() + index);
      }
      break;
    case Optical:
      lab.opticalInput = real(0.0f, 1.0f);
      break;
    case AutoFeed:
      lab.autoFeed = !lab.autoFeed;
      break;
    case Reset:
      lab.reset();
      break;
    default:
      break;
    }
    // Only operations that report a result can be refused. The others keep done true and are not
    // compared.
    if (!done) {
      EXPECT_EQ(lab, before) << "refused operation " << op << " changed the laboratory";
    }
    return op;
  }

private:
  // A fresh distribution is built on each call, and each one still advances the shared generator,
  // so the draw sequence depends only on the seed and the order of calls.
  int64_t integer(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); }
  float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random); }

  std::mt19937_64 random;
  std::discrete_distribution<int> pick;
};

// Relative weights.                Step Feed Set  Gen  Rte  Move Byp  Cpl  Set  Recl Inst Opt  Auto Rst
const Mix mixes[] = {
    {"Feeding", {{950, 20, 10, 15, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0}}},
    {"Replenishing", {{930, 5, 15, 10, 0, 0, 0, 0, 0, 40, 0, 0, 0, 0}}},
    {"RouteEdits", {{900, 10, 10, 8, 70, 0, 0, 0, 0, 0, 0, 0, 2, 0}}},
    {"StationMoves", {{880, 10, 5, 5, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0}}},
    {"Bypasses", {{950, 5, 5, 8, 0, 0, 30, 0, 0, 2, 0, 0, 0, 0}}},
    {"Couplings", {{880, 10, 5, 5, 0, 0, 0, 50, 40, 0, 0, 10, 0, 0}}},
    {"Rework", {{890, 3, 10, 8, 5, 0, 4, 0, 0, 50, 30, 0, 0, 0}}},
    {"Everything", {{3850, 10, 8, 8, 15, 15, 10, 15, 15, 20, 10, 5, 3, 1}}},
};

class MaterialLabBooks : public ::testing::TestWithParam<Mix> {};

TEST_P(MaterialLabBooks, BalanceAfterEveryTickAndOperation) {
  MaterialLab lab = MaterialLab::init();
  // The seed is derived from the mix's Move weight, so mixes with equal Move weights start from
  // the same seed.
  Driver driver(GetParam(), 0x5eed0000u + static_cast<uint64_t>(GetParam().weights[Move]));
  std::array<int, operationCount> applied{};
  int64_t joined = 0;
  for (int n = 0; n < 20000; ++n) {
    const int64_t assembled = lab.assembledCount;
    applied[driver.apply(lab)] += 1;
    ASSERT_TRUE(booksBalance(lab)) << "after operation " << n << " at tick " << lab.tick;
    // Reset can lower assembledCount, so negative differences are clamped to zero and only joins
    // are counted.
    joined += std::max<int64_t>(lab.assembledCount - assembled, 0);
  }
  // The run reached the work it is meant to exercise.
  EXPECT_GT(applied[Step], 15000);
  EXPECT_GT(joined, 0);
}

INSTANTIATE_TEST_SUITE_P(Mixes, MaterialLabBooks, ::testing::ValuesIn(mixes),
                         [](const ::testing::TestParamInfo<Mix>& info) {
                           return std::string(info.param.name);
                         });

TEST(MaterialLabBooks, InitRunsLongWithoutLosingAnything) {
  MaterialLab lab = MaterialLab::init();
  for (int t = 0; t < 7000; ++t) {
    lab.step();
    ASSERT_TRUE(booksBalance(lab)) << "tick " << lab.tick;
  }
  // Every unit of the initial stock was fed and all of it was joined into products.
  EXPECT_EQ(lab.stock, (std::array<int64_t, 3>{0, 0, 0}));
  // nextID 73 means 72 ids were issued, which is 24 products of three components each, matching
  // the 24 stored products.
  EXPECT_EQ(lab.nextID, 73);
  EXPECT_TRUE(lab.pieces.empty());
  EXPECT_EQ(lab.products.size(), 24u);
  EXPECT_EQ(lab.scrap, (std::array<int64_t, 3>{0, 0, 0}));
}

TEST(MaterialLabDeterminism, CopiesSteppedAlikeStayEqual) {
  // Runs the Rework and Everything mixes.
  for (const Mix& mix : {mixes[6], mixes[7]}) {
    MaterialLab first = MaterialLab::init();
    Driver warmUp(mix, 7);
    for (int n = 0; n < 3000; ++n) warmUp.apply(first);
    // The copy and two drivers with the same seed must stay equal through 5000 operations, so
    // copying a lab must not leave it sharing state with the original.
    MaterialLab second = first;
    Driver a(mix, 11);
    Driver b(mix, 11);
    for (int n = 0; n < 5000; ++n) {
      a.apply(first);
      b.apply(second);
    }
    EXPECT_EQ(first, second) << mix.name;
  }
}

TEST(MaterialLabDeterminism, AFixedRunHasFixedCounters) {
  MaterialLab lab = MaterialLab::init();
  for (int t = 0; t < 4000; ++t) lab.step();
  // These pinned values catch any change to the tick's behaviour.
  EXPECT_EQ(lab.assembledCount, 13);
  EXPECT_EQ(lab.stationVisits, (std::array<int64_t, 8>{67, 21, 21, 20, 19, 30, 18, 13}));
  EXPECT_EQ(lab.pieces.size(), 28u);
  ASSERT_FALSE(lab.products.empty());
  EXPECT_EQ(lab.products.back().code, 2325);
  EXPECT_EQ(lab.products.back().finishedAt, 3855);
}

} // namespace
} // namespace vantorel
