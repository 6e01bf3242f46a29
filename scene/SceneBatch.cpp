#include "scene/SceneBatch.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vantorel {

namespace {

// The half-way quaternion between two unit vectors no more than a right angle apart.
glm::quat reducedArc(glm::vec3 from, glm::vec3 to) {
  const glm::vec3 half = glm::normalize(from + to);
  const glm::vec3 axis = glm::cross(from, half);
  return glm::quat(glm::dot(from, half), axis.x, axis.y, axis.z);
}

// Hamilton product; glm's operator* is the same product, written here on the stored order for clarity.
glm::vec4 hamilton(const glm::vec4& a, const glm::vec4& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Room for the incoming parts in one step. Growth is geometric, so a frame that merges many small
// batches into one bucket does not copy the bucket on every merge.
void grow(std::vector<Part>& bucket, std::size_t incoming) {
  const std::size_t needed = bucket.size() + incoming;
  if (needed > bucket.capacity()) bucket.reserve(std::max(needed, 2 * bucket.capacity()));
}

} // namespace

glm::quat shortestArc(glm::vec3 from, glm::vec3 to) {
  if (glm::dot(from, to) >= 0.0f) return reducedArc(from, to);
  // Past a right angle the half-way vector loses precision: go through the midpoint in two steps.
  const glm::vec3 sum = from + to;
  if (glm::dot(sum, sum) == 0.0f) {
    // Opposite vectors: a half-turn about an axis perpendicular to `from`.
    const glm::vec3 a = glm::abs(from);
    glm::vec3 axis;
    if (a.x <= a.y && a.x <= a.z) {
      axis = {0.0f, -from.z, from.y};
    } else if (a.y <= a.z) {
      axis = {-from.z, 0.0f, from.x};
    } else {
      axis = {-from.y, from.x, 0.0f};
    }
    axis = glm::normalize(axis);
    return glm::quat(0.0f, axis.x, axis.y, axis.z);
  }
  const glm::vec3 half = glm::normalize(sum);
  return reducedArc(half, to) * reducedArc(from, half);
}

void SceneBatch::add(Shape shape, glm::vec3 center, glm::vec3 scale, glm::quat rotation, glm::vec3 color,
                     float glow, float extraMark) {
  const auto index = static_cast<std::size_t>(shape);
  assert(index < shapeCount && "every shape has a bucket");
  const float mark = (isRoomEnvelope ? 2.0f : 0.0f) + extraMark;
  buckets[index].push_back(Part{glm::vec4(center, static_cast<float>(index)), glm::vec4(scale, mark),
                                packQuaternion(rotation), glm::vec4(color, glow)});
}

void SceneBatch::rod(glm::vec3 a, glm::vec3 b, float radius, glm::vec3 color, float glow) {
  const glm::vec3 d = b - a;
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Written so that a NaN fails both tests.
  if (!(length > 1e-6f) || !(radius > 0.0f)) return;
  const glm::vec3 u = d / length;
  add(Shape::cylinder, (a + b) / 2.0f, {radius, length, radius}, shortestArc({0.0f, 1.0f, 0.0f}, u), color,
      glow);
}

void SceneBatch::append(const SceneBatch& other) {
  for (std::size_t k = 0; k < shapeCount; ++k) {
    buckets[k].insert(buckets[k].end(), other.buckets[k].begin(), other.buckets[k].end());
  }
}

void SceneBatch::append(const SceneBatch& other, glm::vec3 offset, float scale) {
  if (!std::isfinite(scale) || !(scale > 0.0f)) return;
  if (scale == 1.0f && offset == glm::vec3(0.0f)) {
    append(other);
    return;
  }
  for (std::size_t k = 0; k < shapeCount; ++k) {
    auto& bucket = buckets[k];
    grow(bucket, other.buckets[k].size());
    for (const Part& p : other.buckets[k]) {
      bucket.push_back(Part{glm::vec4(offset + scale * glm::vec3(p.centerKind), p.centerKind.w),
                            glm::vec4(scale * glm::vec3(p.scales), p.scales.w), p.quaternion, p.color});
    }
  }
}

void SceneBatch::append(const SceneBatch& other, glm::vec3 offset, glm::quat rotation, float scale) {
  if (!std::isfinite(scale) || !(scale > 0.0f)) return;
  glm::vec4 q = packQuaternion(rotation);
  const float squares = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  q = squares == 0.0f ? glm::vec4(0.0f, 0.0f, 0.0f, 1.0f) : q / std::sqrt(squares);
  const glm::vec4 conjugate{-q.x, -q.y, -q.z, q.w};
  for (std::size_t k = 0; k < shapeCount; ++k) {
    auto& bucket = buckets[k];
    grow(bucket, other.buckets[k].size());
    for (const Part& p : other.buckets[k]) {
      const glm::vec4 turned =
          hamilton(hamilton(q, glm::vec4(scale * glm::vec3(p.centerKind), 0.0f)), conjugate);
      bucket.push_back(Part{glm::vec4(offset + glm::vec3(turned), p.centerKind.w),
                            glm::vec4(scale * glm::vec3(p.scales), p.scales.w), hamilton(q, p.quaternion),
                            p.color});
    }
  }
}

int64_t SceneBatch::instanceCount() const {
  std::size_t count = 0;
  for (const auto& bucket : buckets) count += bucket.size();
  return static_cast<int64_t>(count);
}

} // namespace vantorel
