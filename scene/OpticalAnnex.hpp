#pragma once

#include "scene/SceneBatch.hpp"
#include "simulation/MaterialLab.hpp"
#include "simulation/VantorelSimulation.hpp"

#include <glm/glm.hpp>

namespace vantorel::OpticalAnnex {

// Where the scaled copy of the optical scene stands in the laboratory (laboratory scene coordinates).
inline constexpr glm::vec3 origin{9.2f, 2.95f, -7.6f};
inline constexpr float scale = 0.61f;

// The optical bench, running live at reduced scale on its table, and the fibre that carries the cyan
// receiver's light to the laser encoder.
void build(SceneBatch& batch, const VantorelSimulation& optical, const MaterialLab& lab);

} // namespace vantorel::OpticalAnnex
