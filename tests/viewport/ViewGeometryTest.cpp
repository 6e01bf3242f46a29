#include "viewport/ViewGeometry.hpp"

#include "simulation/VantorelCamera.hpp"

#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using ViewGeometry::Bounds;

TEST(ViewGeometry, DrawableSizeFollowsTheScaleUpToTheWorkspaceCap) {
  struct Case {
    Bounds bounds;
    double scale;
    bool laboratory;
    glm::ivec2 expected;
  };
  const std::array<Case, 6> cases{{
      {{1000, 700}, 2.0, false, {2000, 1400}}, // under the cap: the full backing resolution
      {{1400, 900}, 2.0, false, {2150, 1382}}, // width-capped, aspect kept
      {{1400, 900}, 2.0, true, {1760, 1131}},  // the laboratory's lower cap
      {{800, 1400}, 2.0, true, {709, 1240}},   // height-capped
      {{0.3, 0.3}, 1.0, true, {1, 1}},         // never below one pixel
      {{501, 301}, 1.0, false, {501, 301}},    // scale 1 is left as it is
  }};
  for (const Case& c : cases)
    EXPECT_EQ(ViewGeometry::drawableSize(c.bounds, c.scale, c.laboratory), c.expected)
        << c.bounds.width << " x " << c.bounds.height << " at " << c.scale;
}

TEST(ViewGeometry, ExportIs2560WideWithTheViewsAspectAndAHeightOf1To3200) {
  struct Case {
    Bounds bounds;
    int height;
  };
  const std::array<Case, 5> cases{{
      {{1000, 700}, 1792},
      {{1000, 2000}, 3200}, // clamped
      {{3000, 1}, 1},       // 0.85 truncates to 0, raised to 1
      {{0, 500}, 3200},     // a zero width counts as 1
      {{1280, 800}, 1600},
  }};
  for (const Case& c : cases)
    EXPECT_EQ(ViewGeometry::exportSize(c.bounds), glm::ivec2(2560, c.height))
        << c.bounds.width << " x " << c.bounds.height;
}

TEST(ViewGeometry, ScreenTimeWrapsEveryTenThousandSeconds) {
  EXPECT_EQ(ViewGeometry::screenTime(1'200'000), 0.0f);
  EXPECT_EQ(ViewGeometry::screenTime(1'199'999), 1'199'999.0f / 120.0f);
  EXPECT_EQ(ViewGeometry::screenTime(2'400'120), 1.0f);
}

class ProjectionTest : public ::testing::Test {
protected:
  VantorelCamera camera = VantorelCamera::laboratoryHome();
  Bounds bounds{800, 500};
  glm::mat4 matrix() const { return camera.matrix(800.0f / 500.0f); }
};

TEST_F(ProjectionTest, TheTargetLandsInTheMiddleAndPointsBehindTheEyeNowhere) {
  const std::optional<glm::dvec2> middle = ViewGeometry::project(camera.target, matrix(), bounds);
  ASSERT_TRUE(middle);
  EXPECT_NEAR(middle->x, 400.0, 1e-3);
  EXPECT_NEAR(middle->y, 250.0, 1e-3);

  const glm::vec3 behind = camera.eye() + (camera.eye() - camera.target);
  EXPECT_FALSE(ViewGeometry::project(behind, matrix(), bounds));
  // Up in the scene is up in the view: view y runs from the bottom.
  const std::optional<glm::dvec2> above =
      ViewGeometry::project(camera.target + glm::vec3(0, 1, 0), matrix(), bounds);
  ASSERT_TRUE(above);
  EXPECT_GT(above->y, middle->y);
}

TEST_F(ProjectionTest, PlanePointInvertsTheProjection) {
  for (const glm::vec3 point :
       {glm::vec3(0.65f, 2.5f, -0.38f), glm::vec3(3.0f, 1.0f, 2.0f), glm::vec3(-4, 0, -3)}) {
    const std::optional<glm::dvec2> at = ViewGeometry::project(point, matrix(), bounds);
    ASSERT_TRUE(at);
    const std::optional<glm::vec3> back = ViewGeometry::planePoint(*at, point.y, matrix(), bounds);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, point.x, 1e-2);
    EXPECT_NEAR(back->y, point.y, 1e-4);
    EXPECT_NEAR(back->z, point.z, 1e-2);
  }
  // Looking down on the floor, a plane above the eye lies behind the ray.
  EXPECT_FALSE(ViewGeometry::planePoint({400, 250}, camera.eye().y + 5.0f, matrix(), bounds));
  EXPECT_FALSE(ViewGeometry::planePoint({400, 250}, 0.0f, matrix(), Bounds{0, 500}));
}

TEST_F(ProjectionTest, PickTakesTheBestScoreBelowTheLimitAndTheLowerIndexOnATie) {
  const glm::dvec2 middle = *ViewGeometry::project(camera.target, matrix(), bounds);
  const std::vector<glm::vec3> twins{camera.target, camera.target, camera.target + glm::vec3(30, 0, 0)};
  const std::vector<float> radii{1.55f, 1.55f, 1.55f};
  EXPECT_EQ(ViewGeometry::pick(middle, twins, radii, camera.yaw, matrix(), bounds), 0);

  // A far larger radius makes the second candidate the better score at the same distance.
  const std::vector<float> wider{1.55f, 2.45f, 1.55f};
  const glm::dvec2 aside = middle + glm::dvec2(20, 0);
  EXPECT_EQ(ViewGeometry::pick(aside, twins, wider, camera.yaw, matrix(), bounds), 1);

  // A tiny radius still counts as 18 points: 18 × 1.35 = 24.3 points reach.
  const std::vector<glm::vec3> one{camera.target};
  const std::vector<float> tiny{0.001f};
  EXPECT_EQ(ViewGeometry::pick(middle + glm::dvec2(24, 0), one, tiny, camera.yaw, matrix(), bounds), 0);
  EXPECT_FALSE(ViewGeometry::pick(middle + glm::dvec2(24.5, 0), one, tiny, camera.yaw, matrix(), bounds));
  EXPECT_FALSE(ViewGeometry::pick(middle, std::vector<glm::vec3>{}, tiny, camera.yaw, matrix(), bounds));
}

} // namespace
} // namespace vantorel
