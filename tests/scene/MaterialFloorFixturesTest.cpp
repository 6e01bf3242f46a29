/*
 * Checks the fixed machine frames and small fixture pieces that MaterialFloor builds. Each frame
 * accessor returns a cached SceneBatch with a known part count, and every part must pass the
 * structural rules in expectSound. The other tests build single pieces, a bolt or a support frame,
 * into fresh batches, or scan a shared frame. They pick parts out of the shape buckets by their
 * exact scales, then check where those parts sit, how they are oriented and what colour they have.
 */
#include "scene/MaterialFloor.hpp"
#include "tests/scene/OpticalSupport.hpp"

#include <cmath>
#include <map>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

namespace floor = MaterialFloor;
using testing::rotated;

// A fixture batch is neither a laboratory nor a room envelope. Every part stores its bucket index
// as a float in centerKind.w, has a zero scales.w, only finite components, a unit quaternion and
// three positive extents. A failing ASSERT here leaves only this helper, not the calling test.
void expectSound(const SceneBatch& batch) {
  EXPECT_FALSE(batch.isLaboratory);
  EXPECT_FALSE(batch.isRoomEnvelope);
  for (std::size_t k = 0; k < shapeCount; ++k) {
    for (const Part& p : batch.buckets[k]) {
      ASSERT_EQ(p.centerKind.w, static_cast<float>(k));
      ASSERT_EQ(p.scales.w, 0.0f);
      for (int c = 0; c < 4; ++c) {
        ASSERT_TRUE(std::isfinite(p.centerKind[c]) && std::isfinite(p.scales[c]) &&
                    std::isfinite(p.quaternion[c]) && std::isfinite(p.color[c]));
      }
      ASSERT_NEAR(glm::length(p.quaternion), 1.0f, 1e-5f);
      ASSERT_GT(p.scales.x, 0.0f);
      ASSERT_GT(p.scales.y, 0.0f);
      ASSERT_GT(p.scales.z, 0.0f);
    }
  }
}

// The frame field points to an accessor that returns a reference. Comparing two calls by address
// shows the batch is built once and then reused.
TEST(MaterialFloorFixtures, FramesHoldTheirPartsAndAreBuiltOnce) {
  struct Case {
    const char* name;
    const SceneBatch& (*frame)();
    int64_t parts;
  } cases[] = {{"feeder", floor::feeder, 61},
               {"coupler", floor::coupler, 74},
               {"assembler", floor::assembler, 37},
               {"rack", floor::rack, 71}};
  int64_t total = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.frame().instanceCount(), c.parts);
    EXPECT_EQ(&c.frame(), &c.frame());
    expectSound(c.frame());
    total += c.frame().instanceCount();
  }
  // The four expected counts, 61 + 74 + 37 + 71, add up to 243, so this line also guards the case
  // table.
  EXPECT_EQ(total, 243);
}

TEST(MaterialFloorFixtures, BoltIsAShortCylinderAlongItsAxis) {
  SceneBatch none;
  // A zero axis yields no part at all.
  floor::bolt(none, {1, 2, 3}, {0, 0, 0});
  EXPECT_EQ(none.instanceCount(), 0);

  SceneBatch batch;
  // The axis (0, 0, 5) is not unit length. The bolt's local y still maps to exactly +z, so only
  // the axis direction matters.
  floor::bolt(batch, {1, 2, 3}, {0, 0, 5});
  ASSERT_EQ(batch.buckets[2].size(), 1u);
  const Part& p = batch.buckets[2][0];
  EXPECT_EQ(glm::vec3(p.centerKind), glm::vec3(1, 2, 3));
  EXPECT_NEAR(p.scales.x, 0.04f, 1e-7f);
  EXPECT_NEAR(p.scales.y, 0.034f, 1e-6f);
  EXPECT_EQ(glm::vec3(p.color), floor::dark);
  const glm::vec3 along = rotated(p, {0, 1, 0});
  EXPECT_NEAR(along.z, 1.0f, 1e-6f);
}

TEST(MaterialFloorFixtures, AppendFrameAddsTwelveSupportsWhateverTheHeight) {
  SceneBatch rigid;
  // The rigid batch holds one sphere in bucket 0. The check below expects it to reappear at the
  // frame's own centre.
  rigid.add(Shape::sphere, {0, 0, 0}, {1, 1, 1}, glm::quat(1, 0, 0, 0), {1, 1, 1}, 0);
  struct Case {
    float height;
    int64_t supports;
    float postTop; // of the first post's upper end, when drawn
  } cases[] = {
      {3.0f, 12, 2.3f},  // posts reach 0.7 below the frame
      {0.5f, 12, 0.11f}, // a low frame: the posts run downwards from 0.11
      {0.81f, 10, 0.0f}, // no post at all, everything else stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    SceneBatch batch;
    floor::appendFrame(batch, {2, c.height, -1}, rigid);
    EXPECT_EQ(batch.instanceCount(), 1 + c.supports);
    ASSERT_EQ(batch.buckets[0].size(), 1u);
    EXPECT_EQ(glm::vec3(batch.buckets[0][0].centerKind), glm::vec3(2, c.height, -1));
    EXPECT_EQ(batch.buckets[2].size(), 4u) << "four bolts";
    int posts = 0;
    for (const Part& p : batch.buckets[1]) {
      // Posts are told apart from other bucket-1 parts only by their width of 0.25.
      if (p.scales.x != 0.25f) continue;
      ++posts;
      const glm::vec3 up = rotated(p, {0, 1, 0});
      // A post may be rotated so that its local y points down, so its top is whichever end lies
      // higher.
      const float top =
          std::max(p.centerKind.y + 0.5f * p.scales.y * up.y, p.centerKind.y - 0.5f * p.scales.y * up.y);
      EXPECT_NEAR(top, std::max(c.postTop, 0.11f), 1e-5f);
      // A post spans from the frame height to 0.81. Height 3 gives a length of 2.19, and height
      // 0.5 gives 0.31. Height 0.81 gives length 0, no post is drawn, and twelve supports drop to
      // ten.
      EXPECT_NEAR(p.scales.y, std::abs(c.height - 0.81f), 1e-5f);
    }
    EXPECT_EQ(posts, c.supports == 12 ? 2 : 0);
  }
}

TEST(MaterialFloorFixtures, CouplerLaminationsAreBrightOnEveryThirdSheet) {
  std::map<int, glm::vec3> sheets;
  int count = 0;
  for (const Part& p : floor::coupler().buckets[1]) {
    if (p.scales.x != 0.078f) continue;
    ++count;
    // Maps a sheet's x to its index: x = -0.348 gives 0, and each further 0.087 adds one.
    // Twenty-seven laminations over nine sheets means three parts per sheet.
    const int i = static_cast<int>(std::lround((p.centerKind.x + 0.348f) / 0.087f));
    if (sheets.count(i) != 0) {
      EXPECT_EQ(sheets[i], glm::vec3(p.color)) << "one colour per sheet";
    }
    sheets[i] = glm::vec3(p.color);
  }
  EXPECT_EQ(count, 27);
  ASSERT_EQ(sheets.size(), 9u);
  for (const auto& [i, color] : sheets) EXPECT_EQ(color, i % 3 == 0 ? floor::steel : floor::dark) << i;
}

TEST(MaterialFloorFixtures, RackTraysStopBelowTheTopLevel) {
  int trays = 0;
  for (const Part& p : floor::rack().buckets[1]) {
    // Trays are matched by exact scales and must stay below 0.55 + 1.12 * 3 = 3.91.
    if (p.scales != glm::vec4(1.24f, 0.1f, 0.79f, 0)) continue;
    ++trays;
    EXPECT_LT(p.centerKind.y, 0.55f + 1.12f * 3);
  }
  EXPECT_EQ(trays, 12);
}

TEST(MaterialFloorFixtures, AssemblerTableAndTabsLieWhereTheProductsGo) {
  // The inspected specimen sits 0.398 above the table top, at its x and z.
  bool table = false;
  int tabs = 0;
  for (const Part& p : floor::assembler().buckets[1]) {
    if (p.scales == glm::vec4(1.28f, 0.038f, 0.79f, 0)) {
      table = true;
      // The table top is its centre plus half of its 0.038 thickness.
      EXPECT_NEAR(floor::inspectionOffset.y - (p.centerKind.y + 0.019f), 0.398f, 1e-6f);
      EXPECT_EQ(p.centerKind.x, floor::inspectionOffset.x);
      EXPECT_EQ(p.centerKind.z, floor::inspectionOffset.z);
    }
    if (p.scales == glm::vec4(0.3f, 0.03f, 0.1f, 0)) {
      ++tabs;
      const glm::vec3 length = rotated(p, {1, 0, 0});
      // The radial direction is horizontal, from the y axis out to the tab centre. A dot product
      // of 1 means the tab's long x axis points straight outward.
      const glm::vec3 radial = glm::normalize(glm::vec3(p.centerKind.x, 0, p.centerKind.z));
      EXPECT_NEAR(glm::dot(length, radial), 1.0f, 1e-5f) << "a tab points away from the axis";
    }
  }
  EXPECT_TRUE(table);
  EXPECT_EQ(tabs, 3);
}

} // namespace
} // namespace vantorel
