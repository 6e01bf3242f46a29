#include "render/FrameUniforms.hpp"

namespace vantorel {

FrameUniforms frameUniforms(const glm::mat4& viewProjection, glm::vec3 eye, float time, int64_t width,
                            int64_t height, bool laboratory) {
  // The shadow map covers the bench closely; the laboratory's spans the whole hall.
  const glm::vec4 shadow = laboratory ? glm::vec4(1.0f / 42.0f, 1.0f / 38.0f, 0.0125f, 0.015f)
                                      : glm::vec4(1.0f / 6.3f, 1.0f / 6.3f, 0.055f, 0.004f);
  return FrameUniforms{
      viewProjection, glm::vec4(eye, time),
      glm::vec4(static_cast<float>(width), static_cast<float>(height), laboratory ? 1.0f : 0.0f, 0.0f),
      shadow};
}

} // namespace vantorel
