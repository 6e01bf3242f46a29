#pragma once

#include "render/GlObject.hpp"

#include <cstdint>

namespace vantorel {

// The render targets whose size follows the drawable. Immutable after construction: a new size makes a
// new set. Each texture comes with the framebuffer that draws into it.
//
// Beside `seed` and `blurred` the set holds `blurScratch`, a third quarter-size target: OpenGL 3.3 has
// no image writes, so the separable blur renders its first direction into it and its second into
// `blurred`.
class TargetSet {
public:
  // Throws GpuFailure("Unable to allocate an OpenGL render target.") when a target cannot be made.
  TargetSet(GL& gl, int64_t width, int64_t height, int64_t samples);

  int64_t width = 0;  // pixels
  int64_t height = 0; // pixels
  int64_t quarterWidth = 0;
  int64_t quarterHeight = 0;

  GlObject hdr;         // RGBA16F texture, width × height
  GlObject depth;       // 32-bit float depth renderbuffer, multisampled with the geometry pass
  GlObject multisample; // RGBA16F multisampled renderbuffer; none with one sample
  GlObject seed;        // RGBA16F texture, quarter size
  GlObject blurScratch; // RGBA16F texture, quarter size: the blur's first direction
  GlObject blurred;     // RGBA16F texture, quarter size

  GlObject geometryFramebuffer; // multisample (or hdr) + depth
  GlObject hdrFramebuffer;      // hdr alone: the resolve target
  GlObject seedFramebuffer;
  GlObject blurScratchFramebuffer;
  GlObject blurredFramebuffer;
};

// A colour texture of the given format with linear filtering and clamped edges.
GlObject makeColorTexture(GL& gl, GLenum internalFormat, int64_t width, int64_t height);

} // namespace vantorel
