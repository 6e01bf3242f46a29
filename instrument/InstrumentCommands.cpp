#include "instrument/Instrument.hpp"
#include "scene/MaterialFloor.hpp"
#include "simulation/VantorelLayout.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel {

namespace {

bool isStation(int64_t station) {
  return station >= 0 && station < MaterialLab::stationCount;
}

bool isNode(int64_t node) {
  return node >= 0 && node < VantorelLayout::nodeCount;
}

} // namespace

void Instrument::stepOnce() {
  running = false;
  remainder = 0;
  advance();
  republish();
}

void Instrument::pulse() {
  model.launch();
  model.queued += 15;
  republish();
}

void Instrument::feedSet() {
  lab.feedSet();
  republish();
}

void Instrument::toggleFeeder() {
  lab.autoFeed = !lab.autoFeed;
  republish();
}

void Instrument::reset() {
  stopBothTraces();
  if (labMode) {
    lab.reset();
    labSamples.clear();
    specimenIndex = std::nullopt;
  } else {
    model.reset();
    samples.clear();
  }
  remainder = 0;
  if (labMode)
    recordLab();
  else
    recordOptical();
  republish();
}

void Instrument::focus() {
  if (labMode ? !isStation(labSelected) : !isNode(selected)) return;
  stopBothTraces();
  if (labMode) {
    const int64_t station = labSelected;
    // The forming press stands in the middle of the cell and needs the wider view.
    aim(lab.positions[static_cast<std::size_t>(station)], station == 4 ? 9.4f : 6.7f);
  } else {
    camera.focus(selected);
  }
  cameraMode = 0;
}

void Instrument::home() {
  stopBothTraces();
  camera = labMode ? VantorelCamera::laboratoryHome() : VantorelCamera::opticalHome();
  cameraMode = 0;
}

void Instrument::switchCamera() {
  stopBothTraces();
  camera.setFlight(!camera.flying);
  cameraMode = camera.flying ? 1 : 0;
  // The flight keys reach the view only while it has the keyboard.
  if (LinkedViewport* view = viewport.get()) view->makeFirstResponder();
}

void Instrument::switchWorkspace() {
  stopBothTraces();
  if (labMode) {
    lastLabCamera = camera;
    camera = lastOpticalCamera.value_or(VantorelCamera::opticalHome());
  } else {
    lastOpticalCamera = camera;
    camera = lastLabCamera.value_or(VantorelCamera::laboratoryHome());
  }
  labMode = !labMode;
  cameraMode = camera.flying ? 1 : 0;
  // The other workspace draws at its own rate; the estimate starts over.
  gpuClock = 0;
  gpuCount = 0;
  republish();
}

void Instrument::followMaterial() {
  if (trackedMaterialID.get()) {
    stopMaterialTrace();
    return;
  }
  if (lab.pieces.empty()) return;

  // Prefer a workpiece on its way to the selected station, then any on its way, then the first.
  const auto travelling = [](const MaterialPiece& piece) { return piece.phase < 1.0f; };
  auto piece = std::find_if(lab.pieces.begin(), lab.pieces.end(), [&](const MaterialPiece& candidate) {
    return candidate.to == labSelected.get() && travelling(candidate);
  });
  if (piece == lab.pieces.end()) piece = std::find_if(lab.pieces.begin(), lab.pieces.end(), travelling);
  if (piece == lab.pieces.end()) piece = lab.pieces.begin();

  trackedMaterialID = piece->id;
  trackedMaterialStage = piece->to;
  materialTraceLabel = materialCaption(*piece);
  aim(piece->position, camera.inLab ? 4.6f : 2.1f);
  cameraMode = 0;
}

void Instrument::tracePulse() {
  if (tracing) {
    stopTrace();
    return;
  }
  model.launch();
  model.queued += 15;
  if (!model.particles.empty()) {
    const VantorelPacket newest = model.particles.back();
    traceNoticeUntil = 0;
    tracedPacket = newest;
    tracing = true;
    cameraMode = 0;
    aim(newest.currentPosition, camera.inLab ? 4.6f : 2.1f);
    updateTraceLabel(newest);
  }
  republish();
}

void Instrument::setDrive(int64_t station, double value) {
  if (!isStation(station) || !std::isfinite(value)) return;
  lab.drive[static_cast<std::size_t>(station)] = static_cast<float>(std::clamp(value, 0.0, 1.0));
  republish();
}

void Instrument::setTrim(int64_t station, double value) {
  if (!isStation(station) || !std::isfinite(value)) return;
  lab.trim[static_cast<std::size_t>(station)] = static_cast<float>(std::clamp(value, 0.0, 1.0));
  republish();
}

void Instrument::setLink(int64_t source, int64_t target, double gain) {
  if (!isStation(source) || !isStation(target) || !std::isfinite(gain)) return;
  lab.links[static_cast<std::size_t>(target)][static_cast<std::size_t>(source)] =
      static_cast<float>(std::clamp(gain, -1.0, 1.0));
  republish();
}

void Instrument::setRoute(int64_t kind, const std::vector<int64_t>& via) {
  lab.setRoute(kind, via);
  republish();
}

void Instrument::setBypass(int64_t station, bool open) {
  if (!isStation(station)) return;
  lab.bypass[static_cast<std::size_t>(station)] = open;
  republish();
}

void Instrument::moveLab(int64_t station, glm::vec3 position) {
  lab.move(station, position);
  republish();
}

void Instrument::nudgeLab(float dx, float dz) {
  const int64_t station = labSelected;
  if (!isStation(station)) return;
  moveLab(station, lab.positions[static_cast<std::size_t>(station)] + glm::vec3(dx, 0.0f, dz));
}

void Instrument::feedMaterial(int64_t kind) {
  lab.feed(kind);
  republish();
}

void Instrument::replenishLab() {
  lab.generate();
  republish();
}

void Instrument::installProduct(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(lab.products.size())) return;
  installFromList(static_cast<std::size_t>(index));
  specimenIndex = std::nullopt;
  republish();
}

void Instrument::reworkProduct(int64_t index) {
  if (!lab.reclaimProduct(index)) return;
  specimenIndex = std::nullopt;
  labSelected = 0;
  republish();
}

void Instrument::inspectProduct(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(lab.products.size())) return;
  stopMaterialTrace();
  specimenIndex = index;
  labSelected = 7;
  aim(lab.positions[7] + MaterialFloor::inspectionOffset, 2.6f);
  cameraMode = 0;
}

} // namespace vantorel
