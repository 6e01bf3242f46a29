#include "bench/LabFixtures.hpp"
#include "scene/MaterialMachinery.hpp"
#include "simulation/MaterialLab.hpp"

#include <benchmark/benchmark.h>

namespace vantorel {
namespace {

// One frame of the five machines into a frame batch made afresh, as the view makes it.
void buildFrom(benchmark::State& state, const MaterialLab& lab) {
  MaterialMachinery::stationary();
  int64_t parts = 0;
  for (auto _ : state) {
    SceneBatch batch;
    batch.isLaboratory = true;
    MaterialMachinery::build(batch, lab);
    parts = batch.instanceCount();
    benchmark::DoNotOptimize(batch.buckets.data());
  }
  state.counters["parts"] = benchmark::Counter(static_cast<double>(parts));
  state.counters["workpieces"] = benchmark::Counter(static_cast<double>(lab.pieces.size()));
  // Whether the press and the laser have a workpiece to reach (their tool-surface path).
  state.counters["inPress"] = benchmark::Counter(MaterialMachinery::workpiece(lab, 4) ? 1.0 : 0.0);
  state.counters["inLaser"] = benchmark::Counter(MaterialMachinery::workpiece(lab, 5) ? 1.0 : 0.0);
}

void BM_MachinesStartUp(benchmark::State& state) {
  static const MaterialLab lab = labbench::settledLab();
  buildFrom(state, lab);
}
BENCHMARK(BM_MachinesStartUp)->Unit(benchmark::kMicrosecond);

void BM_MachinesFullCell(benchmark::State& state) {
  static const MaterialLab lab = labbench::workedFullLab();
  buildFrom(state, lab);
}
BENCHMARK(BM_MachinesFullCell)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vantorel
