#include "scene/Machinery.hpp"
#include "scene/OpticalBench.hpp"
#include "simulation/VantorelSimulation.hpp"

#include <benchmark/benchmark.h>

namespace vantorel {
namespace {

// Resonator in steady state, with the launch queue kept full (the busiest the bench gets) or with the
// emitter alone.
VantorelSimulation resonator(bool busy = true) {
  VantorelSimulation model;
  model.topology = 1;
  model.servo = VantorelSimulation::ServoState{};
  for (int k = 0; k < 6000; ++k) {
    if (busy && model.queued < 2) model.queued += 1000;
    model.step();
  }
  return model;
}

// One optical frame: the dressing, then the machines. Argument fresh = 1 builds into a new batch each
// time, as the 3-D view does (so the cost includes growing and freeing the buckets); fresh = 0 reuses
// a batch that keeps its capacity, leaving the builders' own cost. busy = 0: the emitter alone.
void opticalFrame(benchmark::State& state) {
  const VantorelSimulation model = resonator(state.range(1) != 0);
  OpticalBench::bench(), OpticalBench::guides(), Machinery::fixed(), Machinery::collectors(),
      Machinery::mirrors();
  const bool fresh = state.range(0) != 0;
  SceneBatch kept;
  int64_t parts = 0;
  for (auto _ : state) {
    SceneBatch created;
    SceneBatch& batch = fresh ? created : kept;
    for (auto& bucket : batch.buckets) bucket.clear();
    OpticalBench::build(batch, model, 1, true);
    Machinery::build(batch, model);
    parts = batch.instanceCount();
    benchmark::DoNotOptimize(batch.buckets.data());
  }
  state.counters["packets"] = double(model.particles.size());
  state.counters["parts"] = double(parts);
}
BENCHMARK(opticalFrame)
    ->ArgNames({"fresh", "busy"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

// The two halves of the frame on their own, into a batch that keeps its capacity.
void dressingAndMachines(benchmark::State& state) {
  const VantorelSimulation model = resonator();
  OpticalBench::bench(), OpticalBench::guides(), Machinery::fixed(), Machinery::collectors(),
      Machinery::mirrors();
  SceneBatch batch;
  for (auto _ : state) {
    for (auto& bucket : batch.buckets) bucket.clear();
    if (state.range(0) == 0) {
      OpticalBench::build(batch, model, 1, true);
    } else {
      Machinery::build(batch, model);
    }
    benchmark::DoNotOptimize(batch.buckets.data());
  }
}
BENCHMARK(dressingAndMachines)->ArgName("machines")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// The one-time construction of each prebuilt static.
void buildStatic(benchmark::State& state) {
  for (auto _ : state) {
    switch (state.range(0)) {
    case 0:
      benchmark::DoNotOptimize(OpticalBench::buildBench());
      break;
    case 1:
      benchmark::DoNotOptimize(OpticalBench::buildGuides());
      break;
    case 2:
      benchmark::DoNotOptimize(Machinery::buildFixed());
      break;
    case 3:
      benchmark::DoNotOptimize(Machinery::buildCollectors());
      break;
    default:
      benchmark::DoNotOptimize(Machinery::buildMirrors());
      break;
    }
  }
}
// 0 bench, 1 guides, 2 fixed rig, 3 collectors, 4 mirrors.
BENCHMARK(buildStatic)->ArgName("static")->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vantorel
