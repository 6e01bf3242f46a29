/*
 * Tests of VantorelSimulation, a seeded packet model that runs on the bench layout. In the model
 * an emitter launches packets of eight quanta, a prism routes them against a wavelength cutoff, a
 * relay and a mirror loop them back at a cost of quanta, receivers store them, and an optional
 * servo trims the cutoff from samples taken at prism decisions. Helpers build powered-off models,
 * step a packet to the end of its leg, and list every invariant that must hold between steps, such
 * as conservation of quanta, packet ranges and servo bounds. The tests pin seeded results, launch
 * timing, routing per topology and patch, servo arithmetic, reset behaviour, and the determinism
 * of copies.
 */
#include "simulation/VantorelSimulation.hpp"

#include "simulation/VantorelLayout.hpp"

#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace vantorel {

namespace {

// Callers must pass an existing edge, because edgeIndex returns -1 for any other pair and that
// would index the track list out of bounds.
int64_t trackDuration(int64_t from, int64_t to) {
  return VantorelLayout::tracks()[VantorelLayout::edgeIndex(from, to)].duration;
}

// Every invariant a model keeps between steps; returns the first one broken, or an empty string.
std::string brokenInvariant(const VantorelSimulation& m) {
  // Each launch adds one serial, one emitter visit and eight quanta.
  if (m.emitted != 8 * int64_t(m.serial)) return "emitted != 8 * serial";
  if (m.stationVisits[0] != int64_t(m.serial)) return "emitter visits != serial";
  // Every emitted quantum is either stored at a receiver, still in a packet, or dissipated.
  if (m.emitted != m.amberStored + m.cyanStored + m.inFlight + m.dissipated) return "quanta not conserved";
  if (m.correct > m.amberStored + m.cyanStored) return "correct > captured";
  // Each arrival at node 4, the relay, counts as one loop pass.
  if (m.loopPasses != m.stationVisits[4]) return "loopPasses != relay visits";
  if (m.servo) {
    const auto& s = *m.servo;
    // The trim stays within ±90, and the effective cutoff stays within the range that tuning 0 to
    // 1 spans (463 to 643). Received stays at 15 or below because the sixteenth sample resets it.
    // Each sample moves the imbalance by at most one, so its size cannot exceed received.
    if (s.trim < -90 || s.trim > 90) return "trim out of range";
    const int64_t cutoff = m.nominalCutoff() + s.trim;
    if (cutoff < 463 || cutoff > 643) return "effective cutoff out of range";
    if (s.received < 0 || s.received > 15) return "received out of range";
    if (std::abs(s.imbalance) > s.received) return "imbalance exceeds received";
  }
  int64_t energy = 0;
  for (const VantorelPacket& p : m.particles) {
    const std::string where = "packet " + std::to_string(p.id) + ": ";
    energy += p.energy;
    if (p.energy < 1 || p.energy > 8) return where + "energy";
    // Each relay pass costs a quantum, so passes + energy never exceeds 8.
    if (p.passes < 0 || p.passes > 8 - p.energy) return where + "passes";
    if (p.from == p.to) return where + "from = to";
    // Only the emitter, prism, relay and mirror send packets onward, because a receiver ends a
    // packet.
    if (p.from != 0 && p.from != 1 && p.from != 4 && p.from != 5) return where + "from";
    if (p.to < 1 || p.to > 5) return where + "to";
    // The age stays below the duration because a packet that reaches the end of its leg is handed
    // on within the same step.
    if (p.age < 0 || p.age >= p.duration) return where + "age";
    if (p.duration != trackDuration(p.from, p.to)) return where + "duration";
    const bool inBand =
        p.isAmber ? p.wavelength >= 554 && p.wavelength <= 625 : p.wavelength >= 481 && p.wavelength <= 552;
    if (!inBand) return where + "wavelength";
    // A servo sample rides only on a leg from the prism to a receiver.
    if (p.servoSampleNM && !(p.from == 1 && (p.to == 2 || p.to == 3))) return where + "servo sample";
    if (p.id >= m.serial) return where + "id";
    const float t = float(p.age) / float(p.duration);
    if (p.currentPosition != VantorelLayout::point(p.from, p.to, t)) return where + "current position";
    // The test is written as a negated less-than so that a NaN distance counts as broken.
    if (!(glm::length(p.currentPosition - p.previousPosition) < 0.05f)) return where + "previous position";
  }
  if (energy != m.inFlight) return "inFlight != packet energy";
  return "";
}

// Steps until the packet with the given id has left the node it is travelling to (or ended).
void stepUntilArrival(VantorelSimulation& m, uint64_t id) {
  // After duration - age steps the packet reaches its node and is handed on, so it is found again
  // on its next leg. If no such packet exists, FAIL only returns from this helper and the test
  // continues.
  for (const VantorelPacket& p : m.particles) {
    if (p.id != id) continue;
    const int64_t remaining = p.duration - p.age;
    for (int64_t k = 0; k < remaining; ++k) m.step();
    return;
  }
  FAIL() << "no packet " << id;
}

const VantorelPacket* findPacket(const VantorelSimulation& m, uint64_t id) {
  for (const VantorelPacket& p : m.particles)
    if (p.id == id) return &p;
  return nullptr;
}

// With the power off the emitter launches nothing, so packets come only from launch() or from the
// queue.
VantorelSimulation quietModel(int64_t topology = 0) {
  VantorelSimulation m;
  m.powerOn = false;
  m.topology = topology;
  return m;
}

} // namespace

TEST(VantorelSimulation, InitialModel) {
  const VantorelSimulation m;
  EXPECT_EQ(m.seed, 173531424u);
  EXPECT_EQ(m.tuning, 0.5f);
  EXPECT_EQ(m.feedback, 0.62f);
  EXPECT_EQ(m.patch, (VantorelPatch{2, 3, 5, 1}));
  EXPECT_FALSE(m.servo.has_value());
  EXPECT_GE(m.particles.capacity(), 256u);
  EXPECT_EQ(m.lastEvents, (std::array<int64_t, 6>{-120, -120, -120, -120, -120, -120}));
  EXPECT_EQ(brokenInvariant(m), "");

  // A fresh model's readings are all defaults except the cutoff, which is 463 + round(0.5 * 180) =
  // 553, and the frame rate passed in.
  Readings expected;
  expected.cutoffNM = 553;
  expected.fps = 60.0;
  EXPECT_EQ(Readings(m, 60.0), expected);
}

TEST(VantorelSimulation, NominalCutoffRoundsHalvesAwayFromZero) {
  struct Case {
    float tuning;
    int64_t cutoff;
  };
  // 0.25 * 180 = 45 exactly; 1/360 * 180 is 0.5 in single precision and rounds up.
  for (const Case& c : {Case{0.0f, 463}, Case{0.5f, 553}, Case{1.0f, 643}, Case{0.25f, 508},
                        Case{1.0f / 360.0f, 464}, Case{0.0027f, 463}}) {
    VantorelSimulation m;
    m.tuning = c.tuning;
    EXPECT_EQ(m.nominalCutoff(), c.cutoff) << c.tuning;
  }
}

TEST(VantorelSimulation, FirstPacketsOfTheDefaultSeed) {
  VantorelSimulation m = quietModel();
  for (int k = 0; k < 6; ++k) m.launch();
  struct Expected {
    bool isAmber;
    int64_t wavelength;
  };
  // Only colour and wavelength differ between packets. Every packet starts at node 0 with eight
  // quanta on edge (0, 1), whose duration is 103.
  const std::array<Expected, 6> expected{
      {{true, 566}, {false, 540}, {true, 613}, {true, 577}, {false, 542}, {false, 549}}};
  ASSERT_EQ(m.particles.size(), 6u);
  for (size_t k = 0; k < 6; ++k) {
    const VantorelPacket& p = m.particles[k];
    EXPECT_EQ(p.id, k);
    EXPECT_EQ(p.isAmber, expected[k].isAmber) << k;
    EXPECT_EQ(p.wavelength, expected[k].wavelength) << k;
    EXPECT_EQ(p.energy, 8);
    EXPECT_EQ(p.from, 0);
    EXPECT_EQ(p.to, 1);
    EXPECT_EQ(p.duration, 103);
    EXPECT_EQ(p.currentPosition, VantorelLayout::nodePositions()[0]);
  }
  EXPECT_EQ(m.serial, 6u);
  EXPECT_EQ(m.emitted, 48);
  EXPECT_EQ(m.inFlight, 48);
  EXPECT_EQ(m.stationVisits[0], 6);
  // A launch records the current tick, here 0, as the emitter's last event.
  EXPECT_EQ(m.lastEvents[0], 0);
}

TEST(VantorelSimulation, FirstPrismDecisionsInSeparatorMode) {
  const uint64_t seed = VantorelSimulation{}.seed;
  // Jitter of a first pass spreads over -26...26.
  EXPECT_EQ(int64_t(VantorelSimulation::draw(seed, 0, 0, 3) % 53) - 26, 20);
  EXPECT_EQ(int64_t(VantorelSimulation::draw(seed, 5, 0, 3) % 53) - 26, 24);
  EXPECT_EQ(VantorelSimulation::draw(seed, 5, 0, 4) % 1000, 574u);

  VantorelSimulation m = quietModel(0);
  for (int k = 0; k < 6; ++k) m.launch();
  // 103 steps is the duration of edge (0, 1), so all six packets reach the prism and begin their
  // next legs at age 0.
  for (int k = 0; k < 103; ++k) m.step();
  EXPECT_EQ(m.stationVisits[1], 6);
  EXPECT_EQ(findPacket(m, 0)->to, 2); // reading 586, distance 33 > 25
  EXPECT_EQ(findPacket(m, 1)->to, 3); // reading 523, distance 30
  EXPECT_EQ(findPacket(m, 5)->to, 4); // reading 573, distance 20, r = 574 < 620
  for (const VantorelPacket& p : m.particles) {
    EXPECT_EQ(p.from, 1);
    EXPECT_EQ(p.age, 0);
    EXPECT_EQ(p.currentPosition, VantorelLayout::nodePositions()[1]);
  }
  EXPECT_EQ(brokenInvariant(m), "");
}

TEST(VantorelSimulation, EmitterLaunchesEverySixthTick) {
  VantorelSimulation m;
  std::vector<int64_t> launchTicks;
  // With power on, the emitter launches on every tick that the step makes a multiple of 6.
  for (int k = 0; k < 24; ++k) {
    const uint64_t before = m.serial;
    m.step();
    if (m.serial != before) launchTicks.push_back(m.tick);
  }
  EXPECT_EQ(launchTicks, (std::vector<int64_t>{6, 12, 18, 24}));
  EXPECT_EQ(m.lastEvents[0], 24);
}

TEST(VantorelSimulation, QueueLaunchesOnEvenTicks) {
  VantorelSimulation m = quietModel();
  // The tick is now odd, so the 15 queued packets go out one per even tick, from 2 through 30.
  m.step(); // tick 1: the queue waits for an even tick
  m.queued = 15;
  std::vector<int64_t> launchTicks;
  for (int k = 0; k < 40; ++k) {
    const uint64_t before = m.serial;
    m.step();
    if (m.serial != before) launchTicks.push_back(m.tick);
  }
  std::vector<int64_t> expected;
  for (int64_t t = 2; t <= 30; t += 2) expected.push_back(t);
  EXPECT_EQ(launchTicks, expected);
  EXPECT_EQ(m.queued, 0);
}

TEST(VantorelSimulation, EmitterAndQueueBothLaunchInOneTick) {
  VantorelSimulation m;
  m.queued = 1;
  for (int k = 0; k < 5; ++k) m.step();
  // At tick 6 the emitter and the queue both launch, so serial goes from 1 to 3.
  EXPECT_EQ(m.serial, 1u); // the queue launched at tick 2
  m.queued = 1;
  m.step();
  EXPECT_EQ(m.serial, 3u);
  // Launched packets move in the step that launched them.
  for (const VantorelPacket& p : m.particles) EXPECT_GE(p.age, 1);
  EXPECT_EQ(brokenInvariant(m), "");
}

// The comparison covers the whole model: a powered-off step with no packets changes nothing but
// the tick.
TEST(VantorelSimulation, IdleStepOnlyAdvancesTheTick) {
  VantorelSimulation m = quietModel();
  VantorelSimulation expected = m;
  m.step();
  expected.tick = 1;
  EXPECT_EQ(m, expected);
}

TEST(VantorelSimulation, BypassSendsByIdNotColour) {
  // Topology 2 sends even ids to node 2 and odd ids to node 3 whatever their colour. The 300 steps
  // outlast any track, so all 48 quanta end up stored, and only four packets, or 32 quanta, count
  // as correct.
  VantorelSimulation m = quietModel(2);
  for (int k = 0; k < 6; ++k) m.launch();
  for (const VantorelPacket& p : m.particles) {
    EXPECT_EQ(p.to, p.id % 2 == 0 ? 2 : 3) << p.id;
    EXPECT_EQ(p.duration, trackDuration(0, p.to));
  }
  for (int k = 0; k < 300; ++k) m.step();
  EXPECT_TRUE(m.particles.empty());
  EXPECT_EQ(m.stationVisits[1], 0);
  EXPECT_EQ(m.amberStored, 24);
  EXPECT_EQ(m.cyanStored, 24);
  // Packets 0, 2 (amber, even) and 1, 5 (cyan, odd) reach their own colour's receiver; 3 and 4 do not.
  EXPECT_EQ(m.correct, 32);
}

TEST(VantorelSimulation, BypassStillSplitsPacketsBoundForThePrismWithoutLoopBack) {
  // These packets were already on edge (0, 1) when the topology switched, so they still visit the
  // prism and are split there, but none is looped through the relay.
  VantorelSimulation m = quietModel(0);
  for (int k = 0; k < 6; ++k) m.launch();
  m.step();
  m.topology = 2;
  for (int k = 0; k < 300; ++k) m.step();
  EXPECT_TRUE(m.particles.empty());
  EXPECT_EQ(m.stationVisits[1], 6);
  EXPECT_EQ(m.loopPasses, 0);
  EXPECT_EQ(m.amberStored + m.cyanStored, 48);
}

TEST(VantorelSimulation, ResonatorLoopsEveryFirstArrival) {
  // In topology 1 every first arrival at the prism goes to the relay, which costs each of the six
  // packets one quantum, so 6 are dissipated.
  VantorelSimulation m = quietModel(1);
  for (int k = 0; k < 6; ++k) m.launch();
  for (int k = 0; k < 103; ++k) m.step();
  for (const VantorelPacket& p : m.particles) EXPECT_EQ(p.to, 4) << p.id;
  // The relay costs one quantum; the mirror, reached from the relay, costs nothing.
  stepUntilArrival(m, 0);
  EXPECT_EQ(findPacket(m, 0)->energy, 7);
  EXPECT_EQ(findPacket(m, 0)->passes, 1);
  EXPECT_EQ(findPacket(m, 0)->to, 5);
  stepUntilArrival(m, 0);
  EXPECT_EQ(findPacket(m, 0)->energy, 7);
  EXPECT_EQ(findPacket(m, 0)->to, 1);
  EXPECT_EQ(m.loopPasses, 6);
  EXPECT_EQ(m.dissipated, 6);
  EXPECT_EQ(brokenInvariant(m), "");
}

TEST(VantorelSimulation, LastQuantumIsDissipatedAtTheRelay) {
  VantorelSimulation m = quietModel(0);
  m.launch();
  VantorelPacket& p = m.particles[0];
  // The packet is placed one step before the relay holding its last quantum. The counters are set
  // by hand so that 8 emitted = 1 in flight + 7 dissipated still holds.
  p.energy = 1;
  p.passes = 7;
  p.from = 1;
  p.to = 4;
  p.duration = trackDuration(1, 4);
  p.age = p.duration - 1;
  p.currentPosition = VantorelLayout::point(1, 4, float(p.age) / float(p.duration));
  m.inFlight = 1;
  m.dissipated = 7;
  m.step();
  EXPECT_TRUE(m.particles.empty());
  EXPECT_EQ(m.inFlight, 0);
  EXPECT_EQ(m.dissipated, 8);
  EXPECT_EQ(m.loopPasses, 1);
  EXPECT_EQ(m.stationVisits[4], 1);
  EXPECT_EQ(m.lastEvents[4], 1);
}

TEST(VantorelSimulation, PatchToTheMirrorCostsAQuantumThere) {
  // Patch entry 5 sends the amber side straight to the mirror. Arriving there other than from the
  // relay costs a quantum but counts as no loop pass, and topology 3 attaches no servo sample.
  VantorelSimulation m = quietModel(3);
  m.patch = {5, 3, 5, 1};
  m.launch(); // packet 0: amber side (reading 586)
  for (int k = 0; k < 103; ++k) m.step();
  ASSERT_EQ(m.particles.size(), 1u);
  EXPECT_EQ(m.particles[0].to, 5);
  EXPECT_FALSE(m.particles[0].servoSampleNM.has_value());
  stepUntilArrival(m, 0);
  EXPECT_EQ(m.particles[0].energy, 7);
  EXPECT_EQ(m.particles[0].passes, 0);
  EXPECT_EQ(m.particles[0].to, 1);
  EXPECT_EQ(m.dissipated, 1);
  EXPECT_EQ(m.loopPasses, 0);
  EXPECT_EQ(m.stationVisits[5], 1);
  EXPECT_EQ(brokenInvariant(m), "");
}

TEST(VantorelSimulation, PatchRoutesRelayAndMirrorOutputs) {
  VantorelSimulation m = quietModel(3);
  // Relay output 2 sends the looped packet on to receiver 2.
  m.patch = {4, 4, 2, 4}; // mirrorOut 4 is never reached here
  m.launch();
  for (int k = 0; k < 103; ++k) m.step();
  EXPECT_EQ(m.particles[0].to, 4);
  stepUntilArrival(m, 0);
  EXPECT_EQ(m.particles[0].from, 4);
  EXPECT_EQ(m.particles[0].to, 2);
  EXPECT_EQ(m.particles[0].energy, 7);
}

TEST(VantorelSimulation, ServoSamplesOnlyReceiverDecisionsInSeparatorAndResonator) {
  for (const int64_t topology : {0, 1, 3}) {
    VantorelSimulation m = quietModel(topology);
    m.servo = VantorelSimulation::ServoState{};
    // The sample taken is the effective cutoff at decision time, 553 with a zero trim, and it is
    // taken only in topologies 0 and 1.
    m.launch(); // packet 0 reaches the prism on its first pass
    for (int k = 0; k < 103; ++k) m.step();
    const VantorelPacket& p = m.particles[0];
    const bool toReceiver = p.to == 2 || p.to == 3;
    EXPECT_EQ(p.servoSampleNM.has_value(), toReceiver && topology <= 1) << topology;
    if (p.servoSampleNM) {
      EXPECT_EQ(*p.servoSampleNM, 553);
    }
  }
}

namespace {

// A model whose only packet arrives at a receiver on the next step, carrying a servo sample.
VantorelSimulation arrivingSample(bool isAmber, int64_t receiver, int64_t sample,
                                  VantorelSimulation::ServoState servo, float tuning = 0.5f) {
  VantorelSimulation m = quietModel(0);
  m.tuning = tuning;
  m.servo = servo;
  m.launch();
  VantorelPacket& p = m.particles[0];
  p.isAmber = isAmber;
  // Both wavelengths lie inside their colour's band, so the invariant checks still pass.
  p.wavelength = isAmber ? 600 : 500;
  p.from = 1;
  p.to = receiver;
  p.duration = trackDuration(1, receiver);
  p.age = p.duration - 1;
  p.servoSampleNM = sample;
  return m;
}

} // namespace

TEST(VantorelSimulation, ServoIgnoresSamplesFromAFarCutoff) {
  struct Case {
    int64_t sample;
    int64_t received;
  };
  // A sample counts only within 12 nm of the current effective cutoff: 553 ± 12 is counted and 553
  // ± 13 is dropped. The packet is stored either way.
  for (const Case& c : {Case{553 + 13, 0}, Case{553 - 13, 0}, Case{553 + 12, 1}, Case{553 - 12, 1}}) {
    VantorelSimulation m = arrivingSample(false, 2, c.sample, {});
    m.step();
    EXPECT_EQ(m.servo->received, c.received) << c.sample;
    EXPECT_EQ(m.servo->imbalance, c.received) << c.sample; // cyan at the amber receiver
    EXPECT_EQ(m.amberStored, 8);
    EXPECT_EQ(m.correct, 0);
  }
}

TEST(VantorelSimulation, ServoCountsWrongReceiversWithSign) {
  struct Case {
    bool isAmber;
    int64_t receiver;
    int64_t imbalance;
    int64_t correct;
  };
  for (const Case& c :
       {Case{false, 2, 1, 0}, Case{true, 3, -1, 0}, Case{true, 2, 0, 8}, Case{false, 3, 0, 8}}) {
    VantorelSimulation m = arrivingSample(c.isAmber, c.receiver, 553, {});
    m.step();
    EXPECT_EQ(m.servo->received, 1);
    EXPECT_EQ(m.servo->imbalance, c.imbalance);
    EXPECT_EQ(m.correct, c.correct);
  }
}

TEST(VantorelSimulation, ServoTrimsAfterSixteenSamples) {
  struct Case {
    float tuning;
    int64_t trim;
    int64_t imbalance; // after the sixteenth sample, which arrives at its own receiver
    int64_t newTrim;
  };
  // The sixteenth sample clears received and imbalance. An imbalance of size 1 or less leaves the
  // trim alone; otherwise the trim moves by 2 * (|imbalance| - 1), capped at 8, in the imbalance's
  // sign. The result is clamped to ±90 and to an effective cutoff of 463 to 643; for example,
  // tuning 0.9 gives nominal 625, so 14 + 8 becomes 18 (643).
  const std::vector<Case> cases{
      {0.5f, 0, 0, 0},   {0.5f, 0, 1, 0},   {0.5f, 0, -1, 0},  {0.5f, 0, 2, 2},      {0.5f, 0, 3, 4},
      {0.5f, 0, 4, 6},   {0.5f, 0, 5, 8},   {0.5f, 0, 15, 8},  {0.5f, 0, -2, -2},    {0.5f, 0, -3, -4},
      {0.5f, 0, -5, -8}, {0.5f, 10, -4, 4}, {0.5f, 86, 5, 90}, {0.5f, -88, -3, -90}, {0.0f, 0, -5, 0},
      {0.0f, 4, -5, 0},  {1.0f, 0, 5, 0},   {1.0f, -3, 4, 0},  {0.9f, 10, 3, 14},    {0.9f, 14, 5, 18},
  };
  for (const Case& c : cases) {
    VantorelSimulation m = arrivingSample(true, 2, 0, {c.trim, 15, c.imbalance}, c.tuning);
    // Setting the sample to the effective cutoff keeps it within the 12 nm window.
    m.particles[0].servoSampleNM = m.nominalCutoff() + c.trim;
    m.step();
    EXPECT_EQ(m.servo, (VantorelSimulation::ServoState{c.newTrim, 0, 0}))
        << "tuning " << c.tuning << " trim " << c.trim << " imbalance " << c.imbalance;
  }
}

TEST(VantorelSimulation, ServoSamplesAreNotCountedOutsideSeparatorAndResonator) {
  for (const int64_t topology : {2, 3}) {
    // In topologies 2 and 3 an arriving sample leaves the servo untouched.
    VantorelSimulation m = arrivingSample(false, 2, 553, {});
    m.topology = topology;
    m.step();
    EXPECT_EQ(m.servo, VantorelSimulation::ServoState{}) << topology;
    EXPECT_EQ(m.amberStored, 8);
  }
}

TEST(VantorelSimulation, ResetKeepsClampedSettingsAndReplaysThePackets) {
  VantorelSimulation m;
  m.feedback = 0.3f;
  m.topology = 1;
  m.patch = {4, 5, 2, 3};
  m.seed = 99;
  m.servo = VantorelSimulation::ServoState{12, 5, -2};
  m.queued = 7;
  for (int k = 0; k < 900; ++k) m.step();
  const VantorelSimulation ran = m;

  // Reset keeps feedback, topology, patch and seed. It drops the queue, packets and counters, and
  // zeroes a servo that is present.
  m.reset();
  VantorelSimulation expected;
  expected.feedback = 0.3f;
  expected.topology = 1;
  expected.patch = {4, 5, 2, 3};
  expected.seed = 99;
  expected.servo = VantorelSimulation::ServoState{};
  EXPECT_EQ(m, expected);

  // Same seed, serial from 0: the reset model replays what a fresh one does.
  for (int k = 0; k < 900; ++k) {
    m.step();
    expected.step();
  }
  EXPECT_EQ(m, expected);
  EXPECT_NE(m, ran);
}

TEST(VantorelSimulation, ServoPullsTheCutoffTowardTheGapBetweenTheBands) {
  struct Case {
    float tuning;
    int64_t sign;
  };
  // Tuning 0.1 gives a cutoff of 481 and the trim must rise; tuning 0.95 gives 634 and the trim
  // must fall.
  for (const Case& c : {Case{0.1f, 1}, Case{0.95f, -1}}) {
    VantorelSimulation m;
    m.tuning = c.tuning;
    m.servo = VantorelSimulation::ServoState{};
    for (int k = 0; k < 12000; ++k) m.step();
    EXPECT_GT(m.servo->trim * c.sign, 0) << c.tuning;
  }
}

TEST(VantorelSimulation, ResetClampsSettings) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float tuning, feedback;
    int64_t topology;
    float expectedTuning, expectedFeedback;
    int64_t expectedTopology;
  };
  // NaN tuning becomes 0, feedback and topology clamp to [0, 1] and [0, 3], and NaN feedback
  // becomes 0. Power and the absence of a servo are preserved.
  for (const Case& c : {Case{nan, 1.5f, 7, 0.0f, 1.0f, 3}, Case{-0.5f, nan, -2, 0.0f, 0.0f, 0},
                        Case{0.25f, 0.75f, 2, 0.25f, 0.75f, 2}}) {
    VantorelSimulation m;
    m.tuning = c.tuning;
    m.feedback = c.feedback;
    m.topology = c.topology;
    m.powerOn = false;
    m.reset();
    EXPECT_EQ(m.tuning, c.expectedTuning);
    EXPECT_EQ(m.feedback, c.expectedFeedback);
    EXPECT_EQ(m.topology, c.expectedTopology);
    EXPECT_FALSE(m.powerOn);
    EXPECT_FALSE(m.servo.has_value());
  }
}

TEST(VantorelSimulation, ReadingsOfARunningModel) {
  VantorelSimulation m;
  m.servo = VantorelSimulation::ServoState{-7, 0, 0};
  for (int k = 0; k < 2000; ++k) m.step();
  const Readings r(m, 59.5);
  EXPECT_EQ(r.tick, 2000);
  EXPECT_EQ(r.emitted, m.emitted);
  EXPECT_EQ(r.captured, m.amberStored + m.cyanStored);
  EXPECT_GT(r.captured, 0);
  EXPECT_EQ(r.dissipated, m.dissipated);
  EXPECT_EQ(r.inFlight, m.inFlight);
  EXPECT_EQ(r.correct, m.correct);
  EXPECT_EQ(r.loopPasses, m.loopPasses);
  EXPECT_EQ(r.stationVisits, m.stationVisits);
  EXPECT_EQ(r.servoTrimNM, m.servo->trim);
  // The reported cutoff includes the servo trim.
  EXPECT_EQ(r.cutoffNM, 553 + m.servo->trim);
  EXPECT_EQ(r.fps, 59.5);
}

TEST(VantorelSimulation, RandomDrawsArePureFunctions) {
  // SplitMix64's finaliser of 0 is 0; of 1 it is a known constant.
  EXPECT_EQ(VantorelSimulation::mix(0), 0u);
  EXPECT_EQ(VantorelSimulation::mix(1), 0x5692161D100B05E5ull);
  // A draw depends only on its arguments, and changing the pass or the seed changes the result.
  EXPECT_EQ(VantorelSimulation::draw(7, 3, 2, 4), VantorelSimulation::draw(7, 3, 2, 4));
  EXPECT_NE(VantorelSimulation::draw(7, 3, 2, 4), VantorelSimulation::draw(7, 3, 1, 4));
  EXPECT_NE(VantorelSimulation::draw(7, 3, 2, 4), VantorelSimulation::draw(8, 3, 2, 4));
}

// Long runs in every circuit, with and without the servo: every invariant holds after every step.
TEST(VantorelSimulation, LongRunsKeepEveryInvariant) {
  struct Case {
    const char* name;
    int64_t topology;
    VantorelPatch patch;
    bool servo;
    float tuning;
    float feedback;
    bool captures = true; // false where every packet circulates until it is spent
  };
  const std::vector<Case> cases{
      {"separator", 0, {}, false, 0.5f, 0.62f},
      {"separator servo", 0, {}, true, 0.5f, 0.62f},
      {"separator servo low cutoff", 0, {}, true, 0.1f, 0.9f},
      {"separator servo high cutoff", 0, {}, true, 0.95f, 0.62f},
      {"resonator", 1, {}, false, 0.5f, 0.62f},
      {"resonator servo", 1, {}, true, 0.3f, 0.9f},
      {"resonator full feedback", 1, {}, false, 0.5f, 1.0f, false},
      {"resonator servo no feedback", 1, {}, true, 0.8f, 0.0f},
      {"bypass", 2, {}, false, 0.5f, 0.62f},
      {"bypass servo", 2, {}, true, 0.5f, 0.62f},
      {"patch", 3, {}, false, 0.5f, 0.62f},
      {"patch servo", 3, {}, true, 0.5f, 0.62f},
      {"patch loop", 3, {4, 3, 5, 1}, false, 0.5f, 0.62f},
      {"patch mirror relay", 3, {5, 4, 2, 3}, true, 0.5f, 0.62f},
      {"patch ring", 3, {5, 5, 1, 4}, false, 0.4f, 0.62f, false},
      {"patch out of range", 3, {-1, 9, 4, 0}, false, 0.5f, 0.62f},
  };
  for (const Case& c : cases) {
    VantorelSimulation m;
    m.topology = c.topology;
    m.patch = c.patch;
    m.tuning = c.tuning;
    m.feedback = c.feedback;
    if (c.servo) m.servo = VantorelSimulation::ServoState{};
    std::string broken;
    // Every 1500 steps 15 more packets are queued, and power goes off at step 9000 so the emitter
    // stops. The loop stops at the first broken invariant and records the tick.
    for (int64_t k = 0; k < 12000 && broken.empty(); ++k) {
      if (k % 1500 == 0) m.queued += 15;
      if (k == 9000) m.powerOn = false;
      m.step();
      broken = brokenInvariant(m);
      if (!broken.empty()) broken += " at tick " + std::to_string(m.tick);
    }
    EXPECT_EQ(broken, "") << c.name;
    // Full feedback in the resonator and the ring patch keep every packet circulating until it is
    // spent, so nothing is captured.
    EXPECT_EQ(m.amberStored + m.cyanStored > 0, c.captures) << c.name;
    if (c.topology <= 1) {
      EXPECT_GT(m.loopPasses, 0) << c.name;
    }
    if (c.topology == 2) {
      EXPECT_EQ(m.stationVisits[1], 0) << c.name;
    }
  }
}

TEST(VantorelSimulation, SwitchingCircuitsMidFlightKeepsEveryInvariant) {
  VantorelSimulation m;
  m.servo = VantorelSimulation::ServoState{};
  m.queued = 60;
  const std::array<VantorelPatch, 3> patches{{{5, 4, 2, 3}, {4, 5, 3, 2}, {5, 5, 1, 4}}};
  std::string broken;
  for (int64_t k = 0; k < 20000 && broken.empty(); ++k) {
    // Every 233 steps the topology, patch and tuning change together, with packets still in
    // flight.
    if (k % 233 == 0) {
      m.topology = (k / 233) % 4;
      m.patch = patches[(k / 233) % 3];
      m.tuning = float((k / 233) % 11) / 10.0f;
      if (m.servo) m.servo = VantorelSimulation::ServoState{}; // the owner zeroes it on a change
    }
    m.step();
    broken = brokenInvariant(m);
    if (!broken.empty()) broken += " at tick " + std::to_string(m.tick);
  }
  EXPECT_EQ(broken, "");
}

TEST(VantorelSimulation, CopiesSteppedAlikeStayEqual) {
  for (const int64_t topology : {0, 1, 2, 3}) {
    VantorelSimulation a;
    a.topology = topology;
    a.patch = {4, 3, 5, 1};
    a.servo = VantorelSimulation::ServoState{};
    for (int k = 0; k < 3000; ++k) a.step();
    VantorelSimulation b = a;
    // Identical queue additions keep the two copies in step, so equality shows the model depends
    // on nothing outside itself.
    for (int k = 0; k < 3000; ++k) {
      a.step();
      b.step();
      if (k % 97 == 0) {
        a.queued += 3;
        b.queued += 3;
      }
    }
    EXPECT_EQ(a, b) << topology;
  }
}

// Pins one fixed run, so that any change to the model's arithmetic or order of events shows.
TEST(VantorelSimulation, FixedRunHasFixedCounters) {
  VantorelSimulation m;
  m.servo = VantorelSimulation::ServoState{};
  for (int k = 0; k < 12000; ++k) m.step();
  const Readings r(m, 0.0);
  // 12000 steps at one launch per 6 ticks gives 2000 launches, or 16000 quanta, and 15060 + 564 +
  // 376 adds back up to 16000.
  EXPECT_EQ(r.emitted, 16000);
  EXPECT_EQ(r.captured, 15060);
  EXPECT_EQ(r.dissipated, 564);
  EXPECT_EQ(r.inFlight, 376);
  EXPECT_EQ(r.correct, 14387);
  EXPECT_EQ(r.amberStored, 7567);
  EXPECT_EQ(r.cyanStored, 7493);
  EXPECT_EQ(r.stationVisits, (std::array<int64_t, 6>{2000, 2534, 975, 974, 564, 560}));
  EXPECT_EQ(r.cutoffNM, 553);
  EXPECT_EQ(m.particles.size(), 51u);
}

// States no step reaches (a stored leg time unlike its track's, an age outside the leg, no such node)
// still move to the point at age ÷ duration, as every reachable one does.
TEST(VantorelSimulation, PacketsOffTheirTrackTimeMoveToTheirFraction) {
  struct Case {
    int64_t from, to, age, duration;
  };
  const int64_t emitterToPrism = trackDuration(0, 1);
  for (const Case& c : {Case{0, 1, 3, emitterToPrism + 5}, Case{0, 1, 3, emitterToPrism - 90},
                        Case{0, 1, 40, 7}, Case{0, 1, -5, emitterToPrism}, Case{1, 4, 2, 1000},
                        Case{9, 1, 3, 50}, Case{0, 9, 3, 50}, Case{2, 2, 3, 50}}) {
    VantorelSimulation m = quietModel();
    VantorelPacket packet;
    packet.from = c.from;
    packet.to = c.to;
    packet.age = c.age;
    packet.duration = c.duration;
    // The lone packet replaces the list without touching any counter. One step moves its age to
    // age + 1 and its position to the point at (age + 1) / duration, even for nodes 9 and 2 → 2.
    m.particles = {packet};
    m.step();
    ASSERT_FALSE(m.particles.empty()) << c.from << "→" << c.to << " at " << c.age << "/" << c.duration;
    const glm::vec3 expected = VantorelLayout::point(c.from, c.to, float(c.age + 1) / float(c.duration));
    EXPECT_EQ(std::memcmp(&m.particles[0].currentPosition, &expected, sizeof expected), 0)
        << c.from << "→" << c.to << " at " << c.age << "/" << c.duration;
  }
}

TEST(VantorelSimulation, CopiesWithOtherCutoffsSeeTheSamePackets) {
  VantorelSimulation low;
  low.tuning = 0.2f;
  VantorelSimulation high = low;
  high.tuning = 0.8f;
  for (int k = 0; k < 600; ++k) {
    low.step();
    high.step();
  }
  // Tuning changes routing, and therefore storage, but not the random draws. Serials, colours and
  // wavelengths match across cutoffs.
  EXPECT_EQ(low.serial, high.serial);
  EXPECT_NE(low.amberStored, high.amberStored);
  VantorelSimulation a = quietModel(), b = quietModel();
  b.tuning = 0.9f;
  for (int k = 0; k < 20; ++k) {
    a.launch();
    b.launch();
  }
  for (size_t k = 0; k < 20; ++k) {
    EXPECT_EQ(a.particles[k].isAmber, b.particles[k].isAmber);
    EXPECT_EQ(a.particles[k].wavelength, b.particles[k].wavelength);
  }
}

} // namespace vantorel
