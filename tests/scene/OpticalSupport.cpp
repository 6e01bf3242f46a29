/*
 * Builds test packets placed on their track and simulation models stepped from a launched pulse
 * train.
 */
#include "tests/scene/OpticalSupport.hpp"

#include "simulation/VantorelLayout.hpp"

namespace vantorel::testing {

VantorelPacket packetOn(int64_t from, int64_t to, int64_t age, int64_t duration, bool amber, int64_t energy) {
  VantorelPacket p;
  p.isAmber = amber;
  p.energy = energy;
  p.from = from;
  p.to = to;
  p.age = age;
  p.duration = duration;
  // Position is taken at progress age / duration, and the previous position equals it, so the
  // packet has no motion between frames.
  p.currentPosition = VantorelLayout::point(from, to, float(age) / float(duration));
  p.previousPosition = p.currentPosition;
  return p;
}

VantorelSimulation runModel(int64_t topology, int64_t ticks, bool servo) {
  VantorelSimulation model;
  model.topology = topology;
  if (servo) model.servo = VantorelSimulation::ServoState{};
  model.launch();
  // 15 more pulses are queued on top of the launch.
  model.queued += 15;
  for (int64_t i = 0; i < ticks; ++i) model.step();
  return model;
}

} // namespace vantorel::testing
