#include "instrument/Instrument.hpp"
#include "platform/ViewportLink.hpp"
#include "platform/testing/FakeDialogs.hpp"
#include "platform/testing/FakeMainQueue.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace vantorel;

struct Services {
  fakes::FakeDialogs dialogs;
  fakes::FakeMainQueue mainQueue;
  ViewportLink link;
  InstrumentServices bundle() { return InstrumentServices{dialogs, mainQueue, link}; }
};

// Start-up: the defaults and the warm-up of 2490 ticks of both workspaces, on the way to the first window.
void InstrumentStartUp(benchmark::State& state) {
  Services services;
  for (auto _ : state) {
    Instrument instrument(services.bundle());
    benchmark::DoNotOptimize(instrument.lab().tick);
  }
}
BENCHMARK(InstrumentStartUp)->Unit(benchmark::kMillisecond);

// The longest frame the clock allows: 0.1 s at speed 2, 24 ticks of both workspaces.
void InstrumentFrameAtSpeedTwo(benchmark::State& state) {
  Services services;
  Instrument instrument(services.bundle());
  instrument.speed = 2.0;
  for (auto _ : state) {
    instrument.frame(0.1);
    benchmark::DoNotOptimize(instrument.model().tick);
  }
  state.counters["ticks"] =
      static_cast<double>(instrument.model().tick - 2490) / static_cast<double>(state.iterations());
}
BENCHMARK(InstrumentFrameAtSpeedTwo)->Unit(benchmark::kMicrosecond);

} // namespace
