#include "console/FluxHistory.hpp"

#include "simulation/VantorelSimulation.hpp"

#include <algorithm>

namespace vantorel {

void FluxHistory::rebaseline(const Readings& stats) {
  list.clear();
  lastTick = stats.tick;
  lastAmber = stats.amberStored;
  lastCyan = stats.cyanStored;
}

void FluxHistory::sample(const Readings& stats, int64_t window) {
  const int64_t tick = stats.tick;
  // A counter running backwards means a restart or an earlier experiment; a leap of more than the window
  // means a later one was restored. Either way the difference spans ticks that never ran here.
  if (tick < lastTick || stats.amberStored < lastAmber || stats.cyanStored < lastCyan ||
      tick - lastTick > window) {
    rebaseline(stats);
    return;
  }
  if (tick - lastTick < shortestInterval) return;

  const double f = ticksPerSecond / static_cast<double>(tick - lastTick);
  list.push_back(FluxSample{tick, f * static_cast<double>(stats.amberStored - lastAmber),
                            f * static_cast<double>(stats.cyanStored - lastCyan)});
  std::erase_if(list, [&](const FluxSample& s) { return s.tick < tick - window; });
  lastTick = tick;
  lastAmber = stats.amberStored;
  lastCyan = stats.cyanStored;
}

double FluxHistory::scale() const {
  double largest = 1;
  for (const FluxSample& s : list) largest = std::max({largest, s.amber, s.cyan});
  return largest;
}

} // namespace vantorel
