#include "simulation/VantorelLayout.hpp"
#include "simulation/VantorelSimulation.hpp"

#include <cmath>
#include <cstddef>
#include <random>
#include <unordered_set>

namespace vantorel {

namespace {

constexpr int64_t counterLimit = int64_t(1) << 46;
constexpr uint64_t serialLimit = uint64_t(1) << 43;

bool within(int64_t value, int64_t low, int64_t high) {
  return value >= low && value <= high;
}

bool withinUnit(float value) {
  return value >= 0.0f && value <= 1.0f; // false for NaN
}

float distance(glm::vec3 a, glm::vec3 b) {
  const glm::vec3 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Packet ids come from the file, so a plain identity hash would let a crafted list of ids pile into one
// bucket; a keyed mix keeps the uniqueness test linear.
struct PacketIDHash {
  std::size_t operator()(uint64_t id) const { return std::size_t(VantorelSimulation::mix(id ^ key())); }

  static uint64_t key() {
    static const uint64_t value = [] {
      std::random_device device;
      return (uint64_t(device()) << 32) ^ uint64_t(device());
    }();
    return value;
  }
};

bool validServo(const VantorelSimulation& m) {
  const VantorelSimulation::ServoState& s = *m.servo;
  if (!within(s.trim, -90, 90)) return false;
  // Rule 4 has already put tuning in 0...1, so the nominal offset is 0...180.
  const int64_t n = m.nominalCutoff() - 463;
  if (!within(n + s.trim, 0, 180)) return false;
  if (!within(s.received, 0, 15)) return false;
  if (!within(s.imbalance, -s.received, s.received)) return false;
  if ((m.topology == 2 || m.topology == 3) && (s.trim != 0 || s.received != 0 || s.imbalance != 0))
    return false;
  return true;
}

// Rules 3 to 12 of one packet, in order.
bool validPacket(const VantorelPacket& p) {
  if (p.from != 0 && p.from != 1 && p.from != 4 && p.from != 5) return false;
  if (!within(p.to, 1, 5)) return false;
  if (p.from == p.to) return false;
  if (!within(p.energy, 1, 8)) return false;
  if (!within(p.passes, 0, 8 - p.energy)) return false;
  const int64_t edge = VantorelLayout::indexTable()[p.from * VantorelLayout::nodeCount + p.to];
  if (p.duration != VantorelLayout::tracks()[edge].duration) return false;
  if (!(p.age >= 0 && p.age < p.duration)) return false;
  if (p.isAmber ? !within(p.wavelength, 554, 625) : !within(p.wavelength, 481, 552)) return false;
  if (p.servoSampleNM && (!within(*p.servoSampleNM, 463, 643) || p.from != 1 || (p.to != 2 && p.to != 3)))
    return false;
  const glm::vec3 onTrack = VantorelLayout::point(p.from, p.to, float(p.age) / float(p.duration));
  if (!(distance(onTrack, p.currentPosition) < 0.0002f)) return false;
  if (!(distance(p.currentPosition, p.previousPosition) < 0.05f)) return false;
  return true;
}

} // namespace

bool VantorelSimulation::validateCheckpoint() const {
  for (const int64_t counter :
       {tick, emitted, dissipated, inFlight, correct, amberStored, cyanStored, loopPasses})
    if (!within(counter, 0, counterLimit)) return false;
  if (!within(topology, 0, 3)) return false;
  if (!std::isfinite(tuning)) return false;
  if (!withinUnit(feedback) || !withinUnit(tuning) || !std::isfinite(feedback)) return false;

  if (patch.prismAmber < 2 || patch.prismAmber > 5) return false;
  if (patch.prismCyan < 2 || patch.prismCyan > 5) return false;
  if (patch.relayOut != 1 && patch.relayOut != 2 && patch.relayOut != 3 && patch.relayOut != 5) return false;
  if (patch.mirrorOut < 1 || patch.mirrorOut > 4) return false;

  // stationVisits and lastEvents are fixed at six entries by their type; the decoder refuses any other
  // length.
  for (const int64_t visits : stationVisits)
    if (!within(visits, 0, counterLimit)) return false;
  for (const int64_t event : lastEvents)
    if (!within(event, -120, tick)) return false;
  if (!within(queued, 0, counterLimit)) return false;

  // Counting rules; every term is bounded by the ranges above, so no sum overflows.
  if (serial > serialLimit) return false;
  if (emitted != 8 * int64_t(serial)) return false;
  if (stationVisits[0] != int64_t(serial)) return false;
  if (loopPasses != stationVisits[4]) return false;
  if (amberStored + cyanStored < correct) return false;
  if (amberStored + cyanStored + inFlight + dissipated != emitted) return false;

  if (servo && !validServo(*this)) return false;

  std::unordered_set<uint64_t, PacketIDHash> ids;
  ids.reserve(particles.size());
  int64_t energy = 0;
  for (const VantorelPacket& p : particles) {
    if (p.id >= serial) return false;
    if (!ids.insert(p.id).second) return false;
    if (!validPacket(p)) return false;
    // At most 8 per packet, and a file that fits in memory holds far fewer than 2^59 packets.
    energy += p.energy;
  }
  return energy == inFlight;
}

} // namespace vantorel
