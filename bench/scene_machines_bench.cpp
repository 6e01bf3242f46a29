#include "scene/MaterialMachinery.hpp"
#include "simulation/MaterialLab.hpp"

#include <benchmark/benchmark.h>

namespace vantorel {
namespace {

// The laboratory as the running instrument starts with it: init() through the warm-up (2160 + 330 ticks).
MaterialLab settledLab() {
  MaterialLab lab = MaterialLab::init();
  for (int t = 0; t < 2490; ++t) lab.step();
  return lab;
}

// The settled laboratory with its cell filled to the 144 workpieces a feed allows, stepped on so that
// the stations hold workpieces.
MaterialLab fullLab() {
  MaterialLab lab = settledLab();
  while (lab.generate()) {
    if (lab.stock[0] + lab.stock[1] + lab.stock[2] >= 200) break;
  }
  while (lab.pieces.size() < 144) lab.feedSet();
  for (int t = 0; t < 600; ++t) lab.step();
  while (lab.pieces.size() < 144) lab.feedSet();
  return lab;
}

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
  static const MaterialLab lab = settledLab();
  buildFrom(state, lab);
}
BENCHMARK(BM_MachinesStartUp)->Unit(benchmark::kMicrosecond);

void BM_MachinesFullCell(benchmark::State& state) {
  static const MaterialLab lab = fullLab();
  buildFrom(state, lab);
}
BENCHMARK(BM_MachinesFullCell)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vantorel
