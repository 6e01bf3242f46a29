#include "simulation/VantorelLayout.hpp"
#include "simulation/VantorelSimulation.hpp"

#include <benchmark/benchmark.h>

namespace vantorel {
namespace {

// One tick in steady state. Arguments: circuit mode, and whether the launch queue is kept full (a
// packet every second tick on top of the emitter's every sixth, for about four times the load).
void stepSteadyState(benchmark::State& state) {
  VantorelSimulation model;
  model.topology = state.range(0);
  const bool busy = state.range(1) != 0;
  model.servo = VantorelSimulation::ServoState{};
  if (model.topology == 3) model.patch = {4, 3, 5, 1}; // the amber side loops through relay and mirror
  auto refill = [&] {
    if (busy && model.queued < 2) model.queued += 1000;
  };
  for (int k = 0; k < 6000; ++k) {
    refill();
    model.step();
  }
  int64_t packets = 0;
  for (auto _ : state) {
    refill();
    model.step();
    packets += int64_t(model.particles.size());
    benchmark::DoNotOptimize(model.particles.data());
  }
  state.counters["packets"] = benchmark::Counter(double(packets), benchmark::Counter::kAvgIterations);
  state.counters["time/packet"] =
      benchmark::Counter(double(packets), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(stepSteadyState)->ArgNames({"mode", "busy"})->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

// The one-time construction of the layout statics: edges, then the 30 resampled tracks.
void buildLayout(benchmark::State& state) {
  for (auto _ : state) {
    auto edges = VantorelLayout::buildEdges();
    benchmark::DoNotOptimize(edges);
    auto tracks = VantorelLayout::buildTracks();
    benchmark::DoNotOptimize(tracks);
  }
}
BENCHMARK(buildLayout)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vantorel
