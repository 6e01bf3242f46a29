// One refresh of the laboratory console, the way the 0.12 s republication or a command causes it.
// Needs a display for the 3-D view it embeds (under Xvfb: QT_QPA_PLATFORM=xcb xvfb-run -a …).

#include "console/LabConsole.hpp"
#include "instrument/Instrument.hpp"
#include "platform/ViewportLink.hpp"
#include "platform/testing/FakeDialogs.hpp"
#include "platform/testing/FakeMainQueue.hpp"
#include "viewport/Viewport.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace vantorel;

struct Fixture {
  fakes::FakeDialogs dialogs;
  fakes::FakeMainQueue mainQueue;
  ViewportLink link;
  Instrument instrument{InstrumentServices{dialogs, mainQueue, link, [] { return 1000.0; }}};
  LabConsole console{instrument};

  explicit Fixture(LabTab tab) {
    // What is measured is the console; the 3-D view's frames have their own benchmarks. Taken out
    // before the window is shown, the view never turns the window into a composed OpenGL surface,
    // which in software rendering (Xvfb) would cost more than the console itself.
    for (auto* view : console.findChildren<VantorelViewport*>()) delete view;
    console.resize(1280, 800);
    console.show();
    console.editState().tab = tab;
    QCoreApplication::processEvents();
  }
};

// The laboratory runs between refreshes, so every reading has changed when the console re-reads it.
void refreshAfterRevision(benchmark::State& state, LabTab tab) {
  Fixture fixture(tab);
  for (auto _ : state) {
    state.PauseTiming();
    // Run the clock until it republishes: the laboratory has moved on and labRevision counted up.
    const int64_t revision = fixture.instrument.labRevision.get();
    while (fixture.instrument.labRevision.get() == revision) fixture.instrument.frame(0.1);
    state.ResumeTiming();
    // The one queued refresh, then the layout and repaint it asked for.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
}

// The re-reading alone, without the layout and painting that follow it.
void rereadAfterRevision(benchmark::State& state, LabTab tab) {
  Fixture fixture(tab);
  for (auto _ : state) {
    state.PauseTiming();
    const int64_t revision = fixture.instrument.labRevision.get();
    while (fixture.instrument.labRevision.get() == revision) fixture.instrument.frame(0.1);
    state.ResumeTiming();
    fixture.console.refresh();
    state.PauseTiming();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}

void BM_LabConsoleRefreshWorkcell(benchmark::State& state) {
  refreshAfterRevision(state, LabTab::workcell);
}
void BM_LabConsoleRefreshCouplings(benchmark::State& state) {
  refreshAfterRevision(state, LabTab::couplings);
}
void BM_LabConsoleRefreshOutput(benchmark::State& state) {
  refreshAfterRevision(state, LabTab::output);
}

void BM_LabConsoleRereadCouplings(benchmark::State& state) {
  rereadAfterRevision(state, LabTab::couplings);
}

BENCHMARK(BM_LabConsoleRefreshWorkcell)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LabConsoleRefreshCouplings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LabConsoleRefreshOutput)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LabConsoleRereadCouplings)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
