#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <optional>

namespace vantorel {

// The viewpoint of the 3-D view: an orbit around a target that can switch to interior flight, glide to
// a goal and, in the laboratory, stays inside the room. A plain record; the controller owns it.
struct VantorelCamera {
  // Defaults are the laboratory home pose, the pose the application opens with.
  glm::vec3 target{0.65f, 2.5f, -0.38f}; // looked at; in flight, the point 0.55 ahead of the eye
  float yaw = 0.41f;                     // radians about the vertical axis
  float pitch = 0.45f;                   // radians above the horizontal, -1.54...1.54 after a rotation
  float distance = 25.3f;                // from the target to the eye
  bool flying = false;                   // interior flight mode
  bool inLab = true;                     // room limits, longer zoom range, faster flight
  std::optional<glm::vec3> goal;         // a point the target glides to
  std::optional<float> goalDistance;     // the distance that goes with the goal; set and cleared with it
  float manualRadius = 11.4f;            // the orbit distance remembered while flying

  static constexpr glm::vec3 homeTarget{-0.1f, -1.11f, -0.33f}; // optical bench home target

  static VantorelCamera laboratoryHome();
  static VantorelCamera opticalHome();

  // From the target toward the eye, and the view's right and up axes.
  glm::vec3 back() const;
  glm::vec3 right() const;
  glm::vec3 up() const;
  glm::vec3 eye() const;

  // Enters or leaves flight with the eye kept where it is.
  void setFlight(bool on);
  // Glides to an optical node (0...5); any other index is ignored.
  void focus(std::int64_t node);
  // Pointer movement in points.
  void rotate(float dx, float dy);
  void pan(float dx, float dy, float height);
  // Scroll or magnify amount; positive moves closer.
  void dolly(float amount);
  // One frame: flight keys (x right, y up, z forward; each -1, 0 or 1), then the glide, then the room.
  void advance(float dt, glm::vec3 movement, bool fast);
  void constrainToRoom();

  // World to clip space (column-major), right-handed, clip depth 0...1 between the planes 0.025 and 160.
  glm::mat4 matrix(float aspect) const;

  void clearGoal() {
    goal.reset();
    goalDistance.reset();
  }

  bool operator==(const VantorelCamera&) const = default;
};

} // namespace vantorel
