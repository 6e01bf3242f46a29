/*
 * Checks the details build adds around the pieces at each station, one feature per test. Each test
 * starts from stillLab, switches on only the input it looks at, draws a frame or calls a single
 * drawing function, and picks parts out by shape with exact colour or scale. shownProducts turns
 * an alloy blank's proportions back into a product number and placement, so the archive and
 * installation tests can check where each product is shown.
 */
#include "scene/MaterialFloor.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

namespace floor = MaterialFloor;

// The same exact-rgb match as withColor in the bodies test; the glow in color.w is ignored.
std::vector<Part> matching(const SceneBatch& batch, Shape shape, glm::vec3 color) {
  std::vector<Part> found;
  for (const Part& p : batch.buckets[static_cast<std::size_t>(shape)]) {
    if (glm::vec3(p.color) == color) found.push_back(p);
  }
  return found;
}

// A laboratory with nothing moving, so that each test switches on only what it looks at.
MaterialLab stillLab() {
  MaterialLab lab = MaterialLab::init();
  for (auto& row : lab.links) row.fill(0.0f);
  lab.stock = {0, 0, 0};
  return lab;
}

SceneBatch frame(const MaterialLab& lab, int64_t selected = -1,
                 std::optional<int64_t> specimen = std::nullopt) {
  SceneBatch batch;
  floor::build(batch, lab, selected, specimen);
  return batch;
}

class MaterialFloorDetails : public ::testing::Test {
protected:
  void SetUp() override { floor::resetCaches(); }
  void TearDown() override { floor::resetCaches(); }
};

TEST_F(MaterialFloorDetails, StockPilesShowUpToEightBlocksUnderALid) {
  MaterialLab lab = stillLab();
  lab.stock = {24, 0, 3};
  SceneBatch batch;
  floor::build(batch, lab, -1, std::nullopt);
  const glm::vec3 p0 = lab.positions[0];
  // Lids are measured from 0.22 below station 0. A lid sits 0.004 above a pile of blocks 0.237
  // high each, and a pile is capped at eight: 24 blanks show 8 blocks with the lid at 8 × 0.237 +
  // 0.004 = 1.9, the empty pile still gets a lid at 0.004, and three cores give 0.715.
  const float base = p0.y - 0.22f;
  std::vector<float> lids;
  for (const Part& p : batch.buckets[1]) {
    if (glm::vec3(p.scales) == glm::vec3(0.52f, 0.052f, 0.4f)) lids.push_back(p.centerKind.y - base);
  }
  ASSERT_EQ(lids.size(), 3u);
  EXPECT_NEAR(lids[0], 1.9f, 1e-5f);
  EXPECT_NEAR(lids[1], 0.004f, 1e-5f);
  EXPECT_NEAR(lids[2], 3 * 0.237f + 0.004f, 1e-5f);
  int blanks = 0;
  for (const Part& p : batch.buckets[1])
    blanks += glm::vec3(p.scales) == glm::vec3(0.52f, 0.142f, 0.399f) ? 1 : 0;
  EXPECT_EQ(blanks, 8);
  int coils = 0;
  for (const Part& p : batch.buckets[2]) coils += p.scales.x == 0.104f ? 1 : 0;
  EXPECT_EQ(coils, 0);
  EXPECT_EQ(batch.buckets[4].size(), 3u) << "three ceramic cores";
}

TEST_F(MaterialFloorDetails, IntakeRingsGlowWithTheChannel) {
  struct Case {
    const char* what;
    bool bypass;
    float load, channel;
    std::size_t rings;
    float glow;
  } cases[] = {
      {"running", false, 0.5f, 0.5f, 3, 0.675f},   {"full channel", false, 0.5f, 1.0f, 3, 1.1f},
      {"over full", false, 0.5f, 1.4f, 3, 1.1f},   {"bypassed", true, 0.5f, 0.5f, 0, 0},
      {"weak channel", false, 0.5f, 0.075f, 0, 0}, {"idle", false, 0.014f, 0.5f, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MaterialLab lab = stillLab();
    lab.bypass[0] = c.bypass;
    lab.load[0] = c.load;
    lab.channels[0] = c.channel;
    const auto rings = matching(frame(lab), Shape::torus, floor::mint);
    ASSERT_EQ(rings.size(), c.rings);
    for (const Part& r : rings) {
      EXPECT_NEAR(r.color.w, c.glow, 1e-6f);
      EXPECT_NEAR(r.centerKind.y, lab.positions[0].y, 1e-6f);
      // Each ring's local y maps to +x, so the rings face along x at the station's height.
      const glm::vec3 axis = unpackQuaternion(r.quaternion) * floor::y;
      EXPECT_NEAR(axis.x, 1.0f, 1e-6f);
    }
  }
}

TEST_F(MaterialFloorDetails, CouplerGaugeAndGapFollowItsChannel) {
  struct Case {
    float channel, load;
    bool bar;
    float width, glow, gap;
    std::size_t fieldRods;
    float fieldGlow;
  } cases[] = {
      {0.5f, 0.5f, true, 0.3f, 0.8f, 0.3575f, 25, 0.645f},
      {-0.5f, 0.5f, false, 0, 0, 0.4f, 0, 0},
      {1.2f, 0.5f, true, 0.6f, 1.3f, 0.315f, 25, 1.07f},
      {1.2f, 0.0f, true, 0.6f, 1.3f, 0.315f, 0, 0}, // an empty coupler shows no field
      {0.005f, 0.5f, false, 0, 0, 0.4f - 0.085f * 0.005f, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    MaterialLab lab = stillLab();
    lab.channels[6] = c.channel;
    lab.load[6] = c.load;
    SceneBatch batch;
    floor::driveCoupler(batch, lab);
    const glm::vec3 p6 = lab.positions[6];
    const auto bars = matching(batch, Shape::box, floor::mint);
    ASSERT_EQ(bars.size(), c.bar ? 1u : 0u);
    if (c.bar) {
      EXPECT_NEAR(bars[0].scales.x, c.width, 1e-6f);
      EXPECT_NEAR(bars[0].centerKind.x, p6.x - 0.67f + c.width / 2.0f, 1e-6f);
      EXPECT_NEAR(bars[0].color.w, c.glow, 1e-6f);
    }
    const auto discs = matching(batch, Shape::cylinder, floor::steel);
    ASSERT_EQ(discs.size(), 2u);
    EXPECT_NEAR(discs[0].centerKind.y - p6.y, -c.gap, 1e-5f);
    EXPECT_NEAR(discs[1].centerKind.y - p6.y, c.gap, 1e-5f);
    const auto field = matching(batch, Shape::cylinder, floor::niceFlux);
    // Whenever the field shows it has 25 rods; their glow rises from 0.645 at channel 0.5 to 1.07
    // at 1.2.
    ASSERT_EQ(field.size(), c.fieldRods);
    for (const Part& rod : field) EXPECT_NEAR(rod.color.w, c.fieldGlow, 1e-6f);
  }
}

TEST_F(MaterialFloorDetails, AssemblyHeadDropsAndTurnsWithTheStation) {
  MaterialLab lab = stillLab();
  // Motion 0.5 brings the chuck, found by its 0.222 x scale, to 0.745 above station 7, and load
  // 1.0 closes the three pads.
  lab.motion[7] = 0.5f;
  lab.shafts[7] = 0.25f;
  lab.load[7] = 1.0f;
  const SceneBatch batch = frame(lab);
  const glm::vec3 p7 = lab.positions[7];
  bool chuck = false;
  for (const Part& p : batch.buckets[2]) {
    if (p.scales.x != 0.222f) continue;
    chuck = true;
    EXPECT_NEAR(p.centerKind.y - p7.y, 0.745f, 1e-5f);
  }
  EXPECT_TRUE(chuck);
  // Finger 0 hangs on the +z side at a quarter turn; the pads close to 0.34 on a full station.
  std::vector<Part> pads;
  for (const Part& p : batch.buckets[1]) {
    if (glm::vec3(p.scales) == glm::vec3(0.18f, 0.15f, 0.122f)) pads.push_back(p);
  }
  ASSERT_EQ(pads.size(), 3u);
  EXPECT_NEAR(pads[0].centerKind.x, p7.x, 1e-5f);
  EXPECT_NEAR(pads[0].centerKind.z, p7.z + 0.34f, 1e-5f);
  // Local x of pad 0 maps to +z, outward from the axis at its +z position.
  const glm::vec3 length = unpackQuaternion(pads[0].quaternion) * floor::x;
  EXPECT_NEAR(length.z, 1.0f, 1e-5f) << "the pad's length is radial";
}

TEST_F(MaterialFloorDetails, OnlyTravellingPiecesRideOnCarriers) {
  MaterialLab lab = stillLab();
  MaterialPiece standing;
  standing.id = 1;
  standing.kind = 2;
  standing.position = lab.positions[3];
  MaterialPiece moving = standing;
  moving.id = 2;
  moving.from = 3;
  moving.to = 6;
  moving.phase = 0.5f;
  moving.position = lab.point(3, 6, 0.5f);
  // The moving piece differs only in from, to, phase and a position taken from lab.point along the
  // route from 3 to 6. Its carrier must sit 0.27 below it with one ceramic-coloured stripe; the
  // core body is drawn at the piece's position in both cases.
  struct Case {
    MaterialPiece piece;
    std::size_t carriers;
  } cases[] = {{standing, 0}, {moving, 1}};
  for (const auto& c : cases) {
    lab.pieces = {c.piece};
    const SceneBatch batch = frame(lab);
    std::size_t carriers = 0, stripes = 0;
    for (const Part& p : batch.buckets[1]) {
      if (glm::vec3(p.scales) == glm::vec3(0.64f, 0.084f, 0.57f)) {
        ++carriers;
        EXPECT_NEAR(glm::distance(glm::vec3(p.centerKind), c.piece.position - 0.27f * floor::y), 0.0f, 1e-6f);
      }
      if (glm::vec3(p.scales) == glm::vec3(0.41f, 0.043f, 0.065f)) {
        ++stripes;
        EXPECT_EQ(glm::vec3(p.color), floor::ceramic);
      }
    }
    EXPECT_EQ(carriers, c.carriers);
    EXPECT_EQ(stripes, c.carriers);
    ASSERT_EQ(batch.buckets[4].size(), 1u) << "the core's body";
    EXPECT_EQ(glm::vec3(batch.buckets[4][0].centerKind), c.piece.position);
  }
}

// Products told apart by the length of their alloy blank.
MaterialProduct numbered(int64_t i) {
  // Ids 1000 + 3i + k never collide between products, and the blank's forming i / 32 carries i for
  // shownProducts to read back; i from 0 to 31 gives forming 0 to 31/32.
  MaterialProduct product;
  for (std::size_t k = 0; k < 3; ++k) {
    product.components[k].id = 1000 + 3 * i + static_cast<int64_t>(k);
    product.components[k].kind = static_cast<int64_t>(k);
  }
  product.components[0].formed = static_cast<float>(i) / 32.0f;
  return product;
}

// Which product each alloy blank belongs to, and where it is shown (its product's centre) and how large.
struct Shown {
  int64_t index;
  glm::vec3 at;
  float scale;
};

std::vector<Shown> shownProducts(const SceneBatch& batch) {
  std::vector<Shown> shown;
  for (const Part& p : batch.buckets[1]) {
    // Other alloy boxes are skipped: a product's blank is at least 0.3 deep and longer than it is
    // deep.
    if (glm::vec3(p.color) != floor::alloy || p.scales.z < 0.3f || p.scales.x < p.scales.z) continue;
    // Blank length 1.17 k (0.63 + 0.24 f), depth 1.17 k (0.4 + 0.08 f): solve for k and f.
    const float ratio = p.scales.x / p.scales.z; // (0.63 + 0.24 f) / (0.4 + 0.08 f)
    // Solves 0.4r + 0.08rf = 0.63 + 0.24f for f. r runs from 1.575 at f = 0 to 1.8125 at f = 1, so
    // the divisor stays negative and never zero, and f = 0 comes back as 0.
    const float f = (0.63f - 0.4f * ratio) / (0.08f * ratio - 0.24f);
    const float k = p.scales.z / (1.17f * (0.4f + 0.08f * f));
    // A product's blank sits 0.235 k below the product's centre, as the product test shows at k =
    // 1, so lifting by that much gives where the product is shown.
    shown.push_back({std::lround(f * 32.0f), glm::vec3(p.centerKind) + 0.235f * k * floor::y, k});
  }
  return shown;
}

// A page holds twelve slots (index % 12) in three rows of four: rows at 1.03 + 1.12 × (slot / 4),
// columns 0.95 apart centred on station 7's z, all 2.86 along x. Fourteen products put 12 and 13
// on page 1. An inspected product leaves its slot empty and sits at the inspection offset at scale
// 1.03; a specimen out of range shows the newest page with no table. Markers appear only with more
// than one page, and the shown page's marker is lit.
TEST_F(MaterialFloorDetails, ArchiveShowsThePageOfTheSpecimenOrTheNewest) {
  struct Case {
    const char* what;
    int64_t products;
    std::optional<int64_t> specimen;
    std::vector<int64_t> shelved; // product per slot 0…, −1 for an empty slot
    std::optional<int64_t> onTable;
    std::size_t markers;
    int64_t litMarker;
  } cases[] = {
      {"fourteen, none inspected: the newest page", 14, std::nullopt, {12, 13}, std::nullopt, 2, 1},
      {"six, the third inspected", 6, 2, {0, 1, -1, 3, 4, 5}, 2, 0, -1},
      {"a specimen past the end counts as none", 6, 6, {0, 1, 2, 3, 4, 5}, std::nullopt, 0, -1},
      {"a negative specimen counts as none", 6, -1, {0, 1, 2, 3, 4, 5}, std::nullopt, 0, -1},
      {"fourteen, the first inspected: page 0", 14, 0, {-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0, 2, 0},
      {"none at all", 0, std::nullopt, {}, std::nullopt, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MaterialLab lab = stillLab();
    for (int64_t i = 0; i < c.products; ++i) lab.products.push_back(numbered(i));
    SceneBatch batch;
    floor::archive(batch, lab, c.specimen);
    const glm::vec3 p7 = lab.positions[7];
    std::size_t expectedShown = c.onTable ? 1 : 0;
    for (int64_t id : c.shelved) expectedShown += id >= 0 ? 1 : 0;
    const auto shown = shownProducts(batch);
    ASSERT_EQ(shown.size(), expectedShown);
    for (const Shown& s : shown) {
      if (c.onTable && s.index == *c.onTable) {
        EXPECT_NEAR(glm::distance(s.at, p7 + floor::inspectionOffset), 0.0f, 1e-4f);
        EXPECT_NEAR(s.scale, 1.03f, 1e-4f);
        continue;
      }
      EXPECT_NEAR(s.scale, 1.0f, 1e-4f);
      const auto slot = static_cast<int64_t>(s.index % 12);
      ASSERT_LT(static_cast<std::size_t>(slot), c.shelved.size());
      EXPECT_EQ(c.shelved[static_cast<std::size_t>(slot)], s.index);
      const glm::vec3 expected{p7.x + 2.86f, 1.03f + 1.12f * static_cast<float>(slot / 4),
                               p7.z + (static_cast<float>(slot % 4) - 1.5f) * 0.95f};
      EXPECT_NEAR(glm::distance(s.at, expected), 0.0f, 1e-4f);
    }
    std::vector<Part> markers;
    for (const Part& p : batch.buckets[1]) {
      if (glm::vec3(p.scales) == glm::vec3(0.04f, 0.19f, 0.21f)) markers.push_back(p);
    }
    ASSERT_EQ(markers.size(), c.markers);
    for (std::size_t i = 0; i < markers.size(); ++i) {
      const bool lit = static_cast<int64_t>(i) == c.litMarker;
      EXPECT_EQ(glm::vec3(markers[i].color), lit ? floor::mint : floor::steel);
      EXPECT_EQ(markers[i].color.w, lit ? 0.16f : 0.0f);
    }
  }
}

TEST_F(MaterialFloorDetails, InstalledProductSitsWiredIntoTheCoupler) {
  MaterialLab lab = stillLab();
  lab.installed = numbered(5);
  const SceneBatch batch = frame(lab);
  const glm::vec3 p6 = lab.positions[6];
  // The installed product sits at this offset from station 6 at scale 0.72, with two copper leads
  // of x scale 0.036 wiring it in.
  const glm::vec3 anchor{p6.x + 0.48f, p6.y - 0.34f, p6.z + 0.78f};
  const auto shown = shownProducts(batch);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].index, 5);
  EXPECT_NEAR(glm::distance(shown[0].at, anchor), 0.0f, 1e-4f);
  EXPECT_NEAR(shown[0].scale, 0.72f, 1e-4f);
  int leads = 0;
  for (const Part& p : batch.buckets[2])
    leads += p.scales.x == 0.036f && glm::vec3(p.color) == floor::copper ? 1 : 0;
  EXPECT_EQ(leads, 2);
}

TEST_F(MaterialFloorDetails, SelectionBracketsMarkTheStationsCorners) {
  // −1 and any index past station 7 draw no brackets.
  for (int64_t selected : {-1, 8, 100}) {
    SCOPED_TRACE(selected);
    EXPECT_TRUE(matching(frame(stillLab(), selected), Shape::cylinder, floor::mint).empty());
  }
  MaterialLab lab = stillLab();
  const auto rods = matching(frame(lab, 3), Shape::cylinder, floor::mint);
  ASSERT_EQ(rods.size(), 8u);
  const glm::vec3 c = lab.positions[3];
  // Two arms per corner give the eight rods; the smaller offset puts each arm's centre 0.125 in
  // from its corner along the edge.
  for (const Part& rod : rods) {
    EXPECT_NEAR(rod.centerKind.y, 0.025f, 1e-6f);
    EXPECT_NEAR(rod.scales.y, 0.25f, 1e-5f);
    EXPECT_NEAR(rod.color.w, 0.24f, 1e-7f);
    // Each arm lies along an edge of the 2.08 square, running in from a corner.
    const float dx = std::abs(rod.centerKind.x - c.x);
    const float dz = std::abs(rod.centerKind.z - c.z);
    EXPECT_NEAR(std::max(dx, dz), 1.04f, 1e-5f);
    EXPECT_NEAR(std::min(dx, dz), 1.04f - 0.125f, 1e-5f);
  }
}

} // namespace
} // namespace vantorel
