#pragma once

#include "scene/SceneBatch.hpp"
#include "simulation/MaterialLab.hpp"

#include <cstdint>
#include <optional>

// The steps of MaterialFloor::build(), each in the file named for what it draws. Internal to the
// floor builder.
namespace vantorel::MaterialFloor::layers {

// Rails, signposts and cables, rebuilt only when their keys change, merged as one block.
void routesAndCables(SceneBatch& batch, const MaterialLab& lab);
// The light pulses on the cables, recomputed every frame.
void pulses(SceneBatch& batch, const MaterialLab& lab, int64_t selected);
// Stock, field rings, coupler, assembly head, workpieces, products, archive and selection brackets.
void stationDetails(SceneBatch& batch, const MaterialLab& lab, int64_t selected,
                    std::optional<int64_t> specimenIndex);

} // namespace vantorel::MaterialFloor::layers
