#include "instrument/Characterization.hpp"

#include <benchmark/benchmark.h>

namespace vantorel {

// One full calibration sweep (21 trials at the default cutoff) on the default optical model.
static void sweepDefaultModel(benchmark::State& state) {
  const VantorelSimulation model;
  for (auto _ : state) {
    auto result = Characterization::sweep(model);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(sweepDefaultModel)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace vantorel
