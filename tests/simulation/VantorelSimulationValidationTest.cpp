/*
 * Checks VantorelSimulation::validateCheckpoint by making one change to a small valid model for
 * each case and comparing the verdict with an expected flag. The helpers build a packet at the
 * start of a layout leg and a one-packet model whose counters already balance. expectCases copies
 * the base model for each case, so no change carries over to the next case, and it also checks
 * that validation leaves the model as it found it. The tests cover counters and settings, patch
 * fields, conservation of quanta, servo state, packet identity and legs, wavelength bands, servo
 * samples, track positions, states reached by real runs, and the cost of validating very many
 * packets.
 */
#include "simulation/VantorelLayout.hpp"
#include "simulation/VantorelSimulation.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {

namespace {

// Upper bound for tick, loop passes, station visits and queued: the cases expect L itself to pass
// and L + 1 to fail.
constexpr int64_t L = int64_t(1) << 46;
// Serial limit; at 8 quanta per packet, 8 * S = 2^3 * 2^43 = 2^46 = L, so emitted can reach
// exactly L when serial sits at S.
constexpr uint64_t S = uint64_t(1) << 43;
// NaN and infinity probe the rule that float settings and positions must be finite.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Validation compares each packet's duration with this exact value, so the duration cases shift it
// by one tick either way.
int64_t trackDuration(int64_t from, int64_t to) {
  return VantorelLayout::tracks()[VantorelLayout::edgeIndex(from, to)].duration;
}

// A packet at the start of the leg from -> to.
VantorelPacket packetOn(uint64_t id, int64_t from, int64_t to) {
  VantorelPacket p;
  p.id = id;
  p.isAmber = false;
  // Wavelength 500 lies inside the 481..552 band that the Wavelength test accepts for a packet
  // that is not amber.
  p.wavelength = 500;
  // Energy 8 is the full charge per packet that the counters in oneInFlight assume; lower energy
  // needs passes and dissipated to match.
  p.energy = 8;
  p.from = from;
  p.to = to;
  p.duration = trackDuration(from, to);
  // Fraction 0 puts the packet at the start of its leg, with previous equal to current, so no
  // movement is recorded yet.
  p.currentPosition = VantorelLayout::point(from, to, 0.0f);
  p.previousPosition = p.currentPosition;
  return p;
}

// One packet launched and in flight from the emitter; every counting rule holds.
VantorelSimulation oneInFlight() {
  // Counters are chosen so that every cross-check balances: serial 1 matches one emitter visit,
  // emitted 8 is 8 quanta for the one packet, and inFlight 8 equals that packet's energy.
  VantorelSimulation m;
  m.tick = 10;
  m.serial = 1;
  m.emitted = 8;
  m.inFlight = 8;
  m.stationVisits[0] = 1;
  // The emitter's last event equals the tick, the latest value the cases accept.
  m.lastEvents[0] = 10;
  // Id 0 is below serial 1; the cases refuse an id equal to serial.
  m.particles.push_back(packetOn(0, 0, 1));
  return m;
}

// The same, with the packet on the prism's amber-side leg.
VantorelSimulation leavingThePrism(int64_t to) {
  // Moves the packet onto a leg that starts at node 1 and counts one visit there, so the
  // servo-sample rules, which depend on where a leg starts and ends, can be probed.
  VantorelSimulation m = oneInFlight();
  m.particles[0] = packetOn(0, 1, to);
  m.stationVisits[1] = 1;
  return m;
}

// One probe: a label printed on failure, a change applied to a fresh copy of the base, and the
// verdict validateCheckpoint must return.
struct Case {
  std::string name;
  std::function<void(VantorelSimulation&)> change;
  bool valid;
};

void expectCases(const VantorelSimulation& base, const std::vector<Case>& cases) {
  // ASSERT stops here if the base itself fails, since every case verdict would then be
  // meaningless.
  ASSERT_TRUE(base.validateCheckpoint());
  for (const Case& c : cases) {
    // Each case works on its own copy, so changes never leak between cases.
    VantorelSimulation m = base;
    c.change(m);
    // Snapshot taken after the change but before validation, so the comparison below isolates any
    // side effect of validateCheckpoint.
    const VantorelSimulation before = m;
    EXPECT_EQ(m.validateCheckpoint(), c.valid) << c.name;
    // A model holding a NaN is not equal to itself; those cases are left out of this comparison.
    if (before == before) {
      EXPECT_EQ(m, before) << c.name << ": validation changed the model";
    }
  }
}

} // namespace

// A default model, one with a default ServoState assigned, and the one-packet base must all pass
// unchanged.
TEST(OpticalValidation, InitialAndEmptyModelsPass) {
  EXPECT_TRUE(VantorelSimulation().validateCheckpoint());
  VantorelSimulation m;
  m.servo = VantorelSimulation::ServoState{};
  EXPECT_TRUE(m.validateCheckpoint());
  EXPECT_TRUE(oneInFlight().validateCheckpoint());
}

// Drives real simulations through launch and step and requires validation to accept every state
// they reach, so the rules are no stricter than the simulation itself.
TEST(OpticalValidation, ModelsAfterLongRunsPass) {
  struct Run {
    int64_t topology;
    bool servo;
    VantorelPatch patch;
    float tuning;
    float feedback;
  };
  // Covers topologies 0 to 3 with and without the servo; a patch is set only for topology 3 runs.
  const std::vector<Run> runs{{0, false, {}, 0.5f, 0.62f},         {0, true, {}, 0.1f, 0.62f},
                              {1, true, {}, 0.93f, 1.0f},          {1, false, {}, 0.5f, 0.0f},
                              {2, true, {}, 0.5f, 0.62f},          {3, false, {5, 4, 2, 3}, 0.5f, 0.62f},
                              {3, true, {3, 2, 1, 4}, 0.7f, 0.9f}, {3, false, {4, 4, 3, 2}, 0.2f, 0.5f}};
  for (const Run& run : runs) {
    VantorelSimulation m;
    m.topology = run.topology;
    m.patch = run.patch;
    m.tuning = run.tuning;
    m.feedback = run.feedback;
    if (run.servo) m.servo = VantorelSimulation::ServoState{};
    // A burst of 16 launches every 700 steps keeps packets flowing; checks every 997 steps fall at
    // varied phases of that cycle because 997 and 700 share no factor.
    for (int k = 0; k < 12000; ++k) {
      if (k % 700 == 0)
        for (int q = 0; q < 16; ++q) m.launch();
      m.step();
      if (k % 997 == 0) {
        ASSERT_TRUE(m.validateCheckpoint()) << "topology " << run.topology << " tick " << k;
      }
    }
    // A non-empty particle list shows packets are still in flight, so the final check covers
    // packet rules and not just counters.
    EXPECT_FALSE(m.particles.empty());
    EXPECT_TRUE(m.validateCheckpoint()) << "topology " << run.topology;
  }
}

// Range checks on counters and settings: each case moves one value just inside or just outside its
// bound.
TEST(OpticalValidation, CountersAndSettings) {
  expectCases(oneInFlight(),
              {
                  {"tick -1", [](auto& m) { m.tick = -1; }, false},
                  {"tick at L", [](auto& m) { m.tick = L; }, true},
                  {"tick above L", [](auto& m) { m.tick = L + 1; }, false},
                  {"correct -1", [](auto& m) { m.correct = -1; }, false},
                  {"loopPasses above L",
                   [](auto& m) {
                     m.loopPasses = L + 1;
                     // Relay visits are raised too, since loop passes must equal them; only the L
                     // + 1 bound is then at fault.
                     m.stationVisits[4] = L + 1;
                   },
                   false},
                  {"topology 3", [](auto& m) { m.topology = 3; }, true},
                  {"topology 4", [](auto& m) { m.topology = 4; }, false},
                  {"topology -1", [](auto& m) { m.topology = -1; }, false},
                  {"tuning NaN", [](auto& m) { m.tuning = nan; }, false},
                  {"tuning infinite", [](auto& m) { m.tuning = inf; }, false},
                  {"tuning above 1", [](auto& m) { m.tuning = 1.0001f; }, false},
                  {"feedback NaN", [](auto& m) { m.feedback = nan; }, false},
                  {"feedback -infinite", [](auto& m) { m.feedback = -inf; }, false},
                  {"feedback 0", [](auto& m) { m.feedback = 0.0f; }, true},
                  {"feedback 1", [](auto& m) { m.feedback = 1.0f; }, true},
                  {"feedback -0.01", [](auto& m) { m.feedback = -0.01f; }, false},
                  {"station visits -1", [](auto& m) { m.stationVisits[3] = -1; }, false},
                  {"station visits above L", [](auto& m) { m.stationVisits[2] = L + 1; }, false},
                  {"last event at tick", [](auto& m) { m.lastEvents[2] = m.tick; }, true},
                  {"last event after tick", [](auto& m) { m.lastEvents[2] = m.tick + 1; }, false},
                  {"last event -121", [](auto& m) { m.lastEvents[5] = -121; }, false},
                  {"queued L", [](auto& m) { m.queued = L; }, true},
                  {"queued -1", [](auto& m) { m.queued = -1; }, false},
              });
}

// Each of the four patch fields accepts only certain node numbers; every listed value becomes its
// own case.
TEST(OpticalValidation, Patch) {
  std::vector<Case> cases;
  // Returns a lambda giving a reference to field 0 to 3 of the patch, so one change lambda can
  // write any of them.
  const auto field = [](int index) {
    return [index](VantorelPatch& p) -> int64_t& {
      return index == 0 ? p.prismAmber : index == 1 ? p.prismCyan : index == 2 ? p.relayOut : p.mirrorOut;
    };
  };
  // Node 0 and nodes outside 0..5 are always refused, and each field also refuses its own station:
  // node 1 for the prism fields, 4 for relayOut, 5 for mirrorOut.
  const std::vector<std::vector<int64_t>> accepted{{2, 3, 4, 5}, {2, 3, 4, 5}, {1, 2, 3, 5}, {1, 2, 3, 4}};
  const std::vector<std::vector<int64_t>> refused{{-1, 0, 1, 6}, {-1, 0, 1, 6}, {-1, 0, 4, 6}, {-1, 0, 5, 6}};
  for (int f = 0; f < 4; ++f) {
    for (const int64_t v : accepted[f])
      cases.push_back({"field " + std::to_string(f) + " = " + std::to_string(v),
                       [=](auto& m) { field(f)(m.patch) = v; }, true});
    for (const int64_t v : refused[f])
      cases.push_back({"field " + std::to_string(f) + " = " + std::to_string(v),
                       [=](auto& m) { field(f)(m.patch) = v; }, false});
  }
  expectCases(oneInFlight(), cases);
}

// Cross-counter rules: serial against emitter visits and emitted, loop passes against relay
// visits, conservation of quanta, and inFlight against the sum of packet energies.
TEST(OpticalValidation, CountingRules) {
  expectCases(oneInFlight(),
              {
                  {"serial at its limit",
                   [](auto& m) {
                     m.particles.clear();
                     m.inFlight = 0;
                     // At serial S, emitted is 8 * S = L and the emitter has S visits; with
                     // nothing in flight, all L quanta sit in dissipated, so conservation holds.
                     m.serial = S;
                     m.emitted = L;
                     m.stationVisits[0] = int64_t(S);
                     m.dissipated = L;
                   },
                   true},
                  {"serial above its limit",
                   [](auto& m) {
                     m.particles.clear();
                     m.inFlight = 0;
                     // The same shape one past the limit must be refused.
                     m.serial = S + 1;
                     m.emitted = L;
                     m.stationVisits[0] = int64_t(S + 1);
                     m.dissipated = L;
                   },
                   false},
                  {"serial above 2^63", [](auto& m) { m.serial = uint64_t(1) << 63; }, false},
                  {"emitted not 8 per packet", [](auto& m) { m.emitted = 9; }, false},
                  {"emitter visits differ from serial", [](auto& m) { m.stationVisits[0] = 2; }, false},
                  {"loop passes differ from relay visits", [](auto& m) { m.loopPasses = 1; }, false},
                  {"loop passes equal relay visits",
                   [](auto& m) {
                     m.loopPasses = 3;
                     m.stationVisits[4] = 3;
                   },
                   true},
                  {"correct above captured", [](auto& m) { m.correct = 1; }, false},
                  {"quanta not conserved", [](auto& m) { m.dissipated = 1; }, false},
                  {"quanta moved from flight to a receiver",
                   [](auto& m) {
                     // Moving 8 quanta from inFlight to cyanStored keeps the total at emitted;
                     // correct may then reach 8, since it is bounded by what was captured.
                     m.particles.clear();
                     m.inFlight = 0;
                     m.cyanStored = 8;
                     m.correct = 8;
                   },
                   true},
                  {"inFlight without packets", [](auto& m) { m.particles.clear(); }, false},
                  {"packet energy differs from inFlight",
                   [](auto& m) {
                     // Resetting dissipated keeps conservation at 8 = 8 + 0, so the only fault
                     // left is the packet energy 7 against inFlight 8.
                     m.particles[0].energy = 7;
                     m.dissipated = 0;
                   },
                   false},
                  {"packet energy and inFlight agree",
                   [](auto& m) {
                     // The lost quantum goes to dissipated: 7 in flight + 1 dissipated = 8
                     // emitted.
                     m.particles[0].energy = 7;
                     m.inFlight = 7;
                     m.dissipated = 1;
                   },
                   true},
              });
}

// The trim range depends on tuning: at 0.5 both +90 and -90 pass; at 0 no negative trim passes; at
// 1 no positive trim passes; 91 in either direction fails at every tested tuning.
TEST(OpticalValidation, Servo) {
  using Servo = VantorelSimulation::ServoState;
  // Builds ServoState from its three members in declaration order, named trim, received and
  // imbalance by the case labels.
  const auto servo = [](int64_t trim, int64_t received, int64_t imbalance) {
    return [=](VantorelSimulation& m) { m.servo = Servo{trim, received, imbalance}; };
  };
  // Sets tuning and topology first, so the servo bounds that depend on them see the intended
  // settings.
  const auto tuned = [](float tuning, int64_t topology, std::function<void(VantorelSimulation&)> then) {
    return [=](VantorelSimulation& m) {
      m.tuning = tuning;
      m.topology = topology;
      then(m);
    };
  };
  expectCases(oneInFlight(), {
                                 {"trim 90 at tuning 0.5", tuned(0.5f, 0, servo(90, 0, 0)), true},
                                 {"trim -90 at tuning 0.5", tuned(0.5f, 0, servo(-90, 0, 0)), true},
                                 {"trim 91 at tuning 0", tuned(0.0f, 0, servo(91, 0, 0)), false},
                                 {"trim 91 at tuning 0.5", tuned(0.5f, 0, servo(91, 0, 0)), false},
                                 {"trim -91 at tuning 1", tuned(1.0f, 0, servo(-91, 0, 0)), false},
                                 {"trim 1 at tuning 1", tuned(1.0f, 0, servo(1, 0, 0)), false},
                                 {"trim -90 at tuning 1", tuned(1.0f, 0, servo(-90, 0, 0)), true},
                                 {"trim -1 at tuning 0", tuned(0.0f, 0, servo(-1, 0, 0)), false},
                                 // 0.0027 * 180 rounds to 0: the cutoff is 463, so no trim below 0.
                                 {"trim -1 at tuning 0.0027", tuned(0.0027f, 0, servo(-1, 0, 0)), false},
                                 {"received 15", servo(0, 15, 15), true},
                                 {"received 16", servo(0, 16, 0), false},
                                 {"received -1", servo(0, -1, 0), false},
                                 {"imbalance -3 of 3", tuned(0.5f, 1, servo(0, 3, -3)), true},
                                 {"imbalance -4 of 3", tuned(0.5f, 1, servo(0, 3, -4)), false},
                                 {"imbalance 4 of 3", tuned(0.5f, 1, servo(0, 3, 4)), false},
                                 {"bypass with a zero servo", tuned(0.5f, 2, servo(0, 0, 0)), true},
                                 {"bypass with a sample", tuned(0.5f, 2, servo(0, 1, 0)), false},
                                 {"patch with a trim", tuned(0.5f, 3, servo(1, 0, 0)), false},
                                 {"patch with an imbalance", tuned(0.5f, 3, servo(0, 2, 1)), false},
                             });
}

// Ids must be unique and below serial; legs may not start at nodes 2 or 3 or end at node 0, and
// nodes must be distinct and within 0..5.
TEST(OpticalValidation, PacketIdentityAndLeg) {
  expectCases(oneInFlight(),
              {
                  {"id equal to serial", [](auto& m) { m.particles[0].id = 1; }, false},
                  {"two packets with the same id",
                   [](auto& m) {
                     // The copy keeps id 0; counters are raised for two packets, so the shared id
                     // is the only fault.
                     m.particles.push_back(m.particles[0]);
                     m.serial = 2;
                     m.emitted = 16;
                     m.inFlight = 16;
                     m.stationVisits[0] = 2;
                   },
                   false},
                  {"two packets with different ids",
                   [](auto& m) {
                     m.particles.push_back(m.particles[0]);
                     m.particles[1].id = 1;
                     m.serial = 2;
                     m.emitted = 16;
                     m.inFlight = 16;
                     m.stationVisits[0] = 2;
                   },
                   true},
                  {"from the amber receiver", [](auto& m) { m.particles[0] = packetOn(0, 2, 1); }, false},
                  {"from the cyan receiver", [](auto& m) { m.particles[0] = packetOn(0, 3, 1); }, false},
                  {"from the relay", [](auto& m) { m.particles[0] = packetOn(0, 4, 5); }, true},
                  {"from the mirror", [](auto& m) { m.particles[0] = packetOn(0, 5, 1); }, true},
                  {"to the emitter", [](auto& m) { m.particles[0] = packetOn(0, 1, 0); }, false},
                  {"to node 6", [](auto& m) { m.particles[0].to = 6; }, false},
                  {"from node -1", [](auto& m) { m.particles[0].from = -1; }, false},
                  {"from equals to",
                   [](auto& m) {
                     m.particles[0].from = 1;
                     m.particles[0].to = 1;
                   },
                   false},
                  {"energy 0", [](auto& m) { m.particles[0].energy = 0; }, false},
                  {"energy 9", [](auto& m) { m.particles[0].energy = 9; }, false},
                  {"passes above 8 - energy", [](auto& m) { m.particles[0].passes = 1; }, false},
                  {"passes 2 at energy 6",
                   [](auto& m) {
                     m.particles[0].energy = 6;
                     m.particles[0].passes = 2;
                     m.inFlight = 6;
                     m.dissipated = 2;
                   },
                   true},
                  {"passes -1",
                   [](auto& m) {
                     m.particles[0].energy = 6;
                     m.particles[0].passes = -1;
                     m.inFlight = 6;
                     m.dissipated = 2;
                   },
                   false},
                  {"duration one tick long", [](auto& m) { m.particles[0].duration += 1; }, false},
                  {"duration one tick short", [](auto& m) { m.particles[0].duration -= 1; }, false},
                  {"age -1", [](auto& m) { m.particles[0].age = -1; }, false},
                  {"age equal to duration",
                   [](auto& m) {
                     VantorelPacket& p = m.particles[0];
                     // Age must stay below duration; at age equal to duration the packet would
                     // already have finished its leg.
                     p.age = p.duration;
                     p.currentPosition = VantorelLayout::point(0, 1, 1.0f);
                     p.previousPosition = p.currentPosition;
                   },
                   false},
                  {"last age on its track",
                   [](auto& m) {
                     VantorelPacket& p = m.particles[0];
                     p.age = p.duration - 1;
                     // Age duration - 1 is the last valid one, with the position set at fraction
                     // age / duration to match.
                     p.currentPosition = VantorelLayout::point(0, 1, float(p.age) / float(p.duration));
                     p.previousPosition = p.currentPosition;
                   },
                   true},
              });
}

// Bands for the two kinds of packet: one that is not amber needs 481..552, an amber one needs
// 554..625; 553 fits neither.
TEST(OpticalValidation, Wavelength) {
  const auto colour = [](bool amber, int64_t nm) {
    return [=](VantorelSimulation& m) {
      m.particles[0].isAmber = amber;
      m.particles[0].wavelength = nm;
    };
  };
  expectCases(oneInFlight(), {
                                 {"cyan 481", colour(false, 481), true},
                                 {"cyan 480", colour(false, 480), false},
                                 {"cyan 552", colour(false, 552), true},
                                 {"cyan 553", colour(false, 553), false},
                                 {"amber 553", colour(true, 553), false},
                                 {"amber 554", colour(true, 554), true},
                                 {"amber 625", colour(true, 625), true},
                                 {"amber 626", colour(true, 626), false},
                                 {"cyan 600", colour(false, 600), false},
                             });
}

TEST(OpticalValidation, ServoSample) {
  // Writes servoSampleNM, which may only be nonzero on certain legs.
  const auto sample = [](int64_t nm) {
    return [=](VantorelSimulation& m) { m.particles[0].servoSampleNM = nm; };
  };
  // A sample in 463..643 is allowed only on a leg from node 1 to node 2 or 3.
  expectCases(leavingThePrism(2), {
                                      {"463 to amber", sample(463), true},
                                      {"643 to amber", sample(643), true},
                                      {"462 to amber", sample(462), false},
                                      {"644 to amber", sample(644), false},
                                  });
  expectCases(leavingThePrism(3), {
                                      {"463 to cyan", sample(463), true},
                                      {"643 to cyan", sample(643), true},
                                      {"462 to cyan", sample(462), false},
                                  });
  // Even the mid-band value 553 is refused on legs to the relay, from the relay and from the
  // emitter.
  expectCases(leavingThePrism(4), {{"on the way to the relay", sample(553), false}});
  VantorelSimulation fromRelay = oneInFlight();
  fromRelay.particles[0] = packetOn(0, 4, 2);
  expectCases(fromRelay, {{"leaving the relay", sample(553), false}});
  expectCases(oneInFlight(), {{"leaving the emitter", sample(553), false}});
}

TEST(OpticalValidation, PositionOnTheTrack) {
  // Shifts current and previous positions by separate offsets from their on-track values.
  const auto moved = [](glm::vec3 current, glm::vec3 previous) {
    return [=](VantorelSimulation& m) {
      m.particles[0].currentPosition += current;
      m.particles[0].previousPosition += previous;
    };
  };
  const glm::vec3 none(0.0f);
  expectCases(oneInFlight(),
              {
                  {"current 0.0001 off", moved({0.0001f, 0, 0}, {0.0001f, 0, 0}), true},
                  {"current 0.0001 off in z", moved({0, 0, -0.0001f}, {0, 0, -0.0001f}), true},
                  {"current 0.0003 off", moved({0.0003f, 0, 0}, {0.0003f, 0, 0}), false},
                  {"current 0.0003 off in y", moved({0, 0.0003f, 0}, {0, 0.0003f, 0}), false},
                  {"previous 0.04 away", moved(none, {0, 0.04f, 0}), true},
                  {"previous 0.06 away", moved(none, {0, 0.06f, 0}), false},
                  {"current NaN",
                   [](auto& m) {
                     m.particles[0].currentPosition.x = nan;
                     m.particles[0].previousPosition.x = nan;
                   },
                   false},
                  {"previous NaN", [](auto& m) { m.particles[0].previousPosition.z = nan; }, false},
                  {"previous infinite", [](auto& m) { m.particles[0].previousPosition.z = inf; }, false},
              });

  // Halfway along the leg, measured in single precision like the check itself.
  VantorelSimulation m = oneInFlight();
  VantorelPacket& p = m.particles[0];
  // Half the duration, with previous one tick behind; both fractions are computed in float, as the
  // check does.
  p.age = p.duration / 2;
  p.currentPosition = VantorelLayout::point(0, 1, float(p.age) / float(p.duration));
  p.previousPosition = VantorelLayout::point(0, 1, float(p.age - 1) / float(p.duration));
  EXPECT_TRUE(m.validateCheckpoint());
  // A position one tick ahead of the age is refused, so current must match the age and not just
  // lie somewhere on the leg.
  p.currentPosition = VantorelLayout::point(0, 1, float(p.age + 1) / float(p.duration));
  EXPECT_FALSE(m.validateCheckpoint());
}

TEST(OpticalValidation, ManyPacketsAreCheckedInLinearTime) {
  // 400000 packets whose ids are multiples of a large power of two: an identity hash would put them
  // into few buckets. A quadratic check would not finish within the test's time limit.
  VantorelSimulation m;
  const uint64_t count = 400000;
  const uint64_t stride = uint64_t(1) << 20;
  // serial = 400000 * 2^20 keeps every id k * stride below serial.
  m.serial = count * stride;
  m.emitted = int64_t(8 * m.serial);
  m.stationVisits[0] = int64_t(m.serial);
  m.particles.reserve(count);
  for (uint64_t k = 0; k < count; ++k) m.particles.push_back(packetOn(k * stride, 0, 1));
  m.inFlight = int64_t(8 * count);
  // dissipated covers the quanta of every serial number that has no packet in the list, so
  // conservation holds.
  m.dissipated = m.emitted - m.inFlight;
  EXPECT_TRUE(m.validateCheckpoint());
  // Duplicating the first id into the last packet must be caught even though the two sit at
  // opposite ends of the list.
  m.particles.back().id = m.particles.front().id;
  EXPECT_FALSE(m.validateCheckpoint());
}

} // namespace vantorel
