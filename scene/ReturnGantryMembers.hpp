#pragma once

#include "scene/ReturnGantry.hpp"
#include "scene/SceneBatch.hpp"

#include <glm/glm.hpp>

// The two ways the gantry adds a long member, shared by the bridge and the heads.
namespace vantorel::ReturnGantry {

inline constexpr glm::quat identity{1.0f, 0.0f, 0.0f, 0.0f};

// A cylinder from a to b, unlit.
inline void rod(SceneBatch& batch, glm::vec3 a, glm::vec3 b, float radius, glm::vec3 color) {
  batch.rod(a, b, radius, color, 0.0f);
}

// A box from a to b with cross-section (w, h), its local z along the member.
void beam(SceneBatch& batch, glm::vec3 a, glm::vec3 b, float w, float h, glm::vec3 color);

inline void box(SceneBatch& batch, glm::vec3 center, glm::vec3 size, glm::vec3 color) {
  batch.add(Shape::box, center, size, identity, color, 0.0f);
}

// Every head of this frame, in the gantry's local coordinates.
void heads(SceneBatch& batch, const Frame& frame, const MaterialLab& lab);

} // namespace vantorel::ReturnGantry
