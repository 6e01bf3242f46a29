#include "instrument/Characterization.hpp"

#include "simulation/UnitClamp.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel::Characterization {

namespace {

constexpr int64_t burstTicks = 512;    // 16 bursts, one every 32 ticks
constexpr int64_t burstSpacing = 32;   // ticks between bursts
constexpr int64_t burstQueue = 15;     // packets queued after the one launched at once
constexpr int64_t drainLimit = 24000;  // ends a trial even if packets still circulate
constexpr int64_t gridSteps = 20;      // cutoffs 0, 0.05, ..., 1
constexpr float gridTolerance = 1e-5f; // a grid point this close to the baseline is the baseline

} // namespace

Trial run(VantorelSimulation model, float cutoff) {
  model.reset();
  model.servo.reset();
  model.tuning = unitClamp(cutoff);
  model.powerOn = false;

  for (int64_t i = 0; i < burstTicks; ++i) {
    if (i % burstSpacing == 0) {
      model.launch();
      model.queued += burstQueue;
    }
    model.step();
  }
  for (int64_t drained = 0; model.inFlight != 0 && drained < drainLimit; ++drained) model.step();

  return Trial{cutoff, model.correct, model.amberStored + model.cyanStored, model.emitted};
}

SweepResult sweep(VantorelSimulation model) {
  const float current = model.tuning;
  const Trial baseline = run(model, current);
  Trial best = baseline;
  int64_t count = 1;

  for (int64_t j = 0; j <= gridSteps; ++j) {
    const float cutoff = float(j) / float(gridSteps);
    if (std::fabs(cutoff - current) < gridTolerance) continue;
    const Trial trial = run(model, cutoff);
    count += 1;
    // Among equally good cutoffs the one nearest the current setting is the least disruptive change;
    // on a full tie the earlier trial stays, so the baseline wins every tie.
    const bool better = trial.correct > best.correct ||
                        (trial.correct == best.correct &&
                         std::fabs(trial.cutoff - current) < std::fabs(best.cutoff - current));
    if (better) best = trial;
  }
  return SweepResult{baseline, best, count};
}

} // namespace vantorel::Characterization
