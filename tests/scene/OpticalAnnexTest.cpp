/*
 * Checks that OpticalAnnex::build copies the bench and machinery frame of a running simulation at
 * 0.61 scale about OpticalAnnex::origin, then adds its own rods. It also checks that the fibre's
 * glow follows the laboratory's optical input, that a zero-length fibre segment is skipped and
 * that the packet head shrinks with the copy. runningBench supplies a default simulation stepped a
 * given number of ticks. fibreCore picks the fibre's core rods out of the cylinder bucket by their
 * 0.016 width and fibre colour.
 */
#include "scene/OpticalAnnex.hpp"

#include "scene/Machinery.hpp"
#include "scene/OpticalBench.hpp"
#include "simulation/VantorelLayout.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

constexpr float tolerance = 1e-5f;

VantorelSimulation runningBench(int ticks) {
  VantorelSimulation simulation;
  for (int t = 0; t < ticks; ++t) simulation.step();
  return simulation;
}

// The fibre's core: the glowing rods of the fibre colour.
std::vector<Part> fibreCore(const SceneBatch& batch) {
  std::vector<Part> core;
  for (const Part& p : batch.buckets[2]) {
    if (std::abs(p.scales.x - 0.016f * 1.0f) < 1e-6f &&
        glm::vec3(p.color) == glm::vec3(0.08f, 0.53f, 0.66f)) {
      core.push_back(p);
    }
  }
  return core;
}

TEST(OpticalAnnex, CopiesTheLiveBenchScaledWithTrailsAndNoRing) {
  // 400 ticks lets packets move, so the copy is checked against a bench with packets and trails on
  // it.
  const VantorelSimulation optical = runningBench(400);
  const MaterialLab lab = MaterialLab::init();
  SceneBatch bench;
  // Selection -1 draws no ring and true draws trails, matching what the annex is expected to copy.
  OpticalBench::build(bench, optical, -1, true);
  Machinery::build(bench, optical);

  SceneBatch annex;
  OpticalAnnex::build(annex, optical, lab);
  // The bench, then 8 table rods and 6 fibre rods.
  EXPECT_EQ(annex.instanceCount(), bench.instanceCount() + 14);
  // The copied parts sit first in each annex bucket at the same index as their source, so they can
  // be compared pairwise.
  for (std::size_t k = 0; k < shapeCount; ++k) {
    for (std::size_t i = 0; i < bench.buckets[k].size(); ++i) {
      const Part& source = bench.buckets[k][i];
      const Part& copy = annex.buckets[k][i];
      // Each copy sits at origin + 0.61 × source centre, so a source at (1, 0, 0) lands 0.61 along
      // x from the origin.
      const glm::vec3 expected = OpticalAnnex::origin + 0.61f * glm::vec3(source.centerKind);
      ASSERT_NEAR(glm::length(glm::vec3(copy.centerKind) - expected), 0.0f, tolerance);
      ASSERT_EQ(copy.scales.w, source.scales.w); // the rotor core keeps its own mark
      ASSERT_EQ(copy.color, source.color);
      ASSERT_EQ(copy.quaternion, source.quaternion);
    }
  }
}

TEST(OpticalAnnex, FibreGlowsWithTheLightTheLaboratoryReceives) {
  const VantorelSimulation optical = runningBench(10);
  for (float input : {0.0f, 0.5f, 1.0f}) {
    MaterialLab lab = MaterialLab::init();
    lab.opticalInput = input;
    SceneBatch annex;
    OpticalAnnex::build(annex, optical, lab);
    const auto core = fibreCore(annex);
    // Three core rods are expected for the fibre.
    ASSERT_EQ(core.size(), 3u);
    // Glow alpha is 0.72 × input, so inputs 0, 0.5 and 1 give 0, 0.36 and 0.72.
    for (const Part& p : core) EXPECT_NEAR(p.color.w, 0.72f * input, tolerance);
  }
}

TEST(OpticalAnnex, AFibreSegmentWithoutLengthAddsNoRods) {
  const VantorelSimulation optical = runningBench(10);
  MaterialLab lab = MaterialLab::init();
  // Put the encoder where the fibre's last point falls on the one before it.
  const glm::vec3 p0 = OpticalAnnex::origin + 0.61f * VantorelLayout::nodePositions()[3];
  lab.positions[5] = {p0.x, p0.y + 0.38f - 0.52f, p0.z - 0.8f + 0.35f};
  SceneBatch annex;
  OpticalAnnex::build(annex, optical, lab);
  // Only the degenerate segment loses its rod, leaving two of the three.
  EXPECT_EQ(fibreCore(annex).size(), 2u);
}

TEST(OpticalAnnex, ThePacketHeadIsDrawnAtReducedScale) {
  SceneBatch bench;
  const VantorelSimulation optical = runningBench(200);
  OpticalBench::build(bench, optical, -1, true);
  SceneBatch annex;
  OpticalAnnex::build(annex, optical, MaterialLab::init());
  bool found = false;
  for (std::size_t i = 0; i < bench.buckets[0].size(); ++i) {
    if (std::abs(bench.buckets[0][i].scales.x - 0.038f) < 1e-6f) {
      // The bench head radius 0.038 × 0.61 gives 0.02318 in the annex.
      EXPECT_NEAR(annex.buckets[0][i].scales.x, 0.02318f, 1e-6f);
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

} // namespace
} // namespace vantorel
