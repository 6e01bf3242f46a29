#pragma once

#include "simulation/MaterialLab.hpp"

#include <glm/glm.hpp>

namespace vantorel::MaterialFloor {

// From the assembly station (station 7) to the inspected product: it is shown there, 0.398 above the
// inspection table, and the inspect command aims the camera at it.
inline constexpr glm::vec3 inspectionOffset{1.63f, 0.30f, 1.46f};

// Height above a workpiece's centre line at which a tool coming straight down meets it; the station
// tools and the gantry heads stop there so they touch the body drawn by workpiece().
float toolSurface(const MaterialPiece& piece);

} // namespace vantorel::MaterialFloor
