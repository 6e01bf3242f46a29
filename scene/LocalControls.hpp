#pragma once

#include "scene/SceneBatch.hpp"
#include "simulation/MaterialLab.hpp"

#include <cstdint>
#include <glm/glm.hpp>

// The control pendant beside every laboratory station: a post and a box whose two slider knobs show
// the station's drive (left) and trim (right). The 3-D view drags the knobs with the same geometry.
namespace vantorel::LocalControls {

inline constexpr glm::vec3 orange{0.95f, 0.42f, 0.1f}; // the drive knob
inline constexpr glm::vec3 blue{0.16f, 0.48f, 0.83f};  // the trim knob

// Knob geometry relative to the pendant's base point; the view's hit-test uses the same numbers.
inline constexpr float knobSlotX = 0.13f;    // drive at −x, trim at +x
inline constexpr float knobTravel = 0.452f;  // height from value 0 to value 1
inline constexpr float knobLowest = -0.226f; // height of value 0 below the base point
inline constexpr float knobDepth = 0.094f;   // in front of the base point (+z)
inline constexpr glm::vec3 knobSize{0.146f, 0.054f, 0.081f};

// The pendant's base point of station 0…7 (the caller guarantees the index).
glm::vec3 base(int64_t station, const MaterialLab& lab);
// Centre of a knob (slot 0 drive, 1 trim) at value v for a pendant standing at base point b.
glm::vec3 knobCenter(glm::vec3 b, int64_t slot, float value);

// One pendant per station.
void build(SceneBatch& batch, const MaterialLab& lab);

// The prebuilt control box, in coordinates relative to the base point (for tests and the view).
const SceneBatch& body();

} // namespace vantorel::LocalControls
