#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>

namespace vantorel {

// The 112-byte uniform block every pass reads (std140 block "Frame" at binding 2 in the shaders).
struct FrameUniforms {
  glm::mat4 viewProjection{1.0f}; // four columns
  glm::vec4 eyeTime{0.0f};        // eye x, y, z, time (s)
  glm::vec4 target{0.0f};         // width, height (pixels), laboratory flag 1 or 0, 0
  glm::vec4 shadow{0.0f};         // light-space x scale, y scale, depth scale, depth bias
};
static_assert(sizeof(FrameUniforms) == 112, "the shaders read a 112-byte uniform block");
static_assert(offsetof(FrameUniforms, viewProjection) == 0 && offsetof(FrameUniforms, eyeTime) == 64 &&
                  offsetof(FrameUniforms, target) == 80 && offsetof(FrameUniforms, shadow) == 96,
              "the block's offsets match its std140 layout in the shaders");

FrameUniforms frameUniforms(const glm::mat4& viewProjection, glm::vec3 eye, float time, int64_t width,
                            int64_t height, bool laboratory);

} // namespace vantorel
