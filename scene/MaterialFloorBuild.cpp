#include "scene/MaterialFloor.hpp"

namespace vantorel::MaterialFloor {

void resetCaches() {
  BodyCache::bodies().entries.clear();
  RouteCache::routing() = RouteCache{};
}

} // namespace vantorel::MaterialFloor
