/*
 * Assembles a frame's floor: the three station frames on their posts, the rack, routes and cables,
 * pulses, then station details.
 */
#include "scene/MaterialFloor.hpp"
#include "scene/MaterialFloorLayers.hpp"

namespace vantorel::MaterialFloor {

void build(SceneBatch& batch, const MaterialLab& lab, int64_t selected,
           std::optional<int64_t> specimenIndex) {
  const auto& p = lab.positions;
  appendFrame(batch, p[0], feeder());
  appendFrame(batch, p[6], coupler());
  appendFrame(batch, p[7], assembler());
  // The rack stands on the floor under station 7, so only that station's x and z are used.
  batch.append(rack(), {p[7].x, 0.0f, p[7].z}, 1.0f);
  layers::routesAndCables(batch, lab);
  layers::pulses(batch, lab, selected);
  layers::stationDetails(batch, lab, selected, specimenIndex);
}

void resetCaches() {
  BodyCache::bodies().entries.clear();
  RouteCache::routing() = RouteCache{};
}

} // namespace vantorel::MaterialFloor
