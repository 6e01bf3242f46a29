/*
 * Advances workpieces through their stations. processStations works the head of each station's
 * queue: it raises process by the channel divided by the dwell time, and transform recomputes the
 * station's property from the value the piece had on arrival. When process reaches 1, or the
 * station is bypassed, finishStation logs the operation, lets the laser encoder add a mark, and
 * points the piece at the next station. finishAtSpindle either scraps what stands at the spindle
 * or advances assembly while one head of each material waits. join then turns those three pieces
 * into a product. Heads are indexes into pieces; only join and the reject chute remove pieces.
 */
#include "simulation/MaterialLab.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vantorel {

void MaterialLab::processStations(const Heads& heads) {
  // This covers the stations before the spindle; a negative head means that queue is empty.
  for (size_t s = 0; s < assemblySpindle; ++s) {
    const int64_t index = heads.station[s];
    if (index < 0) continue;
    if (bypass[s]) {
      finishStation(index);
      continue;
    }
    assert(index < static_cast<int64_t>(pieces.size()) && "a queue head is an index into pieces");
    MaterialPiece& h = pieces[index];
    const float channel = channels[s];
    // A head still sliding onto the station is not worked on yet.
    if (!(channel > 0.075f) || !(distance(h.position, positions[s]) < 0.2f)) continue;
    // The step is capped so that process never passes 1. With channel 0.5 and a dwell of 10, the
    // piece gains 0.05 a tick and finishes after 20 ticks.
    const float increment = std::min(channel / dwellTicks[s], 1.0f - h.process);
    // Contact exposure grows only while process lies between 0.2 and 0.82, by the channel times
    // the rise of that ramp over this step. A step from 0.1 to 0.3 counts only the part above 0.2.
    if (s == 4) {
      h.contactExposure += channel * (unitClamp((h.process + increment - 0.2f) / 0.62f) -
                                      unitClamp((h.process - 0.2f) / 0.62f));
    }
    h.process += increment;
    // A full pass at a steady channel ends with exposure equal to that channel, since the steps
    // sum to 1.
    h.exposure += channel * increment;
    transform(h);
    // The tolerance lets the float rounding of the summed steps still finish the station.
    if (h.process >= 0.999999f) finishStation(index);
  }
}

void MaterialLab::transform(MaterialPiece& piece) {
  if (piece.kind < 0 || piece.kind >= materialCount) return;
  const auto k = static_cast<size_t>(piece.kind);
  // The clamp makes a NaN or negative exposure count as 0.
  const float e = unitClamp(piece.exposure);
  const float initial = piece.initialProperty;
  const float process = piece.process;
  // Each property is recomputed from its value on arrival, never accumulated.
  switch (piece.to) {
  case 1:
    piece.preload = unitClamp(initial + e * (1.0f - initial));
    break;
  case 2:
    piece.orientation = unitClamp(initial + (1.0f - initial) * (0.12f * process + 0.85f * e));
    break;
  case 3:
    // New turns are added to the earlier count and capped at 32. With initial 3, process 1,
    // exposure 0.5 and factor 1, this gives 3 + round(8) = 11.
    piece.turns = std::min<int64_t>(
        truncate(initial) + truncate(std::round((2.0f * process + 12.0f * e) * turnsFactors[k])), 32);
    break;
  case 4:
    // The gain needs both the process ramp and the contact exposure gathered during this pass. It
    // is scaled from 0.7 to 1.0 by the preload.
    piece.formed = unitClamp(
        initial + (1.0f - initial) * formedFactors[k] *
                      (0.16f * unitClamp((process - 0.2f) / 0.62f) + 0.82f * piece.contactExposure) *
                      (0.7f + 0.3f * piece.preload));
    break;
  case 6:
    // The turn count scales the gain from 0.38 with no turns up to 1.0 at seven or more.
    piece.magnetization =
        unitClamp(initial + e * (1.0f - initial) * magnetizationFactors[k] *
                                (0.38f + 0.62f * std::min(static_cast<float>(piece.turns) / 7.0f, 1.0f)));
    break;
  default:
    break;
  }
}

void MaterialLab::finishStation(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(pieces.size())) return;
  MaterialPiece& w = pieces[index];
  // Station 7 is never finished here: the join or the reject chute ends a workpiece's itinerary.
  if (w.to < 0 || w.to >= assemblySpindle || w.routeIndex < 0 ||
      w.routeIndex + 1 >= static_cast<int64_t>(w.itinerary.size()))
    return;
  const int64_t next = w.itinerary[w.routeIndex + 1];
  if (!(next >= 0 && next < stationCount)) return;
  const auto s = static_cast<size_t>(w.to);

  const float e = unitClamp(w.exposure);
  // Output is the mean channel over the pass (exposure over process), or 0 when no work was done.
  const float output = w.process > 0.0f ? unitClamp(e / w.process) : 0.0f;
  w.history.push_back(MaterialOperation{w.to, tick, output, w.process, bypass[s]});

  if (s == laserEncoder && !bypass[laserEncoder]) {
    // The mark mixes the id, code, exposure, optical input and encoder shaft. The % 4095 + 1 keeps
    // a nonnegative sum within 1..4095, and the code is folded the same way.
    const int64_t m =
        ((31 * w.id + 17 * w.code + truncate(std::round(1023.0f * e)) +
          5 * truncate(std::round(255.0f * opticalInput)) + truncate(8.0f * shafts[laserEncoder])) %
         4095) +
        1;
    // Only the last markLimit marks are kept, while markCount keeps counting.
    if (static_cast<int64_t>(w.marks.size()) >= markLimit) w.marks.erase(w.marks.begin());
    w.marks.push_back(m);
    w.markCount += 1;
    w.code = ((131 * w.code + m) % 4095) + 1;
  }

  stationVisits[s] += 1;

  w.routeIndex += 1;
  w.arrivedAt = tick;
  w.from = w.to;
  w.to = next;
  // A repeated station in the itinerary: it is already standing there.
  w.phase = next == w.from ? 1.0f : 0.0f;
  w.process = 0.0f;
  w.exposure = 0.0f;
  w.contactExposure = 0.0f;
  // The property the next station changes is saved so transform can recompute from it. Turns are
  // saved as a float, which is why checkpoints allow initialProperty up to 32.
  switch (next) {
  case 1:
    w.initialProperty = w.preload;
    break;
  case 2:
    w.initialProperty = w.orientation;
    break;
  case 3:
    w.initialProperty = static_cast<float>(w.turns);
    break;
  case 4:
    w.initialProperty = w.formed;
    break;
  case 6:
    w.initialProperty = w.magnetization;
    break;
  default:
    w.initialProperty = 0.0f;
    break;
  }
}

void MaterialLab::finishAtSpindle(const Heads& heads) {
  if (bypass[assemblySpindle]) {
    // Reject chute: everything standing at the spindle is scrapped, keeping the order of the rest.
    assemblyProgress = 0.0f;
    std::erase_if(pieces, [this](const MaterialPiece& w) {
      // Pieces still travelling to the spindle stay.
      if (w.to != assemblySpindle || w.phase != 1.0f) return false;
      assert(w.kind >= 0 && w.kind < materialCount && "a piece in the cell is of one of the three materials");
      scrap[w.kind] += 1;
      return true;
    });
    return;
  }
  const bool complete =
      std::all_of(heads.material.begin(), heads.material.end(), [](int64_t h) { return h >= 0; });
  // Assembly needs a head in all three material queues and a channel above 0.075; otherwise the
  // progress is left as it is.
  if (!complete || !(channels[assemblySpindle] > 0.075f)) return;
  assemblyProgress =
      std::min(assemblyProgress + channels[assemblySpindle] / dwellTicks[assemblySpindle], 1.0f);
  for (const int64_t h : heads.material) {
    assert(h < static_cast<int64_t>(pieces.size()) && "a complete set of heads indexes three pieces");
    pieces[h].process = assemblyProgress;
  }
  if (assemblyProgress >= 1.0f) join({heads.material[0], heads.material[1], heads.material[2]});
}

void MaterialLab::join(const std::vector<int64_t>& indexes) {
  // Index k must hold a piece of kind k; a mismatch or bad index returns without changes.
  if (indexes.size() != 3) return;
  for (size_t k = 0; k < 3; ++k) {
    const int64_t index = indexes[k];
    if (index < 0 || index >= static_cast<int64_t>(pieces.size())) return;
    if (pieces[index].kind != static_cast<int64_t>(k)) return;
  }

  MaterialProduct product;
  for (size_t k = 0; k < 3; ++k) {
    product.components[k] = pieces[indexes[k]];
    // The join closes each component's history, giving it routeIndex + 1 entries.
    product.components[k].history.push_back(
        MaterialOperation{assemblySpindle, tick, channels[assemblySpindle], 1.0f, false});
  }
  const MaterialPiece& alloy = product.components[0];
  const MaterialPiece& copper = product.components[1];
  const MaterialPiece& ceramic = product.components[2];
  const auto marked = std::count_if(product.components.begin(), product.components.end(),
                                    [](const MaterialPiece& c) { return !c.marks.empty(); });
  // Five terms, each in 0..1, are averaged: capped copper turns over 8, alloy formed, copper
  // magnetization, ceramic orientation, and the share of marked components. The result is scaled
  // by 0.76 to 1.0 with the channel, so all terms at 1 with channel 0.5 give 0.88.
  product.quality = unitClamp(((std::min(static_cast<float>(copper.turns) / 8.0f, 1.0f) +
                                (alloy.formed + copper.magnetization + ceramic.orientation)) +
                               static_cast<float>(marked) / 3.0f) /
                              5.0f * (0.76f + 0.24f * channels[assemblySpindle]));
  // Copper's magnetization counts twice: half alone and half within the sum of all three.
  product.flux = unitClamp(0.5f * copper.magnetization +
                           0.5f * (alloy.magnetization + copper.magnetization + ceramic.magnetization));
  int64_t code = 0;
  for (const MaterialPiece& c : product.components) code = (37 * code + c.code) % 4096;
  product.code = code;

  assembledCount += 1;
  // Product ids run 1, 2, 3 in joining order.
  product.id = assembledCount;
  product.finishedAt = tick;
  products.push_back(std::move(product));
  stationVisits[assemblySpindle] += 1;

  // Highest index first, so that the other indexes stay valid.
  std::array<int64_t, 3> order{indexes[0], indexes[1], indexes[2]};
  std::sort(order.begin(), order.end(), std::greater<>());
  for (const int64_t index : order) pieces.erase(pieces.begin() + index);
  assemblyProgress = 0.0f;
}

} // namespace vantorel
