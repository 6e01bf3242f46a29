#include "instrument/Instrument.hpp"

#include "platform/PresentationCounter.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel {

namespace {

constexpr int64_t warmUpTicks = 2160;
constexpr int64_t settleTicks = 330;
constexpr double noticeSeconds = 3.5;
constexpr double longestFrame = 0.1;     // s: bounds the ticks of one frame
constexpr double telemetryPeriod = 0.12; // s between republications
constexpr double counterPeriod = 0.45;   // s of renderer time between frame-rate readings
constexpr int64_t returnFeedInterval = 240;

// A name from a table, or empty for an index the table does not hold.
template <std::size_t N> std::string nameAt(const std::array<std::string_view, N>& table, int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(N)) return std::string();
  return std::string(table[static_cast<std::size_t>(index)]);
}

// Clamped to lower…upper in double precision, then narrowed: the same as narrowing first, without
// converting a value out of float's range. Not a number gives 0.
float clampedFloat(double value, double lower, double upper) {
  if (std::isnan(value)) return 0.0f;
  return static_cast<float>(std::clamp(value, lower, upper));
}

} // namespace

Instrument::Instrument(InstrumentServices services)
    : viewport(services.viewport), dialogs(services.dialogs), mainQueue(services.mainQueue),
      uptime(services.uptime ? std::move(services.uptime) : std::function<double()>(vantorel::uptime)) {
  for (int64_t i = 0; i < warmUpTicks; ++i) stepMachines();

  // Start with a product in the coupler and one sent back, so the cell shows rework from the start.
  if (lab.products.size() >= 2) {
    installFromList(0);
    lab.reclaimProduct(0);
    for (int64_t i = 0; i < settleTicks; ++i) stepMachines();
  }

  republish();
  recordOptical();
  recordLab();
}

void Instrument::republish() {
  stats = Readings(model, frameEstimate);
  labRevision = labRevision.get() + 1;
}

void Instrument::frame(double seconds) {
  if (traceNoticeUntil > 0 && uptime() >= traceNoticeUntil) {
    traceNoticeUntil = 0;
    traceLabel = std::string();
  }

  double dt = longestFrame;
  if (seconds >= 0 && seconds < longestFrame)
    dt = seconds;
  else if (seconds < 0)
    dt = 0;

  if (running) {
    const double ticks = dt * speed.get() * 120.0 + remainder;
    const double whole = std::trunc(ticks);
    remainder = ticks - whole;
    for (double i = 0; i < whole; i += 1) advance();
  }

  if (LinkedViewport* view = viewport.get()) {
    if (PresentationCounter* counter = view->presentationCounter()) {
      const PresentationCounter::Reading reading = counter->read();
      if (reading.stamp - gpuClock >= counterPeriod) {
        // The first reading after a restart of the bookkeeping only records.
        if (gpuClock > 0 && reading.count >= gpuCount)
          frameEstimate = static_cast<double>(reading.count - gpuCount) / (reading.stamp - gpuClock);
        gpuCount = reading.count;
        gpuClock = reading.stamp;
      }
    }
  }

  telemetryClock += dt;
  if (telemetryClock >= telemetryPeriod) {
    telemetryClock = 0;
    republish();
  }
}

void Instrument::advance() {
  stepMachines();

  if (const std::optional<int64_t> id = trackedMaterialID.get()) {
    const auto piece = std::find_if(lab.pieces.begin(), lab.pieces.end(),
                                    [&](const MaterialPiece& candidate) { return candidate.id == *id; });
    if (piece != lab.pieces.end()) {
      aimFollowing(piece->position);
      if (piece->to != trackedMaterialStage) {
        trackedMaterialStage = piece->to;
        materialTraceLabel = materialCaption(*piece);
      }
    } else {
      // The workpiece has left the cell: it went into a product at the assembly spindle.
      stopMaterialTrace();
      labSelected = 7;
      aim(lab.positions[7], 7.0f);
    }
  }

  if (tracedPacket) {
    const auto packet =
        std::find_if(model.particles.begin(), model.particles.end(),
                     [&](const VantorelPacket& candidate) { return candidate.id == tracedPacket->id; });
    if (packet != model.particles.end()) {
      aimFollowing(packet->currentPosition);
      if (packet->to != tracedPacket->to || packet->energy != tracedPacket->energy) updateTraceLabel(*packet);
      tracedPacket = *packet;
    } else {
      // Ended during this tick, at the node it was travelling to.
      const int64_t node = tracedPacket->to;
      const int64_t energy = tracedPacket->energy;
      if (node >= 0 && node < static_cast<int64_t>(stationNames.size())) selected = node;
      camera.focus(node);
      tracedPacket.reset();
      tracing = false;
      const std::string name = nameAt(stationNames, node);
      traceLabel = node == 2 || node == 3 ? std::to_string(energy) + " q captured · " + name
                                          : "Fully dissipated · " + name;
      traceNoticeUntil = uptime() + noticeSeconds;
    }
  }

  // The two ticks advance together but part after a reset of one workspace.
  if (model.tick % sampleInterval == 0) recordOptical();
  if (lab.tick % sampleInterval == 0) recordLab();
}

void Instrument::stepMachines() {
  const int64_t cyanBefore = model.cyanStored;
  model.step();
  lab.opticalInput =
      std::min(static_cast<float>(model.cyanStored - cyanBefore) * 0.0034f + lab.opticalInput * 0.997f, 1.0f);
  lab.step();

  if (!returnFeed || !lab.autoFeed || lab.tick % returnFeedInterval != 0) return;
  if (lab.products.size() < 7 || lab.pieces.size() > 23) return;
  if (std::any_of(lab.stock.begin(), lab.stock.end(), [](int64_t units) { return units != 0; })) return;

  // The oldest stored product goes back, never the one under inspection.
  const std::optional<int64_t> specimen = specimenIndex.get();
  int64_t chosen = -1;
  for (int64_t i = 0; i < static_cast<int64_t>(lab.products.size()); ++i) {
    if (specimen && *specimen == i) continue;
    if (chosen < 0 || lab.products[i].id < lab.products[chosen].id) chosen = i;
  }
  if (chosen < 0) return;
  if (lab.reclaimProduct(chosen) && specimen && *specimen > chosen) specimenIndex = *specimen - 1;
}

void Instrument::updateTraceLabel(const VantorelPacket& packet) {
  traceLabel = std::to_string(packet.wavelength) + " nm · " + std::to_string(packet.energy) + " q · " +
               nameAt(stationNames, packet.from) + " → " + nameAt(stationNames, packet.to);
}

void Instrument::stopTrace() {
  if (!tracing && traceLabel.get().empty()) return;
  tracing = false;
  traceNoticeUntil = 0;
  tracedPacket.reset();
  traceLabel = std::string();
  camera.clearGoal();
}

void Instrument::stopMaterialTrace() {
  if (!trackedMaterialID.get()) return;
  trackedMaterialID = std::nullopt;
  materialTraceLabel = std::string();
  trackedMaterialStage = -1;
  camera.clearGoal();
}

void Instrument::stopBothTraces() {
  stopTrace();
  stopMaterialTrace();
}

void Instrument::aim(glm::vec3 point, float distance) {
  if (camera.flying) camera.setFlight(false);
  camera.goal = point;
  camera.goalDistance = distance;
}

void Instrument::aimFollowing(glm::vec3 point) {
  if (camera.flying) camera.setFlight(false);
  camera.goal = point;
  if (!camera.goalDistance) camera.goalDistance = camera.distance;
}

void Instrument::installFromList(std::size_t index) {
  MaterialProduct product = std::move(lab.products[index]);
  lab.products.erase(lab.products.begin() + static_cast<std::ptrdiff_t>(index));
  if (lab.installed) lab.products.push_back(std::move(*lab.installed));
  lab.installed = std::move(product);
}

std::string Instrument::materialCaption(const MaterialPiece& piece) const {
  return nameAt(MaterialLab::materialNames, piece.kind) + " #" + std::to_string(piece.id) + " → " +
         nameAt(MaterialLab::names, piece.to);
}

void Instrument::alert(const std::string& title, const std::string& text) {
  dialogs.alert(title, text);
}

void Instrument::applyServoOn() {
  if (servoOn.get() == model.servo.has_value()) return;
  if (servoOn.get())
    model.servo = VantorelSimulation::ServoState{};
  else
    model.servo.reset();
}

void Instrument::applyTuning() {
  const float value = clampedFloat(tuning.get(), 0.0, 1.0);
  const bool changed = value != model.tuning;
  model.tuning = value;
  if (changed && model.servo) model.servo = VantorelSimulation::ServoState{};
}

void Instrument::applyFeedback() {
  // Not a number would reach the prism's loop-back rounding; it reads as 0 like the cutoff does.
  model.feedback = clampedFloat(feedback.get(), 0.0, 1.0);
}

void Instrument::applyTopology() {
  const int64_t value = std::clamp<int64_t>(topology.get(), 0, 3);
  const int64_t old = model.topology;
  model.topology = value;
  // Separator and Resonator share the prism's decision, so the servo's learning carries over.
  const bool keepsServo = value <= 1 && old < 2;
  if (value != old && model.servo && !keepsServo) model.servo = VantorelSimulation::ServoState{};
}

void Instrument::applyPatch() {
  model.patch = patch.get();
}

void Instrument::applyPowerOn() {
  model.powerOn = powerOn.get();
}

Instrument::Snapshot Instrument::snapshot() const {
  Snapshot state;
  state.servoOn = servoOn;
  state.running = running;
  state.tuning = tuning;
  state.feedback = feedback;
  state.topology = topology;
  state.patch = patch;
  state.powerOn = powerOn;
  state.speed = speed;
  state.selected = selected;
  state.trails = trails;
  state.stats = stats;
  state.cameraMode = cameraMode;
  state.labMode = labMode;
  state.returnFeed = returnFeed;
  state.labSelected = labSelected;
  state.labRevision = labRevision;
  state.specimenIndex = specimenIndex;
  state.trackedMaterialID = trackedMaterialID;
  state.materialTraceLabel = materialTraceLabel;
  state.lab = lab;
  state.labSamples = labSamples;
  state.trackedMaterialStage = trackedMaterialStage;
  state.lastLabCamera = lastLabCamera;
  state.lastOpticalCamera = lastOpticalCamera;
  state.tracing = tracing;
  state.traceLabel = traceLabel;
  state.tracedPacket = tracedPacket;
  state.traceNoticeUntil = traceNoticeUntil;
  state.model = model;
  state.camera = camera;
  state.remainder = remainder;
  state.telemetryClock = telemetryClock;
  state.frameEstimate = frameEstimate;
  state.gpuCount = gpuCount;
  state.gpuClock = gpuClock;
  state.samples = samples;
  state.calibrating = calibrating;
  return state;
}

} // namespace vantorel
