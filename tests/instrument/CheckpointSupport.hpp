#pragma once

#include "instrument/VantorelCheckpoint.hpp"

namespace vantorel::testing {

// A laboratory that has worked for a while: pieces in the cell, some reworked (with prior passes) and
// some waiting on the return track, archived products and an installed one.
inline MaterialLab workedLab() {
  MaterialLab lab = MaterialLab::init();
  for (int k = 0; k < 2160; ++k) lab.step();
  MaterialProduct first = lab.products.front();
  lab.products.erase(lab.products.begin());
  lab.installed = std::move(first);
  lab.reclaimProduct(0);
  for (int k = 0; k < 1200; ++k) lab.step();
  lab.reclaimProduct(0);
  for (int k = 0; k < 5; ++k) lab.step();
  return lab;
}

// An optical model with packets in flight, some of them servo-sampled.
inline VantorelSimulation workedModel() {
  VantorelSimulation model;
  model.servo = VantorelSimulation::ServoState{};
  model.feedback = 0.9f;
  for (int k = 0; k < 3000; ++k) {
    if (k % 400 == 0)
      for (int q = 0; q < 16; ++q) model.launch();
    model.step();
  }
  return model;
}

// A valid format-2 checkpoint with every optional key present.
inline VantorelCheckpoint workedCheckpoint() {
  VantorelCheckpoint checkpoint;
  checkpoint.machine = workedModel();
  checkpoint.speed = 2;
  checkpoint.running = false;
  checkpoint.trails = false;
  checkpoint.selected = 3;
  checkpoint.material = workedLab();
  checkpoint.materialWorkspace = true;
  checkpoint.materialStation = 6;
  checkpoint.returnFeed = false;
  checkpoint.inspectedProductID = checkpoint.material->products.back().id;
  return checkpoint;
}

} // namespace vantorel::testing
