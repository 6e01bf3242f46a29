#pragma once

#include "simulation/MaterialLab.hpp"

// Laboratories for the benchmarks: the one the running instrument settles into, and a full cell.
namespace vantorel::labbench {

// The laboratory as the running instrument starts with it: init() through the warm-up (2160 + 330 ticks).
inline MaterialLab settledLab() {
  MaterialLab lab = MaterialLab::init();
  for (int t = 0; t < 2490; ++t) lab.step();
  return lab;
}

// The settled laboratory with its cell filled to the 144 workpieces a feed allows.
inline MaterialLab fullLab() {
  MaterialLab lab = settledLab();
  while (lab.generate()) {
    if (lab.stock[0] + lab.stock[1] + lab.stock[2] >= 200) break;
  }
  while (lab.pieces.size() < 144) lab.feedSet();
  return lab;
}

// A full cell stepped on so that the stations hold workpieces that have been worked, then filled again.
inline MaterialLab workedFullLab() {
  MaterialLab lab = fullLab();
  for (int t = 0; t < 600; ++t) lab.step();
  while (lab.pieces.size() < 144) lab.feedSet();
  return lab;
}

} // namespace vantorel::labbench
