/*
 * Assembles a SceneBatch from the instrument's state. In laboratory mode it adds the building,
 * floor, machinery, gantry, controls and annex, plus a ring around a tracked workpiece. Otherwise
 * it adds the optical bench and machinery, plus a ring around a traced packet. The value-returning
 * buildScene is the one image export uses; the other overload refills a batch the caller owns.
 */
#include "instrument/Instrument.hpp"
#include "scene/Laboratory.hpp"
#include "scene/LocalControls.hpp"
#include "scene/Machinery.hpp"
#include "scene/MaterialFloor.hpp"
#include "scene/MaterialMachinery.hpp"
#include "scene/OpticalAnnex.hpp"
#include "scene/OpticalBench.hpp"
#include "scene/ReturnGantry.hpp"
#include "viewport/Viewport.hpp"

#include <algorithm>

namespace vantorel {

namespace {

// A ring carries no envelope mark, whatever the builders left the batch's flag at.
void addRing(SceneBatch& batch, glm::vec3 center, glm::vec3 scales, glm::quat rotation, glm::vec3 color,
             float glow) {
  // The shape id goes in the centre's w, the scales' w is forced to 0, and the colour's w carries
  // the glow.
  batch.buckets[static_cast<std::size_t>(Shape::torus)].push_back(
      Part{glm::vec4(center, static_cast<float>(Shape::torus)), glm::vec4(scales, 0.0f),
           packQuaternion(rotation), glm::vec4(color, glow)});
}

// The ring around the followed workpiece, level with the floor.
void addFollowedRing(SceneBatch& batch, const MaterialLab& lab, std::optional<int64_t> trackedID) {
  if (!trackedID) return;
  // Only the first piece with the tracked id gets a ring; an id that no piece carries draws
  // nothing.
  const auto piece = std::find_if(lab.pieces.begin(), lab.pieces.end(),
                                  [&](const MaterialPiece& candidate) { return candidate.id == *trackedID; });
  if (piece == lab.pieces.end()) return;
  addRing(batch, piece->position, {0.53f, 0.012f, 1.0f}, shortestArc({0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}),
          {0.18f, 0.65f, 0.76f}, 0.38f);
}

// The ring around the traced packet, its plane facing the direction of travel.
void addTracedRing(SceneBatch& batch, const std::optional<VantorelPacket>& packet) {
  if (!packet) return;
  const glm::vec3 direction = packet->currentPosition - packet->previousPosition;
  // A packet that has not moved yet gets a ring across the x axis.
  const glm::vec3 axis =
      glm::dot(direction, direction) > 1e-7f ? glm::normalize(direction) : glm::vec3(1, 0, 0);
  // This also rejects a NaN axis, since the negated comparison fails for it.
  if (!(glm::length(axis) > 1e-6f)) return;
  const glm::vec3 color = packet->isAmber ? glm::vec3(1.0f, 0.71f, 0.25f) : glm::vec3(0.3f, 0.9f, 1.0f);
  addRing(batch, packet->currentPosition, {0.088f, 0.005f, 1.0f}, shortestArc({0.0f, 1.0f, 0.0f}, axis),
          color, 0.7f);
}

} // namespace

SceneBatch InstrumentView::buildScene() const {
  SceneBatch batch;
  buildScene(batch);
  return batch;
}

void InstrumentView::buildScene(SceneBatch& batch) const {
  // Buckets and both flags are reset first, so a reused batch keeps nothing from an earlier frame
  // or the other mode; the builders then append in the order shown.
  for (std::vector<Part>& bucket : batch.buckets) bucket.clear();
  batch.isLaboratory = false;
  batch.isRoomEnvelope = false;
  if (instrument.labMode) {
    batch.isLaboratory = true;
    batch.append(Laboratory::building());
    const MaterialLab& lab = instrument.lab();
    MaterialFloor::build(batch, lab, instrument.labSelected, instrument.specimenIndex.get());
    MaterialMachinery::build(batch, lab);
    ReturnGantry::build(batch, lab);
    LocalControls::build(batch, lab);
    OpticalAnnex::build(batch, instrument.model(), lab);
    addFollowedRing(batch, lab, instrument.trackedMaterialID.get());
  } else {
    const VantorelSimulation& model = instrument.model();
    OpticalBench::build(batch, model, instrument.selected, instrument.trails);
    Machinery::build(batch, model);
    addTracedRing(batch, instrument.tracedPacket());
  }
}

} // namespace vantorel
