/*
 * Steps the optical bench one tick at a time. Packets launched at the emitter follow the layout's
 * tracks, and on reaching a node they are handed to that node's arrival rule, which either routes
 * them onto the next leg or ends them. Every random choice comes from draw(), a hash of the seed,
 * packet id, pass count and draw number, so a packet's draws can be recomputed at any arrival.
 * Quanta stay balanced: each launch adds 8 to emitted and inFlight, each charging relay or mirror
 * visit moves 1 to dissipated, and a receiver stores the rest. The optional servo adjusts the
 * cutoff trim from batches of receiver arrivals.
 */
#include "simulation/VantorelSimulation.hpp"

#include "simulation/UnitClamp.hpp"
#include "simulation/VantorelLayout.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel {

namespace {

constexpr int64_t emitter = 0;
constexpr int64_t prism = 1;
constexpr int64_t amberReceiver = 2;
constexpr int64_t cyanReceiver = 3;
constexpr int64_t relay = 4;
constexpr int64_t mirror = 5;

constexpr int64_t separator = 0;
constexpr int64_t resonator = 1;
constexpr int64_t bypass = 2;
constexpr int64_t patchMode = 3;

constexpr uint64_t colourDraw = 1;
constexpr uint64_t wavelengthDraw = 2;
constexpr uint64_t jitterDraw = 3;
constexpr uint64_t loopBackDraw = 4;

constexpr int64_t packetEnergy = 8;
// Tuning 0 gives 463 nm and tuning 1 gives 463 + 180 = 643 nm. The servo also keeps the effective
// cutoff inside this range.
constexpr int64_t lowestCutoff = 463;
constexpr int64_t highestCutoff = 643;
constexpr int64_t trimLimit = 90;
constexpr int64_t servoWindow = 12; // nm between a sample's cutoff and the current one
constexpr int64_t servoBatch = 16;  // samples per adjustment

// std::round takes halves away from zero, so 89.5 gives 90 and -2.5 gives -3.
int64_t roundHalfAway(float value) {
  return int64_t(std::round(value));
}

} // namespace

int64_t VantorelPatch::amberTarget() const {
  return prismAmber >= 2 && prismAmber <= 5 ? prismAmber : 2;
}

int64_t VantorelPatch::cyanTarget() const {
  return prismCyan >= 2 && prismCyan <= 5 ? prismCyan : 3;
}

// 4 is excluded because the relay has no edge to itself, and route would refuse it.
int64_t VantorelPatch::relayTarget() const {
  return relayOut == 1 || relayOut == 2 || relayOut == 3 || relayOut == 5 ? relayOut : 5;
}

// 5 is excluded for the same reason: the mirror has no edge to itself.
int64_t VantorelPatch::mirrorTarget() const {
  return mirrorOut >= 1 && mirrorOut <= 4 ? mirrorOut : 1;
}

// edgeIndex is -1 when next equals the current end or lies outside 0...5. In that case the packet
// keeps its leg. Otherwise age restarts at 0, and the position stays at the node until the next
// step moves it.
void VantorelPacket::route(int64_t next) {
  const int64_t e = VantorelLayout::edgeIndex(to, next);
  if (e < 0) return;
  from = to;
  to = next;
  age = 0;
  duration = VantorelLayout::tracks()[e].duration;
}

std::vector<VantorelPacket> VantorelSimulation::reservedParticles() {
  std::vector<VantorelPacket> packets;
  packets.reserve(256);
  return packets;
}

uint64_t VantorelSimulation::mix(uint64_t z) {
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ull;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBull;
  z ^= z >> 31;
  return z;
}

// The result depends only on these four inputs, so a packet's jitter and loop-back draws follow
// from its id and pass count alone. Because passes feeds in, they differ on each trip round the
// loop.
uint64_t VantorelSimulation::draw(uint64_t seed, uint64_t id, int64_t passes, uint64_t k) {
  const uint64_t base = (seed ^ (id * 0x9E3779B97F4A7C15ull)) + uint64_t(passes) * 0x94D049BB133111EBull;
  return mix(base + k * 0xD1B54A32D192ED03ull);
}

// For example, tuning 0.5 gives 463 + 90 = 553 nm.
int64_t VantorelSimulation::nominalCutoff(float tuning) {
  return lowestCutoff + roundHalfAway(tuning * 180.0f);
}

int64_t VantorelSimulation::nominalCutoff() const {
  return nominalCutoff(tuning);
}

int64_t VantorelSimulation::effectiveCutoff() const {
  return nominalCutoff() + (servo ? servo->trim : 0);
}

void VantorelSimulation::registerVisit(int64_t node) {
  if (node < 0 || node >= VantorelLayout::nodeCount) return;
  stationVisits[node] += 1;
  lastEvents[node] = tick;
}

void VantorelSimulation::launch() {
  // Ids are the serial before incrementing, so they run 0, 1, 2, ... in launch order.
  const uint64_t id = serial;
  serial += 1;

  VantorelPacket packet;
  packet.id = id;
  // Colour is the low bit of draw 1. Draw 2 modulo 72 is added to the colour's base, giving
  // 554...625 for amber and 481...552 for cyan, so every amber wavelength lies above every cyan
  // one.
  packet.isAmber = (draw(seed, id, 0, colourDraw) & 1) == 1;
  packet.wavelength = (packet.isAmber ? 554 : 481) + int64_t(draw(seed, id, 0, wavelengthDraw) % 72);
  // Bypass alternates receivers by id, whatever the colour, so both receivers fill evenly.
  const int64_t destination = topology == bypass ? (id % 2 == 0 ? amberReceiver : cyanReceiver) : prism;
  packet.energy = packetEnergy;
  packet.from = emitter;
  packet.to = destination;
  packet.currentPosition = VantorelLayout::nodePositions()[emitter];
  packet.previousPosition = packet.currentPosition;
  packet.age = 0;
  // The prism and both receivers are base edges from the emitter, so edgeIndex finds an edge here.
  packet.duration = VantorelLayout::tracks()[VantorelLayout::edgeIndex(emitter, destination)].duration;
  packet.passes = 0;
  particles.push_back(packet);

  emitted += packetEnergy;
  inFlight += packetEnergy;
  registerVisit(emitter);
}

void VantorelSimulation::step() {
  tick += 1;
  // On a multiple of 6 both the cadence and the queue can fire, launching two packets. New packets
  // are appended, so they also advance one tick in this step.
  if (powerOn && tick % 6 == 0) launch();
  if (queued >= 1 && tick % 2 == 0) {
    launch();
    queued -= 1;
  }

  // Fetched once per step: a packet on its track at an age within its leg reads its position from the
  // table; anything else (a state no step reaches) takes the general lookup.
  const VantorelLayout::PositionTable& table = VantorelLayout::positionTable();
  const glm::vec3* positions = table.positions.data();
  // Arrivals only remove packets, so the list's storage stays where it is for the whole walk.
  VantorelPacket* const packets = particles.data();
  size_t count = particles.size();
  size_t i = 0;
  while (i < count) {
    VantorelPacket& packet = packets[i];
    packet.previousPosition = packet.currentPosition;
    packet.age += 1;
    const bool onBench = uint64_t(packet.from) < uint64_t(VantorelLayout::nodeCount) &&
                         uint64_t(packet.to) < uint64_t(VantorelLayout::nodeCount);
    const VantorelLayout::PositionTable::Leg* leg =
        onBench ? &table.legs[size_t(packet.from * VantorelLayout::nodeCount + packet.to)] : nullptr;
    // The table path needs the packet's duration to match its track's and 0 <= age <= duration.
    // The unsigned casts make negative values fail the same comparisons. At age == duration it
    // reads the track's last sample, the end node.
    if (leg && leg->duration > 0 && packet.duration == leg->duration &&
        uint64_t(packet.age) <= uint64_t(packet.duration)) {
      packet.currentPosition = positions[leg->start + packet.age];
    } else {
      packet.currentPosition =
          VantorelLayout::point(packet.from, packet.to, float(packet.age) / float(packet.duration));
    }
    // A packet arrives on the tick its age reaches its duration.
    if (packet.age < packet.duration) {
      ++i;
      continue;
    }

    // The visit is counted before the rule runs, so a packet that ends here still counts.
    registerVisit(packet.to);
    bool goesOn = false;
    switch (packet.to) {
    case prism:
      goesOn = arriveAtPrism(packet);
      break;
    case amberReceiver:
    case cyanReceiver:
      goesOn = arriveAtReceiver(packet);
      break;
    case relay:
      goesOn = arriveAtRelay(packet);
      break;
    case mirror:
      goesOn = arriveAtMirror(packet);
      break;
    default:
      break;
    }
    if (goesOn) {
      ++i;
      continue;
    }
    // Constant-time removal; the packet moved into slot i is processed in this same tick.
    if (i + 1 != count) packet = particles.back();
    particles.pop_back();
    count -= 1;
  }
}

bool VantorelSimulation::arriveAtPrism(VantorelPacket& packet) {
  // The jitter half-width shrinks with passes: 26 on the first arrival, 13 after one relay pass, 8
  // after two, and never below 2. A reading at or above the cutoff goes to the amber side.
  const int64_t spread = std::max<int64_t>(2, 26 / (packet.passes + 1));
  const int64_t jitter =
      int64_t(draw(seed, packet.id, packet.passes, jitterDraw) % uint64_t(2 * spread + 1)) - spread;
  const int64_t reading = packet.wavelength + jitter;
  const int64_t nominal = nominalCutoff();
  const int64_t cutoff = nominal + (servo ? servo->trim : 0);
  const bool amberSide = reading >= cutoff;

  // Cleared on each prism arrival, so only a decision that sent the packet straight to a receiver
  // can count for the servo.
  packet.servoSampleNM.reset();
  // Patch mode routes by side alone, with no loop-back draw and no servo sample.
  if (topology == patchMode) {
    packet.route(amberSide ? patch.amberTarget() : patch.cyanTarget());
    return true;
  }

  const int64_t distance = std::abs(reading - cutoff);
  const int64_t permille = roundHalfAway(feedback * 1000.0f);
  // r lies in 0...999 and is compared with permille, for example 620 for feedback 0.62. Separator
  // loops back only near the cutoff: within 25 nm on the first arrival, 12 after one pass, and 0
  // from pass 25 on. Resonator always loops on the first arrival and later by chance alone. Bypass
  // never loops.
  const int64_t r = int64_t(draw(seed, packet.id, packet.passes, loopBackDraw) % 1000);
  bool loopBack = false;
  if (topology == separator) loopBack = distance <= 25 / (packet.passes + 1) && r < permille;
  if (topology == resonator) loopBack = packet.passes == 0 || r < permille;
  if (loopBack) {
    packet.route(relay);
    return true;
  }
  // The cutoff used for this decision is recorded so that countServoSample can drop the sample if
  // the cutoff has since moved more than 12 nm.
  if ((topology == separator || topology == resonator) && servo) packet.servoSampleNM = cutoff;
  packet.route(amberSide ? amberReceiver : cyanReceiver);
  return true;
}

void VantorelSimulation::countServoSample(const VantorelPacket& packet) {
  if (topology > resonator || !servo || !packet.servoSampleNM) return;
  ServoState& state = *servo;
  const int64_t nominal = nominalCutoff();
  // A sample taken under a cutoff far from the current one says nothing about the current cutoff.
  if (std::abs(*packet.servoSampleNM - (nominal + state.trim)) > servoWindow) return;
  state.received += 1;
  // A cyan packet at the amber receiver read at or above the cutoff and pushes imbalance, and with
  // it the trim, up. An amber packet at the cyan receiver pushes them down.
  if (packet.to == amberReceiver && !packet.isAmber) state.imbalance += 1;
  if (packet.to == cyanReceiver && packet.isAmber) state.imbalance -= 1;
  if (state.received < servoBatch) return;
  // Once 16 samples are counted, a net imbalance of at least 2 moves the trim by 2 nm per unit
  // beyond the first, capped at 8 nm. For example, 3 gives +4, -2 gives -2, and 6 gives +8 instead
  // of 10.
  if (std::abs(state.imbalance) >= 2) {
    const int64_t sign = state.imbalance > 0 ? 1 : -1;
    const int64_t change = std::clamp<int64_t>(2 * (state.imbalance - sign), -8, 8);
    int64_t trim = state.trim + change;
    // Keeps the effective cutoff within 463...643 and |trim| within 90. For example, nominal 553
    // with trim 88 and a change of +8 gives 96, which both upper limits cut to 90.
    trim = std::max(trim, lowestCutoff - nominal);
    trim = std::max(trim, -trimLimit);
    trim = std::min(trim, highestCutoff - nominal);
    trim = std::min(trim, trimLimit);
    state.trim = trim;
  }
  // The batch restarts whether or not the trim moved.
  state.received = 0;
  state.imbalance = 0;
}

bool VantorelSimulation::arriveAtReceiver(VantorelPacket& packet) {
  countServoSample(packet);
  const bool atAmber = packet.to == amberReceiver;
  if (atAmber) {
    amberStored += packet.energy;
  } else {
    cyanStored += packet.energy;
  }
  // Conservation: the packet's remaining energy leaves inFlight here, so emitted always equals
  // amberStored + cyanStored + dissipated + inFlight.
  if (packet.isAmber == atAmber) correct += packet.energy;
  inFlight -= packet.energy;
  return false;
}

bool VantorelSimulation::arriveAtRelay(VantorelPacket& packet) {
  // In Separator and Resonator only the relay charges, so a packet launched with 8 quanta ends on
  // its eighth relay arrival unless a receiver takes it first.
  packet.energy -= 1;
  packet.passes += 1;
  loopPasses += 1;
  dissipated += 1;
  inFlight -= 1;
  if (packet.energy == 0) return false;
  packet.route(topology == patchMode ? patch.relayTarget() : mirror);
  return true;
}

bool VantorelSimulation::arriveAtMirror(VantorelPacket& packet) {
  // Only a leg straight from the prism (a Patch circuit) pays at the mirror.
  if (packet.from == prism) {
    packet.energy -= 1;
    inFlight -= 1;
    dissipated += 1;
    if (packet.energy == 0) return false;
  }
  // In the loop modes the mirror returns to the prism, closing prism → relay → mirror → prism.
  packet.route(topology == patchMode ? patch.mirrorTarget() : prism);
  return true;
}

// Builds a default model and carries over only the settings, seed, patch and servo engagement, the
// servo with a zeroed ServoState. Packets, counters, tick, serial, queue and lastEvents all return
// to their defaults.
void VantorelSimulation::reset() {
  VantorelSimulation fresh;
  fresh.tuning = unitClamp(tuning);
  fresh.feedback = unitClamp(feedback);
  fresh.topology = std::clamp<int64_t>(topology, 0, 3);
  fresh.seed = seed;
  fresh.powerOn = powerOn;
  fresh.patch = patch;
  if (servo) fresh.servo = ServoState{};
  *this = std::move(fresh);
}

Readings::Readings(const VantorelSimulation& model, double fps)
    : tick(model.tick), emitted(model.emitted), captured(model.amberStored + model.cyanStored),
      dissipated(model.dissipated), inFlight(model.inFlight), correct(model.correct),
      amberStored(model.amberStored), cyanStored(model.cyanStored), loopPasses(model.loopPasses),
      stationVisits(model.stationVisits), servoTrimNM(model.servo ? model.servo->trim : 0), fps(fps) {
  // servoTrimNM is 0 without a servo, so this equals effectiveCutoff().
  cutoffNM = model.nominalCutoff() + servoTrimNM;
}

} // namespace vantorel
