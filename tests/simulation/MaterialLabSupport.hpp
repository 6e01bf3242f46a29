#pragma once

#include "simulation/MaterialLab.hpp"

namespace vantorel::testing {

// A laboratory that does nothing by itself: no feed, no drive, no couplings, so every channel stays
// where a test puts it (a channel of 1 with drive 1 and trim 1 stays at 1).
inline MaterialLab quietLab() {
  MaterialLab lab = MaterialLab::init();
  lab.autoFeed = false;
  lab.drive.fill(0.0f);
  for (auto& row : lab.links) row.fill(0.0f);
  return lab;
}

// Holds a station's channel at 1 from tick to tick (target min(1.35, 1) with nothing else attached).
inline void holdFullChannel(MaterialLab& lab, int station) {
  lab.drive[station] = 1.0f;
  lab.trim[station] = 1.0f;
  lab.links[station].fill(0.0f);
  lab.channels[station] = 1.0f;
}

// A workpiece standing at `station` on the route 0 → station → 7 (or 0 → 7), as a feed and the
// finished earlier visits would leave it.
inline MaterialPiece standingPiece(const MaterialLab& lab, int64_t kind, int64_t station) {
  MaterialPiece w;
  w.kind = kind;
  w.itinerary =
      station == 0 || station == 7 ? std::vector<int64_t>{0, 7} : std::vector<int64_t>{0, station, 7};
  w.routeIndex = station == 0 ? 0 : 1;
  w.from = 0;
  w.to = station;
  w.phase = 1.0f;
  w.position = lab.positions[station];
  if (station != 0) w.history.push_back(MaterialOperation{0, 0, 1.0f, 1.0f, false});
  return w;
}

// Adds a workpiece directly to the cell, keeping the books: it comes out of stock and takes the next id.
inline void addPiece(MaterialLab& lab, MaterialPiece w) {
  w.id = lab.nextID++;
  lab.stock[w.kind] -= 1;
  lab.pieces.push_back(std::move(w));
}

} // namespace vantorel::testing
