/*
 * Changes the lab from outside the tick loop: feeding pieces from stock, replenishing stock,
 * setting routes, moving stations, sending a product back for rework, and resetting. Each
 * operation that returns a bool checks all its conditions before touching state, so a false result
 * leaves everything unchanged. feed and reclaimProduct copy the material's current route into the
 * piece.
 */
#include "simulation/MaterialLab.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel {

bool MaterialLab::feed(int64_t kind) {
  if (kind < 0 || kind >= materialCount) return false;
  if (stock[kind] < 1) return false;
  if (static_cast<int64_t>(pieces.size()) >= pieceLimit) return false;
  stock[kind] -= 1;
  MaterialPiece piece;
  piece.id = nextID;
  piece.kind = kind;
  piece.itinerary = routes[kind]; // later route edits leave this workpiece's itinerary alone
  piece.arrivedAt = tick;
  piece.phase = 1.0f; // already standing at station 0
  piece.position = positions[0];
  pieces.push_back(std::move(piece));
  nextID += 1;
  return true;
}

void MaterialLab::feedSet() {
  for (int64_t kind = 0; kind < materialCount; ++kind) feed(kind);
}

bool MaterialLab::generate() {
  // If any material has already received more than receivedLimit, the whole replenishment is
  // refused. Otherwise all three materials gain the same amount in both received and stock, which
  // keeps stock plus pieces plus scrap equal to received.
  for (const int64_t units : received) {
    if (units > receivedLimit) return false;
  }
  for (size_t k = 0; k < 3; ++k) {
    received[k] += replenishment;
    stock[k] += replenishment;
  }
  return true;
}

bool MaterialLab::validRoute(const std::vector<int64_t>& route) {
  if (route.size() < 2 || route.size() > 10) return false;
  if (route.front() != intake || route.back() != assemblySpindle) return false;
  return std::all_of(route.begin() + 1, route.end() - 1, [](int64_t s) { return s >= 1 && s <= 6; });
}

bool MaterialLab::setRoute(int64_t kind, const std::vector<int64_t>& via) {
  if (kind < 0 || kind >= materialCount) return false;
  // The two endpoints are added here, so via holds only the intermediate stations.
  if (static_cast<int64_t>(via.size()) > viaLimit) return false;
  std::vector<int64_t> route;
  route.reserve(via.size() + 2);
  route.push_back(0);
  route.insert(route.end(), via.begin(), via.end());
  route.push_back(7);
  if (!validRoute(route)) return false;
  routes[kind] = std::move(route);
  return true;
}

bool MaterialLab::move(int64_t station, glm::vec3 to) {
  if (station < 0 || station >= stationCount) return false;
  if (!std::isfinite(to.x) || !std::isfinite(to.y) || !std::isfinite(to.z)) return false;
  // The point is clamped before the spacing test, so the test checks where the station will
  // actually stand.
  const glm::vec3 q(std::clamp(to.x, lowerBounds.x, upperBounds.x),
                    std::clamp(to.y, lowerBounds.y, upperBounds.y),
                    std::clamp(to.z, lowerBounds.z, upperBounds.z));
  for (int64_t j = 0; j < stationCount; ++j) {
    if (j == station) continue;
    // Heights do not count; the bound is the single-precision square of 2.7, so 2.7 apart is accepted.
    const float dx = positions[j].x - q.x;
    const float dz = positions[j].z - q.z;
    if (dx * dx + dz * dz < separation) return false;
  }
  const glm::vec3 delta = q - positions[station];
  positions[station] = q;
  // Pieces in transit are placed again on their track between the stations. A piece standing at
  // the moved station, with phase 1, shifts with it by the same delta.
  for (MaterialPiece& w : pieces) {
    if (w.phase < 1.0f) {
      w.position = point(w.from, w.to, w.phase);
    } else if (w.to == station) {
      w.position += delta; // its queue moves with the station
    }
  }
  return true;
}

bool MaterialLab::reclaimProduct(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(products.size())) return false;
  // This leaves room for three more pieces, so pieces.size() stays at or below pieceLimit
  // afterwards.
  if (static_cast<int64_t>(pieces.size()) > pieceLimit - 3) return false;
  const MaterialProduct& product = products[index];
  // Every kind is checked before any piece is added, so a failure adds nothing.
  for (const MaterialPiece& c : product.components) {
    if (c.kind < 0 || c.kind >= materialCount) return false;
  }

  for (const MaterialPiece& component : product.components) {
    MaterialPiece w = component;
    MaterialPass pass{product.id, product.finishedAt, w.itinerary,   w.history,  w.formed, w.turns,
                      w.code,     w.magnetization,    w.orientation, w.markCount};
    // Only the last passLimit passes are kept, oldest dropped first, while reworkCount keeps
    // counting.
    if (static_cast<int64_t>(w.priorPasses.size()) >= passLimit) w.priorPasses.erase(w.priorPasses.begin());
    w.priorPasses.push_back(std::move(pass));
    w.reworkCount += 1;
    w.itinerary = routes[w.kind];
    w.routeIndex = 0;
    w.history.clear();
    w.from = 7;
    w.to = 0;
    w.phase = 0.0f; // rides the return track
    w.arrivedAt = tick;
    w.delayTicks = reworkDelayTicks * w.kind; // the three leave the spindle one after another
    // The pieces are spread along z by kind: kinds 0, 1 and 2 sit 0.4 below, level with, and 0.4
    // above the spindle's z.
    w.position = glm::vec3(positions[assemblySpindle].x, positions[assemblySpindle].y,
                           positions[assemblySpindle].z + 0.4f * static_cast<float>(w.kind - 1));
    w.process = 0.0f;
    w.exposure = 0.0f;
    w.initialProperty = 0.0f;
    w.contactExposure = 0.0f;
    pieces.push_back(std::move(w));
  }
  // The erase waits until after the loop, because product refers into products.
  products.erase(products.begin() + index);
  disassembledCount += 1;
  return true;
}

void MaterialLab::reset() {
  // The state from init() replaces the counts, stock and pieces, while the layout, controls,
  // routes and autoFeed carry over. routes can be moved out because this object is overwritten
  // next.
  MaterialLab fresh = init();
  fresh.positions = positions;
  fresh.drive = drive;
  fresh.trim = trim;
  fresh.links = links;
  fresh.bypass = bypass;
  fresh.opticalInput = opticalInput;
  fresh.routes = std::move(routes);
  fresh.autoFeed = autoFeed;
  *this = std::move(fresh);
}

} // namespace vantorel
