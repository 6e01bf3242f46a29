#pragma once

#include <cstdint>
#include <vector>

namespace vantorel {

struct Readings;

// Amber and cyan receiver rates over the interval since the sample before, in quanta per simulated second.
struct FluxSample {
  int64_t tick = 0;
  double amber = 0;
  double cyan = 0;

  bool operator==(const FluxSample&) const = default;
};

// A sliding window of receiver rates, fed with the published readings whenever the tick changes. Counter
// differences become rates once at least 24 ticks have passed since the baseline; shorter steps accumulate.
class FluxHistory {
public:
  static constexpr int64_t shortestInterval = 24; // ticks
  static constexpr double ticksPerSecond = 120;

  // Drops every sample and takes the readings as the new baseline.
  void rebaseline(const Readings& stats);
  // Takes the readings at a new tick, keeping the samples of the last `window` ticks.
  void sample(const Readings& stats, int64_t window);

  const std::vector<FluxSample>& samples() const { return list; }
  // The shared vertical scale: the largest rate stored, at least 1.
  double scale() const;

  int64_t lastTick = 0;
  int64_t lastAmber = 0;
  int64_t lastCyan = 0;

private:
  std::vector<FluxSample> list; // oldest first
};

} // namespace vantorel
