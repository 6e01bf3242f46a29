#pragma once

#include "simulation/VantorelSimulation.hpp"

#include <cstdint>

namespace vantorel {

// Tests fixed prism cutoffs against the same 256 packets. Every random draw of the model depends only on
// its seed, the packet id and the pass count, so every trial replays the same packets. Pure functions
// over copies: safe to run on a background thread.
namespace Characterization {

// The result of one trial.
struct Trial {
  float cutoff = 0.0f;  // setting tested, on the 0...1 scale of tuning, as passed in
  int64_t correct = 0;  // quanta captured by the receiver of their own colour
  int64_t captured = 0; // quanta captured by either receiver
  int64_t emitted = 0;  // quanta launched

  bool operator==(const Trial&) const = default;
};

// The result of a sweep over the baseline and the fixed grid.
struct SweepResult {
  Trial baseline;    // the model's own cutoff
  Trial winner;      // the most correct quanta; ties go to the cutoff closest to the baseline's
  int64_t count = 0; // trials run: 22, or 21 when the baseline lies on the grid

  bool operator==(const SweepResult&) const = default;
};

// Runs 16 bursts of 16 packets through a reset copy of model, with the servo removed, the emitter off
// and the cutoff clamped to 0...1 (not a number gives 0), then drains it for at most 24000 ticks.
Trial run(VantorelSimulation model, float cutoff);

// Runs the baseline (the model's tuning) and the cutoffs 0, 0.05, ..., 1 other than the baseline.
SweepResult sweep(VantorelSimulation model);

} // namespace Characterization

} // namespace vantorel
