/*
 * Draws whole laboratory frames through build and checks them: the fixed station frames come first
 * in each bucket, every part is sound, and a frame drawn from warm caches equals one drawn after
 * resetCaches. Laboratories start from MaterialLab::init and are driven by step() and public edits
 * to reach busy states, including a long seeded random run.
 */
#include "scene/MaterialFloor.hpp"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

namespace floor = MaterialFloor;

// Each part must carry its bucket index in centerKind.w, zero in scales.w, finite values in all
// sixteen components and positive x, y and z scales. ASSERT failures here return only from this
// helper, so callers check HasFatalFailure to stop.
void expectSound(const SceneBatch& batch) {
  for (std::size_t k = 0; k < shapeCount; ++k) {
    for (const Part& p : batch.buckets[k]) {
      ASSERT_EQ(p.centerKind.w, static_cast<float>(k));
      ASSERT_EQ(p.scales.w, 0.0f) << "nothing on the floor belongs to the room's envelope";
      for (int c = 0; c < 4; ++c) {
        ASSERT_TRUE(std::isfinite(p.centerKind[c]) && std::isfinite(p.scales[c]) &&
                    std::isfinite(p.quaternion[c]) && std::isfinite(p.color[c]))
            << "shape " << k << " at " << p.centerKind.x << ", " << p.centerKind.y << ", " << p.centerKind.z;
      }
      ASSERT_GT(p.scales.x, 0.0f);
      ASSERT_GT(p.scales.y, 0.0f);
      ASSERT_GT(p.scales.z, 0.0f);
    }
  }
}

SceneBatch frame(const MaterialLab& lab, int64_t selected, std::optional<int64_t> specimen) {
  SceneBatch batch;
  floor::build(batch, lab, selected, specimen);
  return batch;
}

class MaterialFloorBuild : public ::testing::Test {
protected:
  void SetUp() override { floor::resetCaches(); }
  void TearDown() override { floor::resetCaches(); }

  // The frame with warm caches must be the frame a first run would draw for the same state.
  void expectCachesAgree(const MaterialLab& lab, int64_t selected, std::optional<int64_t> specimen) {
    const SceneBatch warm = frame(lab, selected, specimen);
    floor::resetCaches();
    const SceneBatch cold = frame(lab, selected, specimen);
    ASSERT_EQ(warm, cold);
    expectSound(warm);
  }
};

TEST_F(MaterialFloorBuild, FixedFramesComeFirstAtTheirStations) {
  const MaterialLab lab = MaterialLab::init();
  const SceneBatch batch = frame(lab, -1, std::nullopt);
  // The feeder's first box, its plinth, stands at station 0; the rack follows station 7 on the floor.
  const Part& plinth = batch.buckets[1].front();
  // The plinth's world centre is station 0 plus its centre in the feeder frame, so appendFrame
  // offsets each part by the station position.
  EXPECT_EQ(glm::vec3(plinth.centerKind),
            lab.positions[0] + glm::vec3(floor::feeder().buckets[1].front().centerKind));
  SceneBatch expected;
  floor::appendFrame(expected, lab.positions[0], floor::feeder());
  floor::appendFrame(expected, lab.positions[6], floor::coupler());
  floor::appendFrame(expected, lab.positions[7], floor::assembler());
  // The rack is placed at floor height under station 7, not at the station's own height.
  expected.append(floor::rack(), {lab.positions[7].x, 0, lab.positions[7].z}, 1.0f);
  EXPECT_EQ(expected.instanceCount(), 243 + 3 * 12);
  // A prefix comparison: each bucket of the frame must begin with exactly these parts in this
  // order, and later parts are left unchecked.
  for (std::size_t k = 0; k < shapeCount; ++k) {
    ASSERT_GE(batch.buckets[k].size(), expected.buckets[k].size());
    for (std::size_t i = 0; i < expected.buckets[k].size(); ++i)
      ASSERT_EQ(batch.buckets[k][i], expected.buckets[k][i]);
  }
  EXPECT_FALSE(batch.isLaboratory) << "the flags are the caller's";
  EXPECT_FALSE(batch.isRoomEnvelope);
}

TEST_F(MaterialFloorBuild, StartUpLaboratoryDrawsSoundlyAndAlikeFromWarmCaches) {
  // As the instrument starts: a warm-up, the first product installed, the next sent back for rework.
  MaterialLab lab = MaterialLab::init();
  // After 2160 steps at least two products exist. The first is installed and removed from the
  // list, the next (now at index 0) is reclaimed, and 330 more steps put pieces on the floor.
  for (int i = 0; i < 2160; ++i) lab.step();
  ASSERT_GT(lab.products.size(), 1u);
  lab.installed = lab.products.front();
  lab.products.erase(lab.products.begin());
  ASSERT_TRUE(lab.reclaimProduct(0));
  for (int i = 0; i < 330; ++i) lab.step();
  ASSERT_FALSE(lab.pieces.empty());
  const SceneBatch first = frame(lab, 7, std::nullopt);
  // Two frames in a row must match, as the second is drawn from the caches the first filled.
  const SceneBatch second = frame(lab, 7, std::nullopt);
  EXPECT_EQ(first, second);
  expectCachesAgree(lab, 7, lab.products.empty() ? std::nullopt : std::optional<int64_t>(0));
}

TEST_F(MaterialFloorBuild, LongRandomRunsStayFiniteAndNeverServeStaleGeometry) {
  // A fixed seed makes each run repeatable. selected ranges from −1 to 8 and specimens reach one
  // past the last product, so out-of-range choices are drawn too, and every eighth round compares
  // warm and cold caches.
  std::mt19937 random(20261215);
  const auto uniform = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(random);
  };
  const auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(random);
  };
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    floor::resetCaches();
    MaterialLab lab = MaterialLab::init();
    for (int round = 0; round < 80; ++round) {
      const int ticks = static_cast<int>(pick(1, 120));
      for (int i = 0; i < ticks; ++i) lab.step();
      switch (pick(0, 7)) {
      case 0: // moves within the hall; refused moves change nothing
        lab.move(pick(0, 7), {uniform(-16, 16), uniform(1, 9), uniform(-12, 12)});
        break;
      case 1: {
        std::vector<int64_t> via;
        for (int64_t n = pick(0, 5); n > 0; --n) via.push_back(pick(1, 6));
        lab.setRoute(pick(0, 2), via);
        break;
      }
      case 2:
        // With no products, pick(0, −1) would be an invalid range, hence the guard.
        if (!lab.products.empty()) lab.reclaimProduct(pick(0, static_cast<int64_t>(lab.products.size()) - 1));
        break;
      case 3:
        lab.links[static_cast<std::size_t>(pick(0, 7))][static_cast<std::size_t>(pick(0, 7))] =
            uniform(-1, 1);
        break;
      case 4:
        lab.links[static_cast<std::size_t>(pick(0, 7))][static_cast<std::size_t>(pick(0, 7))] = 0.0f;
        break;
      case 5:
        lab.generate();
        lab.feedSet();
        break;
      case 6:
        lab.bypass[static_cast<std::size_t>(pick(0, 6))] ^= true;
        break;
      default:
        lab.drive[static_cast<std::size_t>(pick(0, 7))] = uniform(0, 1);
        break;
      }
      const int64_t selected = pick(-1, 8);
      const std::optional<int64_t> specimen =
          pick(0, 3) == 0 ? std::nullopt
                          : std::optional<int64_t>(pick(-1, static_cast<int64_t>(lab.products.size())));
      if (round % 8 == 7) {
        expectCachesAgree(lab, selected, specimen);
      } else {
        expectSound(frame(lab, selected, specimen));
      }
      if (HasFatalFailure()) return;
    }
    expectCachesAgree(lab, 7, std::nullopt);
    ASSERT_TRUE(lab.validateCheckpoint()) << "the run stayed within what a file may hold";
  }
}

TEST_F(MaterialFloorBuild, WorkedPiecesWithManyMarksAndTurnsDrawSoundly) {
  MaterialLab lab = MaterialLab::init();
  for (int i = 0; i < 600; ++i) lab.step();
  MaterialPiece piece;
  piece.kind = 1;
  piece.turns = 32;
  piece.formed = 1.0f;
  piece.preload = 1.0f;
  piece.magnetization = 1.0f;
  piece.markCount = 500;
  piece.code = 4095;
  // The sixty-four marks m × 63 mod 4096 stay within twelve bits, while markCount 500 far exceeds
  // the marks kept.
  for (int64_t m = 1; m <= 64; ++m) piece.marks.push_back(m * 63 % 4096);
  for (int64_t kind = 0; kind < 3; ++kind) {
    for (float orientation : {0.0f, 0.37f, 1.0f}) {
      // orientation × 3 truncates to 0, 1 and 3, so each of the nine copies gets its own id and
      // cache entry.
      piece.id = 9000 + kind * 10 + static_cast<int64_t>(orientation * 3);
      piece.kind = kind;
      piece.orientation = orientation;
      piece.position = lab.positions[4];
      lab.pieces.push_back(piece);
    }
  }
  expectCachesAgree(lab, 4, std::nullopt);
}

} // namespace
} // namespace vantorel
