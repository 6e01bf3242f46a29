#pragma once

#include <cstdint>

namespace vantorel {

// One instanced draw: `count` instances of mesh `mesh` (shape, or shape + 6 for the coarse level),
// starting at instance `offset` of the frame's instance buffer.
struct DrawGroup {
  int64_t mesh = 0;   // 0…11
  int64_t offset = 0; // first instance
  int64_t count = 0;  // instances

  bool operator==(const DrawGroup&) const = default;
};

} // namespace vantorel
