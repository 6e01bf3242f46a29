// The optical console's refresh: what one republication of the readings (every 0.12 s of frame time)
// costs the console. Run under a display (xvfb-run with QT_QPA_PLATFORM=xcb).
#include "console/Console.hpp"
#include "instrument/Instrument.hpp"
#include "platform/testing/FakeDialogs.hpp"
#include "platform/testing/FakeMainQueue.hpp"
#include "viewport/Viewport.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace vantorel;

struct Bench {
  fakes::FakeDialogs dialogs;
  fakes::FakeMainQueue mainQueue;
  ViewportLink link;
  Instrument instrument{InstrumentServices{dialogs, mainQueue, link}};
  Console console{instrument};

  Bench() {
    instrument.switchWorkspace();
    // The console alone: the 3-D view, which would run the clock and draw, stays off screen.
    console.findChild<VantorelViewport*>()->hide();
    console.resize(1280, 800);
    console.show();
    QCoreApplication::processEvents();
  }

  // One republishing frame of the running bench.
  void republish() { instrument.frame(0.121); }
};

// The re-read of every widget after a republication, as the queued refresh runs it.
void ConsoleRefreshAfterRepublish(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) {
    state.PauseTiming();
    bench.republish();
    state.ResumeTiming();
    bench.console.refresh();
  }
}
BENCHMARK(ConsoleRefreshAfterRepublish)->Unit(benchmark::kMicrosecond);

// The same through the event loop: the queued refresh and the repaint of what it changed.
void ConsoleRepublishToPaint(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) {
    state.PauseTiming();
    bench.republish();
    state.ResumeTiming();
    QCoreApplication::processEvents();
  }
}
BENCHMARK(ConsoleRepublishToPaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
