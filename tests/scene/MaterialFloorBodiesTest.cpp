#include "scene/MaterialFloor.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

MaterialPiece piece(int64_t kind, int64_t turns = 0, float formed = 0, float orientation = 0) {
  MaterialPiece p;
  p.id = 1;
  p.kind = kind;
  p.turns = turns;
  p.formed = formed;
  p.orientation = orientation;
  return p;
}

// The roll that turns a piece by `radians` about its length.
float rolledBy(float radians) {
  return radians / 1.87f;
}

TEST(MaterialFloorToolSurface, MeetsTheOutlineOfEachBody) {
  const float quarter = 1.5707963f;
  struct Case {
    const char* what;
    MaterialPiece piece;
    float expected;
  } cases[] = {
      {"coil of ten turns: outside of the wire", piece(1, 10), 0.02668f + 0.219f},
      {"few turns cap the wire at 0.038", piece(1, 4), 0.038f + 0.219f},
      {"a coil on an alloy blank has the larger radius", piece(0, 10), 0.02668f + 0.267f},
      {"a coil on a core ignores the hexagon", piece(2, 10), 0.02668f + 0.219f},
      {"formed coil: pitch grows with the length", piece(1, 20, 1.0f), 0.46f * 0.69f / 20 + 0.219f},
      {"flat copper strip", piece(1), 0.045f},
      {"alloy blank lying flat", piece(0), 0.14f},
      {"formed alloy blank is flatter", piece(0, 0, 1.0f), 0.075f},
      {"alloy blank on its side shows half its depth", piece(0, 0, 0, rolledBy(quarter)), 0.2f},
      {"core with a corner on top", piece(2), 0.1825f},
      {"core rolled 30 degrees has an edge on top", piece(2, 0, 0, rolledBy(quarter / 3)),
       0.1825f * std::cos(quarter / 3)},
      {"core rolled 60 degrees has a corner on top again", piece(2, 0, 0, rolledBy(2 * quarter / 3)),
       0.1825f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(MaterialFloor::toolSurface(c.piece), c.expected, 2e-6f);
  }
}

TEST(MaterialFloorToolSurface, StaysPositiveOverEveryRollAndForming) {
  for (int64_t kind = 0; kind < 3; ++kind) {
    for (int step = 0; step <= 100; ++step) {
      for (float formed : {0.0f, 0.5f, 1.0f}) {
        const float surface = MaterialFloor::toolSurface(piece(kind, 0, formed, step / 100.0f));
        ASSERT_TRUE(std::isfinite(surface));
        ASSERT_GT(surface, 0.0f) << "kind " << kind << " step " << step;
        // A tool never stops inside the body's bounding radius of 0.5.
        ASSERT_LT(surface, 0.5f);
      }
    }
  }
}

} // namespace
} // namespace vantorel
