#pragma once

#include <glm/glm.hpp>

namespace vantorel::OpticalAnnex {

// Where the scaled copy of the optical scene stands in the laboratory (laboratory scene coordinates).
inline constexpr glm::vec3 origin{9.2f, 2.95f, -7.6f};

} // namespace vantorel::OpticalAnnex
