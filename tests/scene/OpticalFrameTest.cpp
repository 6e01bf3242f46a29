/*
 * Assembles the optical frame as bench dressing followed by machinery, and checks it across
 * patches, circuits, servo, trail and selection settings and simulation runs. Every frame must
 * hold only finite values and stay within a part budget. It must also hash identically for
 * identical models and differently one tick later. runModel and the helpers allFinite and
 * hashBytes come from the shared test support.
 */
#include "scene/Machinery.hpp"
#include "scene/OpticalBench.hpp"
#include "tests/scene/OpticalSupport.hpp"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using namespace testing;

// The optical frame as the 3-D view assembles it: dressing, then machines.
SceneBatch frame(const VantorelSimulation& model, int64_t selected = 1, bool trails = true) {
  // The bench goes in before the machinery, so bench parts lead each bucket.
  SceneBatch batch;
  OpticalBench::build(batch, model, selected, trails);
  Machinery::build(batch, model);
  return batch;
}

TEST(OpticalFrame, EveryPatchGivesAFiniteFrame) {
  VantorelSimulation model;
  model.topology = 3;
  // v is read as four base-8 digits, one per patch field; v = 513 gives {1, 0, 0, 1}, covering all
  // 4096 combinations.
  for (int64_t v = 0; v < 8 * 8 * 8 * 8; ++v) {
    model.patch = {v % 8, v / 8 % 8, v / 64 % 8, v / 512};
    ASSERT_TRUE(allFinite(frame(model))) << v % 8 << " " << v / 8 % 8 << " " << v / 64 % 8 << " " << v / 512;
  }
}

TEST(OpticalFrame, RunsInEveryPatchStayFinite) {
  // Each target walked on its own while packets ride the patched circuit.
  for (int target = 0; target < 4; ++target) {
    for (int64_t value = 0; value < 8; ++value) {
      VantorelSimulation model = runModel(3, 0);
      // Indexing this array changes one patch field per run and leaves the other three at their
      // defaults.
      int64_t* fields[] = {&model.patch.prismAmber, &model.patch.prismCyan, &model.patch.relayOut,
                           &model.patch.mirrorOut};
      *fields[target] = value;
      for (int tick = 0; tick < 900; ++tick) {
        model.step();
        // The frame is checked every 60 ticks, and a fresh pulse train is launched every 300.
        if (tick % 60 == 0) {
          ASSERT_TRUE(allFinite(frame(model))) << "target " << target << " value " << value;
        }
        if (tick % 300 == 0) model.launch();
      }
    }
  }
}

TEST(OpticalFrame, EveryCircuitServoTrailAndQueueStateStaysFinite) {
  for (int64_t topology = 0; topology < 4; ++topology) {
    for (const bool servo : {false, true}) {
      for (const int64_t ticks : {0, 3, 600}) {
        const VantorelSimulation model = runModel(topology, ticks, servo);
        for (const bool trails : {false, true}) {
          for (const int64_t selected : {-1, 0, 5}) {
            const SceneBatch batch = frame(model, selected, trails);
            EXPECT_TRUE(allFinite(batch)) << topology << servo << ticks << trails << selected;
            // Packets add at most three parts each on top of the fixed share.
            EXPECT_LE(batch.instanceCount(), frame(VantorelSimulation{}, selected).instanceCount() + 7 * 26 +
                                                 3 * int64_t(model.particles.size()));
          }
        }
      }
    }
  }
}

TEST(OpticalFrame, FrameIsAPureFunctionOfTheModel) {
  for (int64_t topology = 0; topology < 4; ++topology) {
    // The servo is engaged only in topology 1.
    const VantorelSimulation model = runModel(topology, 500, topology == 1);
    ASSERT_FALSE(model.particles.empty());
    const VantorelSimulation copy = model;
    const uint64_t first = hashBytes(frame(model));
    EXPECT_EQ(hashBytes(frame(model)), first) << "the same every frame while paused";
    EXPECT_EQ(hashBytes(frame(copy)), first) << "a copy draws the same";
    EXPECT_EQ(hashBytes(frame(runModel(topology, 500, topology == 1))), first)
        << "a second run draws the same";
    // One more tick must change the hash, so a frame that ignored the model would fail.
    EXPECT_NE(hashBytes(frame(runModel(topology, 501, topology == 1))), first)
        << "the frame follows the model";
  }
}

} // namespace
} // namespace vantorel
