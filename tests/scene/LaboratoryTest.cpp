#include "scene/Laboratory.hpp"

#include "tests/scene/OpticalSupport.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using testing::axisOf;
using testing::center;

const SceneBatch& hall() {
  return Laboratory::building();
}

bool near(float a, float b, float tolerance = 1e-4f) {
  return std::abs(a - b) <= tolerance;
}

TEST(LaboratoryBuilding, HoldsBoxesAndCylindersOnlyWithTheEnvelopeFlagLeftSet) {
  const SceneBatch& batch = hall();
  EXPECT_EQ(batch.buckets[1].size(), 1261u);
  EXPECT_EQ(batch.buckets[2].size(), 31u);
  EXPECT_EQ(batch.instanceCount(), 1292);
  EXPECT_FALSE(batch.isLaboratory);
  EXPECT_TRUE(batch.isRoomEnvelope);
  EXPECT_EQ(&batch, &Laboratory::building()) << "built once and kept";
  for (std::size_t k = 0; k < shapeCount; ++k) {
    for (const Part& p : batch.buckets[k]) {
      EXPECT_EQ(p.centerKind.w, static_cast<float>(k));
      for (int c = 0; c < 4; ++c) {
        ASSERT_TRUE(std::isfinite(p.centerKind[c]) && std::isfinite(p.scales[c]) &&
                    std::isfinite(p.quaternion[c]) && std::isfinite(p.color[c]));
      }
      EXPECT_GT(p.scales.x, 0.0f);
      EXPECT_GT(p.scales.y, 0.0f);
      EXPECT_GT(p.scales.z, 0.0f);
      EXPECT_NEAR(glm::length(p.quaternion), 1.0f, 1e-5f);
    }
  }
}

// Only the shell carries the mark: floor (100), wall bands and bays (2 × 100 + 2 × 76), roof slab and
// skylights (145). Columns, trusses, galleries, stairs and the fittings on the walls do not.
TEST(LaboratoryBuilding, EnvelopeMarksExactlyTheRoomShell) {
  int marked = 0;
  for (const Part& p : hall().buckets[1]) {
    ASSERT_TRUE(p.scales.w == 0.0f || p.scales.w == 2.0f);
    if (p.scales.w == 2.0f) {
      ++marked;
      EXPECT_EQ(p.quaternion, glm::vec4(0, 0, 0, 1)) << "no turned member belongs to the shell";
    }
  }
  EXPECT_EQ(marked, 100 + 352 + 145);
  for (const Part& p : hall().buckets[2]) EXPECT_EQ(p.scales.w, 0.0f) << "rails and brackets are fittings";
  // Every skylight pane and window is part of the shell; the airlock numerals are not.
  for (const Part& p : hall().buckets[1]) {
    if (p.color.w > 0.0f) {
      EXPECT_EQ(p.scales.w, 2.0f);
    }
    if (glm::vec3(p.color) == Laboratory::ink) {
      EXPECT_EQ(p.scales.w, 0.0f);
    }
  }
}

TEST(LaboratoryBuilding, WindowGlassAlternatesBayByBayOnEveryWall) {
  const glm::vec3 even{0.86f, 0.917f, 0.931f};
  const glm::vec3 odd{0.893f, 0.93f, 0.936f};
  for (const Laboratory::Elevation* e :
       {&Laboratory::north, &Laboratory::west, &Laboratory::south, &Laboratory::east}) {
    int found = 0;
    for (int64_t k = 0; k < e->bays(); ++k) {
      const glm::vec3 expected = e->point(e->bayCenter(k), 10.12f, -0.15f);
      for (const Part& p : hall().buckets[1]) {
        if (p.color.w != 0.56f || glm::distance(center(p), expected) > 1e-4f) continue;
        EXPECT_EQ(glm::vec3(p.color), k % 2 == 0 ? even : odd) << "bay " << k;
        ++found;
      }
    }
    EXPECT_EQ(found, e->bays());
  }
}

TEST(LaboratoryBuilding, AirlockFourIsNumberedZeroFourOnTheEastWall) {
  // Lit segments of "0" (six) around z 0.73 and of "4" (four) around z 1.17, 0.151 in front of the wall.
  std::vector<glm::vec3> zero, four;
  for (const Part& p : hall().buckets[1]) {
    if (glm::vec3(p.color) != Laboratory::ink || !near(p.centerKind.x, 32.0f - 0.151f)) continue;
    if (std::abs(p.centerKind.z - 0.73f) < 0.2f) zero.push_back(center(p));
    if (std::abs(p.centerKind.z - 1.17f) < 0.2f) four.push_back(center(p));
  }
  ASSERT_EQ(zero.size(), 6u);
  ASSERT_EQ(four.size(), 4u);
  int middle = 0;
  for (const glm::vec3& c : four) {
    if (near(c.y, 2.12f)) ++middle;
    EXPECT_FALSE(near(c.y, 2.12f + 0.35f) || near(c.y, 2.12f - 0.35f)) << "a 4 has no top or bottom bar";
  }
  EXPECT_EQ(middle, 1);
  for (const glm::vec3& c : zero) EXPECT_FALSE(near(c.y, 2.12f)) << "a 0 has no middle bar";
}

TEST(LaboratoryBuilding, GalleryRailsStartWhereTheirPartsSay) {
  // The two handrails of each gallery: the north one starts at the rail start, the west one at its deck.
  struct Case {
    const Laboratory::Elevation* wall;
    float from, to;
  } cases[] = {{&Laboratory::north, -29.11f, 21.0f}, {&Laboratory::west, -12.32f, 21.7f}};
  for (const auto& c : cases) {
    int rails = 0;
    for (const Part& p : hall().buckets[2]) {
      if (p.scales.x != 0.037f) continue;
      const glm::vec3 a = c.wall->point(c.from, 0, 2.89f);
      const glm::vec3 b = c.wall->point(c.to, 0, 2.89f);
      const glm::vec3 mid = (a + b) / 2.0f;
      if (!near(p.centerKind.x, mid.x) || !near(p.centerKind.z, mid.z)) continue;
      EXPECT_NEAR(p.scales.y, c.to - c.from, 1e-4f);
      EXPECT_TRUE(near(p.centerKind.y, 4.93f) || near(p.centerKind.y, 5.46f));
      ++rails;
    }
    EXPECT_EQ(rails, 2);
  }
}

TEST(LaboratoryBuilding, TurnedMembersLeanTheWayTheyClimb) {
  int braces = 0, stringers = 0;
  for (const Part& p : hall().buckets[1]) {
    if (p.quaternion == glm::vec4(0, 0, 0, 1)) continue;
    const glm::vec3 up = axisOf(p);
    const glm::vec3 top = center(p) + 0.5f * p.scales.y * up;
    const glm::vec3 bottom = center(p) - 0.5f * p.scales.y * up;
    if (p.scales.y == 2.737f) {
      // Knee braces: top toward the hall, 1.95 inward and 1.92 up.
      ++braces;
      EXPECT_GT(top.y, bottom.y);
      EXPECT_NEAR(top.y - bottom.y, 1.92f, 0.01f);
      const glm::vec2 outward(bottom.x - top.x, bottom.z - top.z);
      EXPECT_NEAR(glm::length(outward), 1.95f, 0.01f);
      EXPECT_LT(glm::length(glm::vec2(top.x, top.z * 32.0f / 24.6f)),
                glm::length(glm::vec2(bottom.x, bottom.z * 32.0f / 24.6f)));
    } else if (p.scales.y == 9.06f) {
      // Stringers rise 4.4 toward the gallery: the north stair toward −x, the west stair toward −z.
      ++stringers;
      EXPECT_NEAR(top.y - bottom.y, 4.4f, 0.01f);
      if (p.centerKind.z < -20.0f) {
        EXPECT_LT(top.x, bottom.x - 7.0f);
      } else {
        EXPECT_LT(top.z, bottom.z - 7.0f);
      }
    }
  }
  EXPECT_EQ(braces, 9 + 7 + 9 + 7);
  EXPECT_EQ(stringers, 4);
}

TEST(LaboratoryBuilding, StairsEndAtTheirGalleryDecks) {
  // The top tread of each stair is flush with the deck at 4.4 and meets the gallery's end.
  int top = 0;
  for (const Part& p : hall().buckets[1]) {
    if (glm::vec3(p.color) != Laboratory::porcelain || p.scales.y != 0.07f) continue;
    if (!near(p.centerKind.y + 0.035f, 4.4f, 1e-3f)) continue;
    ++top;
    // Tread 23 is centred 0.16 short of the stair's end, on the gallery's side.
    if (p.centerKind.z < 0.0f) {
      EXPECT_NEAR(p.centerKind.x, 21.0f + 0.16f, 1e-3f);
    } else {
      EXPECT_NEAR(p.centerKind.z, 12.32f + 0.16f, 1e-3f); // west frame: u = −z
    }
  }
  EXPECT_EQ(top, 2);
}

} // namespace
} // namespace vantorel
