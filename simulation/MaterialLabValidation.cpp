/*
 * Checks that a checkpointed lab is consistent. validateCheckpoint tests the scalar fields, the
 * arrays, the station spacing and the counters. It then passes every piece in the cell, and every
 * component of an archived or installed product, through inspect with one shared Ledger. The
 * ledger refuses any id used twice and counts pieces per material. This lets the final balance
 * require stock plus pieces plus scrap to equal what was received, and every issued id to be
 * accounted for. The first broken rule returns false.
 */
#include "simulation/MaterialLab.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_set>

namespace vantorel {

namespace {

constexpr int64_t tickLimit = int64_t(1) << 44;
constexpr int64_t idLimit = 0x3000; // ids ever issued
constexpr int64_t codeLimit = 4095;

bool within(int64_t value, int64_t low, int64_t high) {
  return value >= low && value <= high;
}

// Comparisons are false for NaN, so these also demand a finite value.
bool within(float value, float low, float high) {
  return value >= low && value <= high;
}

bool withinUnit(float value) {
  return within(value, 0.0f, 1.0f);
}

bool finite(glm::vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

int64_t count(std::size_t size) {
  return int64_t(size);
}

// What one call of validateCheckpoint() keeps while it walks the workpieces and products.
struct Ledger {
  std::vector<bool> workpieceIDs;         // indexed by id; ids lie below nextID <= 0x3001
  std::unordered_set<int64_t> productIDs; // at most 4097 products reach this set
  std::array<int64_t, 3> counts{};        // workpieces accounted for, per material
};

bool validOperations(const std::vector<MaterialOperation>& history, const std::vector<int64_t>& itinerary,
                     int64_t notBefore, int64_t notAfter) {
  // Entries must follow the itinerary from its start, with ticks that never decrease and stay
  // within notBefore..notAfter. Callers check that the history is no longer than the itinerary
  // before this indexes it.
  int64_t previous = notBefore;
  for (std::size_t k = 0; k < history.size(); ++k) {
    const MaterialOperation& entry = history[k];
    if (entry.station != itinerary[k]) return false;
    if (entry.tick < previous || entry.tick > notAfter) return false;
    if (!withinUnit(entry.output) || !withinUnit(entry.fraction)) return false;
    previous = entry.tick;
  }
  return true;
}

// The rules for one workpiece: in the cell (finished false) or a product's component (finished true).
bool inspect(const MaterialLab& lab, const MaterialPiece& w, bool finished, Ledger& ledger) {
  if (!within(w.kind, 0, 2)) return false;

  // The id bound is checked first because the ledger has nextID slots, indexed by id.
  if (w.id < 1 || w.id >= lab.nextID) return false;
  if (ledger.workpieceIDs[std::size_t(w.id)]) return false;
  ledger.workpieceIDs[std::size_t(w.id)] = true;

  // The route is validated before it is indexed, and routeIndex must point inside it.
  if (!MaterialLab::validRoute(w.itinerary)) return false;
  if (w.routeIndex < 0 || w.routeIndex >= count(w.itinerary.size())) return false;
  if (w.to != w.itinerary[std::size_t(w.routeIndex)]) return false;

  // At the start of a route a reworked piece has come back from the spindle on the return track.
  const int64_t expectedFrom =
      w.routeIndex > 0 ? w.itinerary[std::size_t(w.routeIndex - 1)] : (w.reworkCount > 0 ? 7 : 0);
  if (w.from != expectedFrom) return false;

  // A piece cannot have been reworked more often than products were taken apart. Its pass records
  // must match reworkCount, up to passLimit.
  if (!within(w.reworkCount, 0, lab.disassembledCount)) return false;
  if (count(w.priorPasses.size()) != std::min(w.reworkCount, MaterialLab::passLimit)) return false;

  if (!within(w.delayTicks, 0, 30)) return false;
  // A delay is allowed only on the return track from the spindle to the intake, before the piece
  // sets off.
  if (w.delayTicks != 0 &&
      (w.to != MaterialLab::intake || w.from != MaterialLab::assemblySpindle || w.phase != 0.0f))
    return false;
  if (!within(w.arrivedAt, 0, lab.tick)) return false;

  if (!finite(w.position)) return false;
  const glm::vec3 p = w.position;
  // Pieces must stay within 48 of the origin.
  if (!(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) < 48.0f)) return false;

  for (const float unit : {w.phase, w.process, w.preload, w.orientation, w.formed, w.magnetization})
    if (!withinUnit(unit)) return false;
  if (!within(w.exposure, 0.0f, 1.0001f)) return false;
  // The bound is 32 because the turn count is stored here as a float.
  if (!within(w.initialProperty, 0.0f, 32.0f)) return false;
  if (!within(w.contactExposure, 0.0f, 1.0001f)) return false;
  if (!within(w.turns, 0, 32)) return false;

  // Each mark comes from a visit to the laser encoder, so that station's visits bound markCount.
  if (!within(w.markCount, 0, lab.stationVisits[MaterialLab::laserEncoder])) return false;
  if (count(w.marks.size()) != std::min(w.markCount, MaterialLab::markLimit)) return false;
  if (!std::all_of(w.marks.begin(), w.marks.end(), [](int64_t mark) { return within(mark, 1, codeLimit); }))
    return false;
  if (!within(w.code, 0, codeLimit)) return false;

  // A piece in the cell has one operation per finished station; a component also carries the join.
  if (count(w.history.size()) != w.routeIndex + (finished ? 1 : 0)) return false;
  if (finished && (w.to != MaterialLab::assemblySpindle || w.phase != 1.0f || w.process != 1.0f))
    return false;

  // Passes need strictly rising product ids and nondecreasing finish ticks. Each needs one
  // operation per route station.
  int64_t previousProduct = 0;
  int64_t previousFinish = 0;
  for (const MaterialPass& pass : w.priorPasses) {
    if (pass.productID <= previousProduct || pass.productID > lab.assembledCount) return false;
    if (pass.finishedAt < previousFinish || pass.finishedAt > lab.tick) return false;
    if (!MaterialLab::validRoute(pass.itinerary)) return false;
    if (pass.history.size() != pass.itinerary.size()) return false;
    if (!within(pass.turns, 0, 32) || !within(pass.code, 0, codeLimit)) return false;
    if (!withinUnit(pass.formed) || !withinUnit(pass.magnetization) || !withinUnit(pass.orientation))
      return false;
    if (!within(pass.markCount, 0, w.markCount)) return false;
    if (!validOperations(pass.history, pass.itinerary, previousFinish, pass.finishedAt)) return false;
    previousProduct = pass.productID;
    previousFinish = pass.finishedAt;
  }

  // The current history may not begin before the last pass finished.
  if (!validOperations(w.history, w.itinerary, previousFinish, lab.tick)) return false;

  ledger.counts[std::size_t(w.kind)] += 1;
  return true;
}

bool validProduct(const MaterialLab& lab, const MaterialProduct& product, Ledger& ledger) {
  // Exactly three components: the type holds three, and the decoder refuses any other count.
  if (!withinUnit(product.quality) || !withinUnit(product.flux)) return false;
  if (!within(product.finishedAt, 0, lab.tick)) return false;
  if (!within(product.code, 0, codeLimit)) return false;
  // The max keeps the range from being empty when assembledCount is 0.
  if (!within(product.id, 1, std::max<int64_t>(lab.assembledCount, 1))) return false;
  // insert returns false in second for an id already seen.
  if (!ledger.productIDs.insert(product.id).second) return false;
  for (int64_t k = 0; k < MaterialLab::materialCount; ++k) {
    const MaterialPiece& component = product.components[std::size_t(k)];
    // Component k must be of kind k and meet the rules for a finished piece. Because the ledger is
    // shared, its id may not repeat any other piece's.
    if (component.kind != k || !inspect(lab, component, true, ledger)) return false;
  }
  return true;
}

} // namespace

bool MaterialLab::validateCheckpoint() const {
  if (!within(tick, 0, tickLimit) || !within(feedCursor, 0, 2)) return false;
  if (!withinUnit(opticalInput) || !withinUnit(assemblyProgress)) return false;

  // Every per-station and per-material array has its length by type; the decoder refuses any other.
  for (const auto* values : {&drive, &trim, &channels, &motion, &load})
    if (!std::all_of(values->begin(), values->end(), withinUnit)) return false;
  for (const float shaft : shafts)
    if (!(shaft >= 0.0f && shaft < 2048.0f)) return false;
  for (const auto& row : links)
    for (const float gain : row)
      if (!(std::fabs(gain) <= 1.0f)) return false;

  for (const glm::vec3& p : positions) {
    if (!finite(p)) return false;
    // Stations lie within 16 of the origin in x and 12 in z, at heights from 1 to 9.
    if (!(std::fabs(p.x) <= 16.0f && p.y >= 1.0f && p.y <= 9.0f && std::fabs(p.z) <= 12.0f)) return false;
  }
  for (const auto& route : routes)
    if (!validRoute(route)) return false;
  for (const auto* amounts : {&stock, &received, &scrap})
    for (const int64_t amount : *amounts)
      if (!within(amount, 0, 4096)) return false;

  if (count(pieces.size()) > pieceLimit || products.size() > 4096) return false;
  if (!within(assembledCount, 0, tick) || !within(disassembledCount, 0, assembledCount)) return false;
  // Every product ever joined is in the archive, installed, or was taken apart.
  if (assembledCount != count(products.size()) + (installed ? 1 : 0) + disassembledCount) return false;

  for (const int64_t visits : stationVisits)
    if (!within(visits, 0, tick)) return false;
  // Each join adds one spindle visit, so the two counts must be equal.
  if (stationVisits[assemblySpindle] != assembledCount) return false;
  if (!within(nextID, 1, idLimit + 1)) return false;

  // This is the same spacing rule as move, applied to every pair; a NaN fails it.
  for (int64_t i = 0; i < stationCount; ++i) {
    for (int64_t j = i + 1; j < stationCount; ++j) {
      const float dx = positions[std::size_t(i)].x - positions[std::size_t(j)].x;
      const float dz = positions[std::size_t(i)].z - positions[std::size_t(j)].z;
      if (!(dx * dx + dz * dz >= separation)) return false;
    }
  }

  Ledger ledger;
  // There is one slot per id below nextID; slot 0 stays unused.
  ledger.workpieceIDs.assign(std::size_t(nextID), false);
  ledger.productIDs.reserve(products.size() + 1);
  for (const MaterialPiece& piece : pieces)
    if (!inspect(*this, piece, false, ledger)) return false;
  for (const MaterialProduct& product : products)
    if (!validProduct(*this, product, ledger)) return false;
  if (installed && !validProduct(*this, *installed, ledger)) return false;

  // Every id ever issued belongs to a workpiece that still exists somewhere or was scrapped.
  int64_t issued = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    // With received 10, stock 4 and scrap 1, exactly five pieces of that material must be found in
    // the cell or in products.
    if (stock[k] + ledger.counts[k] + scrap[k] != received[k]) return false;
    issued += ledger.counts[k] + scrap[k];
  }
  // Ids are issued from 1 upward, so nextID 5 needs four pieces found or scrapped.
  return issued == nextID - 1;
}

} // namespace vantorel
