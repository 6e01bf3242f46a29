#pragma once

#include "instrument/Instrument.hpp"
#include "instrument/VantorelCheckpoint.hpp"
#include "platform/ViewportLink.hpp"
#include "platform/testing/FakeDialogs.hpp"
#include "platform/testing/FakeMainQueue.hpp"
#include "simulation/MaterialLab.hpp"
#include "simulation/VantorelLayout.hpp"
#include "simulation/VantorelSimulation.hpp"

#include <cstdint>
#include <vector>

// Experiments for the store benchmarks: the one the program starts with, and the largest ones that the
// validation accepts.
namespace vantorel::storebench {

struct Services {
  fakes::FakeDialogs dialogs;
  fakes::FakeMainQueue mainQueue;
  ViewportLink link;
  InstrumentServices bundle() {
    return InstrumentServices{dialogs, mainQueue, link, [] { return 0.0; }};
  }
};

// A finished component of kind k with the longest record a workpiece can carry: eight earlier passes
// over ten-station routes with full histories, and 64 kept marks.
inline MaterialPiece longestComponent(int64_t id, int64_t kind, int64_t firstPassProduct) {
  const std::vector<int64_t> route{0, 1, 2, 3, 4, 5, 6, 1, 2, 7};
  MaterialPiece w;
  w.id = id;
  w.kind = kind;
  w.itinerary = route;
  w.routeIndex = int64_t(route.size()) - 1;
  w.from = route[route.size() - 2];
  w.to = 7;
  w.phase = 1.0f;
  w.process = 1.0f;
  w.position = glm::vec3(8.6f, 3.0f, 0.8f);
  w.arrivedAt = 9000;
  w.reworkCount = 8;
  w.markCount = 64;
  w.marks.assign(64, 1 + id % 4095);
  w.code = id % 4096;
  w.turns = 17;
  w.formed = 0.37f;
  w.magnetization = 0.52f;
  w.orientation = 0.61f;
  w.preload = 0.44f;
  w.exposure = 0.83f;
  w.initialProperty = 12.5f;
  w.contactExposure = 0.29f;
  for (int64_t p = 0; p < 8; ++p) {
    MaterialPass pass;
    pass.productID = firstPassProduct + p;
    pass.finishedAt = 1000 * (p + 1);
    pass.itinerary = route;
    for (std::size_t k = 0; k < route.size(); ++k)
      pass.history.push_back(
          MaterialOperation{route[k], 1000 * p + 50 * int64_t(k), 0.71f, 1.0f, k % 3 == 0});
    pass.formed = 0.25f;
    pass.turns = 9;
    pass.code = 77;
    pass.magnetization = 0.125f;
    pass.orientation = 0.75f;
    pass.markCount = 12 + p;
    w.priorPasses.push_back(std::move(pass));
  }
  for (std::size_t k = 0; k < route.size(); ++k)
    w.history.push_back(MaterialOperation{route[k], 8100 + 90 * int64_t(k), 0.66f, 1.0f, false});
  return w;
}

// The largest laboratory that validates: 4096 products, every one of the 12288 ids that can be issued
// held by a component, each as long as a workpiece record gets.
inline MaterialLab largestLab() {
  MaterialLab lab = MaterialLab::init();
  lab.tick = 20000;
  lab.disassembledCount = 8;
  lab.assembledCount = 4096 + lab.disassembledCount;
  lab.stationVisits = {9000, 9000, 9000, 9000, 9000, 9000, 9000, lab.assembledCount};
  lab.stock = {0, 0, 0};
  lab.received = {4096, 4096, 4096};
  lab.products.reserve(4096);
  int64_t id = 1;
  for (int64_t p = 1; p <= 4096; ++p) {
    MaterialProduct product;
    product.id = p;
    product.quality = 0.8125f;
    product.flux = 0.4375f;
    product.code = p % 4096;
    product.finishedAt = 9990;
    for (int64_t k = 0; k < 3; ++k) product.components[std::size_t(k)] = longestComponent(id++, k, 4097);
    lab.products.push_back(std::move(product));
  }
  lab.nextID = id;
  return lab;
}

// Adds n packets at the start of the emitter-to-prism leg, with the counters that go with them.
inline void addPackets(VantorelSimulation& model, uint64_t n) {
  VantorelPacket p;
  p.energy = 8;
  p.from = 0;
  p.to = 1;
  p.wavelength = 500;
  p.duration = VantorelLayout::tracks()[VantorelLayout::edgeIndex(0, 1)].duration;
  p.currentPosition = VantorelLayout::point(0, 1, 0.0f);
  p.previousPosition = p.currentPosition;
  model.particles.reserve(model.particles.size() + n);
  for (uint64_t k = 0; k < n; ++k) {
    p.id = model.serial++;
    p.isAmber = k % 2 == 0;
    p.wavelength = p.isAmber ? 590 : 500;
    model.particles.push_back(p);
  }
  model.emitted += int64_t(8 * n);
  model.inFlight += int64_t(8 * n);
  model.stationVisits[0] += int64_t(n);
}

} // namespace vantorel::storebench
