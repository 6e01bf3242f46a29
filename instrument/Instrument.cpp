#include "instrument/Instrument.hpp"

#include "simulation/UnitClamp.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vantorel {

namespace {

constexpr int64_t warmUpTicks = 2160;
constexpr int64_t settleTicks = 330;

// Clamped in double precision, then narrowed: the same as narrowing first, without converting a value
// out of float's range.
float unitFloat(double value) {
  return static_cast<float>(unitClamp(value));
}

} // namespace

Instrument::Instrument(InstrumentServices services)
    : viewport(services.viewport), dialogs(services.dialogs), mainQueue(services.mainQueue),
      uptime(services.uptime ? std::move(services.uptime) : std::function<double()>(vantorel::uptime)) {
  for (int64_t i = 0; i < warmUpTicks; ++i) stepMachines();

  // Start with a product in the coupler and one sent back, so the cell shows rework from the start.
  if (state.lab.products.size() >= 2) {
    installFromList(0);
    state.lab.reclaimProduct(0);
    for (int64_t i = 0; i < settleTicks; ++i) stepMachines();
  }

  republish();
  recordOptical();
  recordLab();
}

void Instrument::aim(glm::vec3 point, float distance) {
  if (state.camera.flying) state.camera.setFlight(false);
  state.camera.goal = point;
  state.camera.goalDistance = distance;
}

void Instrument::aimFollowing(glm::vec3 point) {
  if (state.camera.flying) state.camera.setFlight(false);
  state.camera.goal = point;
  if (!state.camera.goalDistance) state.camera.goalDistance = state.camera.distance;
}

void Instrument::installFromList(std::size_t index) {
  assert(index < state.lab.products.size() && "the caller checks the product index");
  MaterialProduct product = std::move(state.lab.products[index]);
  state.lab.products.erase(state.lab.products.begin() + static_cast<std::ptrdiff_t>(index));
  if (state.lab.installed) state.lab.products.push_back(std::move(*state.lab.installed));
  state.lab.installed = std::move(product);
}

void Instrument::alert(const std::string& title, const std::string& text) {
  dialogs.alert(title, text);
}

void Instrument::applyServoOn() {
  if (servoOn.get() == state.model.servo.has_value()) return;
  if (servoOn.get())
    state.model.servo = VantorelSimulation::ServoState{};
  else
    state.model.servo.reset();
}

void Instrument::applyTuning() {
  const float value = unitFloat(tuning.get());
  const bool changed = value != state.model.tuning;
  state.model.tuning = value;
  if (changed && state.model.servo) state.model.servo = VantorelSimulation::ServoState{};
}

void Instrument::applyFeedback() {
  // Not a number would reach the prism's loop-back rounding; it reads as 0 like the cutoff does.
  state.model.feedback = unitFloat(feedback.get());
}

void Instrument::applyTopology() {
  const int64_t value = std::clamp<int64_t>(topology.get(), 0, 3);
  const int64_t old = state.model.topology;
  state.model.topology = value;
  // Separator and Resonator share the prism's decision, so the servo's learning carries over.
  const bool keepsServo = value <= 1 && old < 2;
  if (value != old && state.model.servo && !keepsServo) state.model.servo = VantorelSimulation::ServoState{};
}

void Instrument::applyPatch() {
  state.model.patch = patch.get();
}

void Instrument::applyPowerOn() {
  state.model.powerOn = powerOn.get();
}

Instrument::Snapshot Instrument::snapshot() const {
  return Snapshot{publishedValues(), state};
}

} // namespace vantorel
