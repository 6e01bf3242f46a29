/*
 * Packs the scene's per-shape part buckets into one instance buffer and returns the draw groups
 * that index it. Each non-empty bucket gets the next contiguous slot range. Outside laboratory
 * scenes, and always for hexBody, the bucket is copied whole as one fine-mesh group. Otherwise its
 * parts are split by projected size into a fine run at the front of the range and a coarse run at
 * the back.
 */
#include "render/VantorelGPU.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace vantorel {

namespace {

constexpr int64_t partBytes = sizeof(Part);
constexpr int64_t instanceBufferStep = 65536; // bytes

// How large a part of shape t must look on screen, per unit of its scales, to earn the fine mesh.
float sizeFactor(std::size_t shape, const glm::vec4& scales) {
  switch (static_cast<Shape>(shape)) {
  case Shape::sphere:
    return std::max({scales.x, scales.y, scales.z}) * 0.0625f;
  case Shape::box:
    // The 0.036 cap applies before the division: a box whose smallest scale is 1 gives 0.048, and
    // one at 0.2 gives 0.016 / 0.75 ≈ 0.0213.
    return std::min(std::min({scales.x, scales.y, scales.z}) * 0.08f, 0.036f) / 0.75f;
  case Shape::cylinder:
    return scales.x / 15.0f;
  case Shape::torus:
  case Shape::helix:
    return scales.x / 43.0f;
  case Shape::hexBody:
    break;
  }
  return 0.0f;
}

} // namespace

int64_t VantorelGPU::instanceBufferLength(int64_t partCount) {
  const int64_t need = std::max<int64_t>(partCount, 1) * partBytes;
  // Rounds up to whole 65536-byte steps and always reserves at least one part, so 0 parts still
  // get 65536 bytes and 65537 needed bytes get 131072.
  return (need + instanceBufferStep - 1) / instanceBufferStep * instanceBufferStep;
}

std::vector<DrawGroup> VantorelGPU::fill(const SceneBatch& scene, const glm::mat4& projection, int64_t width,
                                         int64_t height, Part* destination) {
  // glm indexes [column][row]; the level of detail reads rows 0 and 1 for the pixel scale and row 3
  // for the clip-space w of a centre.
  const glm::vec3 row0{projection[0][0], projection[1][0], projection[2][0]};
  const glm::vec3 row1{projection[0][1], projection[1][1], projection[2][1]};
  const glm::vec4 row3{projection[0][3], projection[1][3], projection[2][3], projection[3][3]};
  const float pixelScale = 0.5f * std::max(static_cast<float>(width) * glm::length(row0),
                                           static_cast<float>(height) * glm::length(row1));

  std::vector<DrawGroup> groups;
  int64_t first = 0;
  for (std::size_t shape = 0; shape < shapeCount; ++shape) {
    const std::vector<Part>& bucket = scene.buckets[shape];
    const auto n = static_cast<int64_t>(bucket.size());
    if (n == 0) continue;
    const auto fineMesh = static_cast<int64_t>(shape);
    if (!scene.isLaboratory || static_cast<Shape>(shape) == Shape::hexBody) {
      std::memcpy(destination + first, bucket.data(), bucket.size() * sizeof(Part));
      groups.push_back({fineMesh, first, n});
      first += n;
      continue;
    }
    // Fine parts fill the range upward from its start and coarse ones fill it downward from its
    // end, so the two runs meet without a second pass. The coarse run ends up in reverse bucket
    // order.
    int64_t fine = first;
    int64_t coarse = first + n - 1;
    for (const Part& part : bucket) {
      const float w = std::fabs(row3.x * part.centerKind.x + row3.y * part.centerKind.y +
                                row3.z * part.centerKind.z + row3.w);
      // The 0.05 floor keeps a w near zero from letting every part pass. For example, pixelScale
      // 1000 and a sphere of largest scale 1 give 62.5, so that sphere stays fine while w ≤ 62.5.
      if (pixelScale * sizeFactor(shape, part.scales) >= std::max(w, 0.05f)) {
        destination[fine++] = part;
      } else {
        destination[coarse--] = part;
      }
    }
    assert(fine == coarse + 1 && "fine and coarse runs meet");
    const int64_t fineCount = fine - first;
    if (fineCount > 0) groups.push_back({fineMesh, first, fineCount});
    // Coarse groups use mesh index shape + 6 and start where the fine run ended.
    if (n - fineCount > 0) groups.push_back({fineMesh + 6, fine, n - fineCount});
    first += n;
  }
  return groups;
}

} // namespace vantorel
