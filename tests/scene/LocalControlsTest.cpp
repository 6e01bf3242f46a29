#include "scene/LocalControls.hpp"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

constexpr float tolerance = 1e-5f;

TEST(LocalControls, BodyIsTwelveBoxesAndTwoTracks) {
  const SceneBatch& body = LocalControls::body();
  EXPECT_EQ(body.instanceCount(), 14);
  EXPECT_EQ(body.buckets[1].size(), 12u);
  EXPECT_EQ(body.buckets[2].size(), 2u);
  // Marks j = 0…4 of each slot: drive marks at x −0.067, trim marks at 0.193; the middle one level
  // with a knob at value ½.
  for (int j = 0; j < 5; ++j) {
    EXPECT_NEAR(body.buckets[1][2 + j].centerKind.x, -0.067f, tolerance);
    EXPECT_NEAR(body.buckets[1][7 + j].centerKind.x, 0.193f, tolerance);
  }
  EXPECT_NEAR(body.buckets[1][4].centerKind.y, 0.0f, tolerance);
  EXPECT_NEAR(LocalControls::knobCenter({0, 0, 0}, 0, 0.5f).y, 0.0f, tolerance);
}

TEST(LocalControls, BasePointFollowsTheStationWithAFloor) {
  struct Case {
    int64_t station;
    glm::vec3 position;
    glm::vec3 expected;
  } cases[] = {
      {4, {0, 3.1f, 0}, {1.72f, 1.7f, 1.7f}},
      {2, {1, 1.5f, 2}, {1.96f, 0.75f, 3.38f}}, // 1.5 − 1.4 is raised to 0.75
      {3, {0, 2, 0}, {1.05f, 0.75f, 1.61f}},
      {6, {0, 3, 0}, {1.12f, 1.6f, 1.68f}},
      {7, {5, 3, -2}, {4.08f, 1.6f, -0.34f}}, // station 7's pendant stands on its −x side
  };
  for (const Case& c : cases) {
    MaterialLab lab = MaterialLab::init();
    lab.positions[static_cast<std::size_t>(c.station)] = c.position;
    const glm::vec3 b = LocalControls::base(c.station, lab);
    EXPECT_NEAR(b.x, c.expected.x, tolerance);
    EXPECT_NEAR(b.y, c.expected.y, tolerance);
    EXPECT_NEAR(b.z, c.expected.z, tolerance);
  }
}

TEST(LocalControls, KnobsShowDriveAndTrim) {
  MaterialLab lab = MaterialLab::init();
  lab.drive[0] = 0.0f;
  lab.trim[0] = 1.0f;
  SceneBatch batch;
  LocalControls::build(batch, lab);
  // Per station: post, foot, the 14-part body and two knobs with their index marks.
  EXPECT_EQ(batch.instanceCount(), 8 * 20);
  const glm::vec3 b = LocalControls::base(0, lab);
  bool drive = false, trim = false;
  for (const Part& p : batch.buckets[1]) {
    if (glm::vec3(p.scales) != LocalControls::knobSize) continue;
    if (glm::vec3(p.color) == LocalControls::orange && std::abs(p.centerKind.x - (b.x - 0.13f)) < tolerance) {
      EXPECT_NEAR(p.centerKind.y, b.y - 0.226f, tolerance);
      drive = true;
    }
    if (glm::vec3(p.color) == LocalControls::blue && std::abs(p.centerKind.x - (b.x + 0.13f)) < tolerance) {
      EXPECT_NEAR(p.centerKind.y, b.y + 0.226f, tolerance);
      trim = true;
    }
  }
  EXPECT_TRUE(drive && trim);
}

} // namespace
} // namespace vantorel
