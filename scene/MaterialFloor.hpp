#pragma once

#include <glm/glm.hpp>

namespace vantorel::MaterialFloor {

// From the assembly station (station 7) to the inspected product: it is shown there, 0.398 above the
// inspection table, and the inspect command aims the camera at it.
inline constexpr glm::vec3 inspectionOffset{1.63f, 0.30f, 1.46f};

} // namespace vantorel::MaterialFloor
