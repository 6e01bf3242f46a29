/*
 * Draws the parts that change each frame and assembles the whole machine in build. build appends
 * the cached static batch, then adds the rotor, emitter outlet, both collectors, relay selector,
 * return mirror and arms. Collectors and the mirror reuse prebuilt batches chosen by the node that
 * currently feeds them, which feed determines. eventGlow, cutoffSetting and feed read the
 * simulation and are also used by the arm and rotor code.
 */
#include "scene/Machinery.hpp"
#include "simulation/VantorelLayout.hpp"
#include "simulation/VantorelSimulation.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace vantorel::Machinery {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr int64_t emitter = 0, prism = 1, amberReceiver = 2, cyanReceiver = 3, relay = 4, mirror = 5;
constexpr int64_t patchMode = 3, bypassMode = 2;

void buildEmitterOutlet(SceneBatch& batch, const VantorelSimulation& simulation) {
  const Frame f = emitterFrame();
  const float g = eventGlow(simulation, emitter);
  batch.rod(f.origin + 0.008f * f.forward, f.origin + 0.031f * f.forward, 0.143f, iris, 0.35f + 2.0f * g);
  ring(batch, f.origin + 0.033f * f.forward, f.forward, 0.116f, 0.012f, aqua, 1.0f + 2.0f * g);
  // Three vanes 120° apart, at radius 0.31 and 0.532 behind the outlet face.
  for (int k = 0; k < 3; ++k) {
    const float theta = float(k) * 2.0f * pi / 3.0f + 0.33f;
    // The vanes show the source switch; the outlet itself flashes with every launch either way.
    const glm::vec3 color = simulation.powerOn ? aqua : copper;
    const float glow = simulation.powerOn ? 0.55f + 0.9f * g : 0.0f;
    batch.add(Shape::box, polarPoint(f, 0.31f, theta, -0.532f), {0.02f, 0.045f, 0.135f},
              polarRotation(f, theta), color, glow);
  }
}

void buildCollector(SceneBatch& batch, const VantorelSimulation& simulation, int64_t station, glm::vec3 color,
                    int64_t count) {
  const int64_t source = feed(station, simulation);
  // Matches the collectors() layout of six slots per receiver: amber (2) uses 0 to 5 and cyan (3)
  // uses 6 to 11. Example: cyan fed by the prism gives (3 - 2) * 6 + 1 = 7.
  const int64_t slot = (station - amberReceiver) * 6 + source;
  assert(slot >= 0 && slot < 12 && "a receiver is fed from a bench node");
  batch.append(collectors()[std::size_t(slot)]);
  const Frame f = collectorFrame(station, source);
  const float g = eventGlow(simulation, station);
  batch.rod(f.origin + 0.006f * f.forward, f.origin + 0.024f * f.forward, 0.119f, color, 0.33f + 2.0f * g);
  ring(batch, f.origin + 0.029f * f.forward, f.forward, 0.137f, 0.015f, color, 0.8f + 1.25f * g);
  // The stored quanta modulo 32 in base 2, least significant segment first.
  for (int i = 0; i < 5; ++i) {
    const float theta = 0.48f + 0.28f * float(i);
    // Example: a count of 13 is 01101 in binary and lights segments 0, 2 and 3.
    const bool lit = ((count >> i) & 1) != 0;
    batch.add(Shape::box, polarPoint(f, 0.277f, theta, -0.287f), {0.022f, 0.045f, 0.047f},
              polarRotation(f, theta), lit ? color : gunmetal, lit ? 0.82f : 0.0f);
  }
}

void buildRelaySelector(SceneBatch& batch, const VantorelSimulation& simulation) {
  const glm::vec3 n = VantorelLayout::nodePositions()[relay];
  const Frame f(n, y);
  // Outside patch mode the topology value itself is the dial position.
  const int64_t position = simulation.topology == patchMode ? simulation.patch.relayOut : simulation.topology;
  // Six detents of 60° plus up to 1.57 rad from feedback. Example: position 1 with feedback 0.5
  // gives 1.047 + 0.785 ≈ 1.83 rad.
  const float theta = simulation.feedback * 1.57f + float(position) * 2.0f * pi / 6.0f;
  const glm::quat q = polarRotation(f, theta);
  const float g = eventGlow(simulation, relay);
  batch.add(Shape::box, n + glm::vec3(0.0f, 0.034f, 0.0f), {0.624f, 0.11f, 0.061f}, q, silver, 0.0f);
  batch.add(Shape::box, n + glm::vec3(0.0f, 0.074f, 0.0f), {0.432f, 0.04f, 0.025f}, q, aqua, 0.3f + 1.6f * g);
  batch.rod(n + glm::vec3(0.0f, 0.048f, 0.0f), n + glm::vec3(0.0f, 0.115f, 0.0f), 0.115f, brass, 0.0f);
  batch.add(Shape::hexBody, n + glm::vec3(0.0f, 0.166f, 0.0f), {0.115f, 0.172f, 0.115f},
            glm::quat(1.0f, 0.0f, 0.0f, 0.0f), iris, 0.23f + 1.5f * g);
}

void buildMirror(SceneBatch& batch, const VantorelSimulation& simulation) {
  // Outside patch mode the mirror is drawn for the relay-to-prism path. In patch mode, a mirrorOut
  // outside 1 to 4 also falls back to the prism.
  int64_t from = relay, to = prism;
  if (simulation.topology == patchMode) {
    from = feed(mirror, simulation);
    const int64_t out = simulation.patch.mirrorOut;
    to = out >= 1 && out <= 4 ? out : prism;
  }
  // Uses the same from * 6 + to layout as mirrors(). Relay to prism is 4 * 6 + 1 = 25.
  const int64_t slot = from * 6 + to;
  assert(slot >= 0 && slot < 36 && "the mirror is fed from a bench node");
  const Frame f = mirrorFrame(from, to);
  batch.append(mirrors()[std::size_t(slot)]);
  ring(batch, f.origin + 0.102f * f.forward, f.forward, 0.334f, 0.01f, aqua,
       0.38f + 2.4f * eventGlow(simulation, mirror));
}

} // namespace

// Fades linearly from 1 at the event's tick to 0 thirty-two ticks later. Example: 16 ticks after
// the event gives 0.5.
float eventGlow(const VantorelSimulation& simulation, int64_t node) {
  const int64_t since = simulation.tick - simulation.lastEvents[std::size_t(node)];
  // No upper clamp: an event stored later than the tick glows above 1.
  const float g = float(since) * -0.03125f + 1.0f;
  return g < 0.0f ? 0.0f : g;
}

// The tuning plus the servo trim scaled by 1/180, or the tuning alone without a servo, clamped to
// 0..1. Example: tuning 0.4 with trim 36 gives 0.6; tuning 0.3 with trim -90 gives -0.2, returned
// as 0.
float cutoffSetting(const VantorelSimulation& simulation) {
  const float trim = simulation.servo ? float(simulation.servo->trim) : 0.0f;
  const float t = simulation.tuning + trim / 180.0f;
  return t >= 0.0f ? std::min(t, 1.0f) : 0.0f;
}

// Returns the node whose output currently reaches node. Outside patch mode the mirror is fed by
// the relay, and every other node by the emitter in bypass mode or by the prism otherwise. In
// patch mode a packet in flight to node decides, and the patch settings apply only when there is
// none.
int64_t feed(int64_t node, const VantorelSimulation& simulation) {
  if (simulation.topology != patchMode) {
    if (node == mirror) return relay;
    return simulation.topology == bypassMode ? emitter : prism;
  }
  // The packet nearest to arriving; the earliest in the list among equals.
  const VantorelPacket* best = nullptr;
  float progress = -1.0f;
  for (const auto& packet : simulation.particles) {
    if (packet.to != node) continue;
    const float f = float(packet.age) / float(packet.duration);
    if (f > progress) progress = f, best = &packet;
  }
  if (best != nullptr) return best->from;
  const auto& patch = simulation.patch;
  // The fallbacks are checked in this order, so a node named by both a prism output and relayOut
  // counts as fed by the prism.
  if (patch.prismAmber == node || patch.prismCyan == node) return prism;
  if (patch.relayOut == node) return relay;
  // The mirror never feeds itself: its frame would have no incoming direction.
  if (patch.mirrorOut == node && node != mirror) return mirror;
  return node == mirror ? relay : prism;
}

void build(SceneBatch& batch, const VantorelSimulation& simulation) {
  // The code below indexes nodes up to 5.
  assert(VantorelLayout::nodePositions().size() >= 6 && "the bench has six nodes");
  batch.append(fixed());
  coreRotor(batch, simulation);
  buildEmitterOutlet(batch, simulation);
  buildCollector(batch, simulation, amberReceiver, amber, simulation.amberStored);
  buildCollector(batch, simulation, cyanReceiver, aqua, simulation.cyanStored);
  buildRelaySelector(batch, simulation);
  buildMirror(batch, simulation);
  for (int64_t i = 0; i < int64_t(armBases.size()); ++i) arm(batch, i, simulation);
}

} // namespace vantorel::Machinery
