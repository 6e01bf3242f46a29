#include "scene/MaterialFloor.hpp"

namespace vantorel::MaterialFloor {

RouteCache& RouteCache::routing() {
  static RouteCache cache;
  return cache;
}

} // namespace vantorel::MaterialFloor
