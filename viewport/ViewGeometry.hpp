#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <optional>
#include <span>

namespace vantorel::ViewGeometry {

// View coordinates are in points with the origin at the bottom left (y up), as the scene's projection
// has it; the widget flips Qt's top-left y once, where its events arrive.
struct Bounds {
  double width = 0;
  double height = 0;
};

// Where a scene point lands in the view; none when it lies behind the eye or outside the depth range.
std::optional<glm::dvec2> project(glm::vec3 point, const glm::mat4& viewProjection, Bounds bounds);

// The candidate under location: each centre and a rim point `radius(i)` across the view (along the
// camera's yaw) must be visible; the smallest distance in pick radii below 1.35 wins, the lower index
// on a tie.
std::optional<int64_t> pick(glm::dvec2 location, std::span<const glm::vec3> centres,
                            std::span<const float> radii, float yaw, const glm::mat4& viewProjection,
                            Bounds bounds);

// Pick radius (scene units) of laboratory station `station` and of optical node `node`.
float stationPickRadius(int64_t station);
float nodePickRadius(int64_t node);

// Where the pointer's ray meets the horizontal plane y = height, in front of the eye.
std::optional<glm::vec3> planePoint(glm::dvec2 location, float height, const glm::mat4& viewProjection,
                                    Bounds bounds);

// The drawable's pixel size: the bounds at the backing scale, capped at 1760 × 1240 in the laboratory
// and 2150 × 1480 on the optical bench, keeping the aspect.
glm::ivec2 drawableSize(Bounds bounds, double scale, bool laboratory);

// The exported picture: 2560 wide, the view's aspect, 1…3200 high.
glm::ivec2 exportSize(Bounds bounds);

// The screen's time value: the optical model's simulated seconds, wrapping every 10,000 s.
float screenTime(int64_t opticalTick);

} // namespace vantorel::ViewGeometry
