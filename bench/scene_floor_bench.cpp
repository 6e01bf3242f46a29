#include "scene/Laboratory.hpp"
#include "scene/MaterialFloor.hpp"
#include "simulation/MaterialLab.hpp"

#include <benchmark/benchmark.h>

namespace vantorel {
namespace {

namespace floor = MaterialFloor;

// The laboratory of the running instrument after its warm-up.
MaterialLab settledLab() {
  MaterialLab lab = MaterialLab::init();
  for (int t = 0; t < 2490; ++t) lab.step();
  return lab;
}

// A cell filled to its 144 workpieces, stepped on so that they have been worked.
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

// One laboratory frame's floor with warm caches: block copies plus the pulses and details.
void FloorFrameWarm(benchmark::State& state) {
  const MaterialLab lab = settledLab();
  floor::resetCaches();
  SceneBatch warmup;
  floor::build(warmup, lab, 3, std::nullopt);
  for (auto _ : state) {
    SceneBatch batch;
    floor::build(batch, lab, 3, std::nullopt);
    benchmark::DoNotOptimize(batch.buckets.data());
  }
  state.counters["parts"] = static_cast<double>(warmup.instanceCount());
}
BENCHMARK(FloorFrameWarm);

// A frame after the route key changed: a coupling flips sign every frame, so rails, signposts and
// cables are rebuilt each time.
void FloorFrameAfterKeyChange(benchmark::State& state) {
  MaterialLab lab = settledLab();
  floor::resetCaches();
  SceneBatch warmup;
  floor::build(warmup, lab, 3, std::nullopt);
  for (auto _ : state) {
    lab.links[2][0] = -lab.links[2][0];
    SceneBatch batch;
    floor::build(batch, lab, 3, std::nullopt);
    benchmark::DoNotOptimize(batch.buckets.data());
  }
}
BENCHMARK(FloorFrameAfterKeyChange);

// A warm frame of a full cell of 144 workpieces.
void FloorFrameFullCell(benchmark::State& state) {
  const MaterialLab lab = fullLab();
  floor::resetCaches();
  SceneBatch warmup;
  floor::build(warmup, lab, 3, std::nullopt);
  for (auto _ : state) {
    SceneBatch batch;
    floor::build(batch, lab, 3, std::nullopt);
    benchmark::DoNotOptimize(batch.buckets.data());
  }
  state.counters["workpieces"] = static_cast<double>(lab.pieces.size());
  state.counters["parts"] = static_cast<double>(warmup.instanceCount());
}
BENCHMARK(FloorFrameFullCell);

// All workpieces of a full cell through their cached bodies, and with an empty cache.
void FullCellWorkpieces(benchmark::State& state) {
  const MaterialLab lab = fullLab();
  const bool warm = state.range(0) != 0;
  floor::resetCaches();
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      floor::resetCaches();
      state.ResumeTiming();
    }
    SceneBatch batch;
    for (const MaterialPiece& piece : lab.pieces) floor::workpiece(batch, piece, piece.position, 1.0f);
    benchmark::DoNotOptimize(batch.buckets.data());
  }
  state.counters["workpieces"] = static_cast<double>(lab.pieces.size());
}
BENCHMARK(FullCellWorkpieces)->ArgName("warm")->Arg(1)->Arg(0);

// Merging the prebuilt building into a frame.
void BuildingMerge(benchmark::State& state) {
  const SceneBatch& building = Laboratory::building();
  for (auto _ : state) {
    SceneBatch batch;
    batch.append(building);
    benchmark::DoNotOptimize(batch.buckets.data());
  }
}
BENCHMARK(BuildingMerge);

} // namespace
} // namespace vantorel
