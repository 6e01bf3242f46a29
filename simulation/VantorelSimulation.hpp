#pragma once

#include <array>
#include <cstdint>
#include <glm/vec3.hpp>
#include <optional>
#include <vector>

namespace vantorel {

// Where the outputs go in circuit mode 3 ("Patch"). The stored values are whatever the user set; the
// model and the light guides use the effective targets, which fall back for values out of range.
struct VantorelPatch {
  int64_t prismAmber = 2; // node for the prism's amber side
  int64_t prismCyan = 3;  // node for the prism's cyan side
  int64_t relayOut = 5;   // node after the relay
  int64_t mirrorOut = 1;  // node after the mirror

  int64_t amberTarget() const;  // prismAmber when 2...5, else 2
  int64_t cyanTarget() const;   // prismCyan when 2...5, else 3
  int64_t relayTarget() const;  // relayOut when 1, 2, 3 or 5, else 5
  int64_t mirrorTarget() const; // mirrorOut when 1...4, else 1

  bool operator==(const VantorelPatch&) const = default;
};

// One packet of light quanta in flight.
struct VantorelPacket {
  uint64_t id = 0;                      // the model's serial at launch
  bool isAmber = false;                 // colour
  int64_t wavelength = 0;               // nm: amber 554...625, cyan 481...552
  int64_t energy = 0;                   // quanta left: 8 at launch, at least 1 while in flight
  int64_t from = 0;                     // node of the current leg's start
  int64_t to = 0;                       // node of the current leg's end
  glm::vec3 currentPosition{0.0f};      // after the last tick
  glm::vec3 previousPosition{0.0f};     // one tick earlier, for trails
  int64_t age = 0;                      // ticks on the current leg, 0 <= age < duration between steps
  int64_t duration = 0;                 // ticks of the current leg (its track's duration)
  int64_t passes = 0;                   // arrivals at the relay so far
  std::optional<int64_t> servoSampleNM; // effective cutoff (nm) of a servo-sampled prism decision

  // Starts the next leg, from the current leg's end to next. Leaves servoSampleNM as it is. A next
  // that forms no edge with the current end is refused and changes nothing.
  void route(int64_t next);

  bool operator==(const VantorelPacket&) const = default;
};

// The optical bench as one copyable value. Every random value is a pure function of the seed, the
// packet's id, its pass count and a draw number, so copies stepped alike replay the same packets.
struct VantorelSimulation {
  struct ServoState {
    int64_t trim = 0;      // nm added to the nominal cutoff, -90...90, effective cutoff in 463...643
    int64_t received = 0;  // samples counted since the last adjustment, 0...15 between steps
    int64_t imbalance = 0; // wrong-receiver arrivals with sign, |imbalance| <= received

    bool operator==(const ServoState&) const = default;
  };

  float tuning = 0.5f;       // cutoff setting 0...1: nominal cutoff 463 + round(tuning * 180) nm
  float feedback = 0.62f;    // loop-back probability 0...1, used as permille round(feedback * 1000)
  int64_t topology = 0;      // 0 "Separator", 1 "Resonator", 2 "Bypass", 3 "Patch"
  uint64_t seed = 0xA57E120; // seed of every random draw; never changed by the model
  bool powerOn = true;       // the emitter launches a packet every sixth tick
  VantorelPatch patch;
  std::optional<ServoState> servo; // present exactly while the cutoff servo is engaged
  std::vector<VantorelPacket> particles = reservedParticles(); // in flight, in processing order
  int64_t tick = 0;
  int64_t emitted = 0;                    // quanta launched, 8 per packet
  int64_t dissipated = 0;                 // quanta lost at the relay and the mirror
  int64_t inFlight = 0;                   // quanta in packets still travelling
  int64_t correct = 0;                    // quanta captured by the receiver of their own colour
  int64_t amberStored = 0;                // quanta captured by the amber receiver
  int64_t cyanStored = 0;                 // quanta captured by the cyan receiver
  int64_t loopPasses = 0;                 // arrivals at the relay
  std::array<int64_t, 6> stationVisits{}; // per node: launches (node 0) or arrivals
  std::array<int64_t, 6> lastEvents{-120, -120, -120, -120, -120, -120}; // tick of the last visit
  int64_t queued = 0;  // packets waiting to be launched, one every second tick
  uint64_t serial = 0; // id of the next packet (= packets launched so far)

  // Back to the initial state, keeping the settings (clamped) and the servo's engagement.
  void reset();
  // One tick: launches on the emitter's cadence and from the queue, then moves every packet once.
  void step();
  // Launches one packet now.
  void launch();
  // Counts a launch (node 0) or an arrival at a node; a node outside 0...5 is ignored.
  void registerVisit(int64_t node);

  // 463 + round(tuning * 180) nm, the product in single precision, halves away from zero.
  static int64_t nominalCutoff(float tuning);
  int64_t nominalCutoff() const;
  // The nominal cutoff plus the servo's trim while it is engaged.
  int64_t effectiveCutoff() const;

  // Whether a model read from an experiment file is one the bench could have reached: counters in
  // range, quanta conserved, patch and servo in range, every packet on its track. Pure.
  bool validateCheckpoint() const;

  // The finaliser of SplitMix64.
  static uint64_t mix(uint64_t z);
  // Draw k for packet id at pass count passes: 1 colour, 2 wavelength (at launch, passes 0),
  // 3 jitter, 4 loop-back (at each prism arrival).
  static uint64_t draw(uint64_t seed, uint64_t id, int64_t passes, uint64_t k);

  bool operator==(const VantorelSimulation&) const = default;

private:
  static std::vector<VantorelPacket> reservedParticles();

  // Arrival rules; each returns false when the packet ends there.
  bool arriveAtPrism(VantorelPacket& packet);
  bool arriveAtReceiver(VantorelPacket& packet);
  bool arriveAtRelay(VantorelPacket& packet);
  bool arriveAtMirror(VantorelPacket& packet);
  void countServoSample(const VantorelPacket& packet);
};

// The published snapshot of a model.
struct Readings {
  int64_t tick = 0;
  int64_t emitted = 0;
  int64_t captured = 0; // amberStored + cyanStored
  int64_t dissipated = 0;
  int64_t inFlight = 0;
  int64_t correct = 0;
  int64_t amberStored = 0;
  int64_t cyanStored = 0;
  int64_t loopPasses = 0;
  std::array<int64_t, 6> stationVisits{};
  int64_t cutoffNM = 0;    // nm: nominal cutoff plus servo trim
  int64_t servoTrimNM = 0; // nm, 0 while the servo is disengaged
  double fps = 0.0;

  Readings() = default;
  Readings(const VantorelSimulation& model, double fps);

  bool operator==(const Readings&) const = default;
};

} // namespace vantorel
