/*
 * Assembles one frame of the optical bench from the prebuilt bench() and guides() batches, plus
 * the parts that change each frame: a ring under the selected node and a glowing sphere for each
 * packet, with an optional tapering trail. build appends these in a fixed order (bench, guides in
 * pair-index order, ring, packets) and only reads the simulation.
 */
#include "scene/OpticalBench.hpp"
#include "simulation/VantorelSimulation.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantorel::OpticalBench {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// The selection ring: three dashed arcs lying flat on the deck around the node's foot.
constexpr float ringLift = 0.021f;
constexpr float ringMargin = 0.075f;
constexpr int ringArcs = 3;
constexpr int ringRodsPerArc = 4;
constexpr float ringRodAngle = 0.086f;

constexpr float trailStart = 0.003f;

void buildSelectionRing(SceneBatch& batch, int64_t selected) {
  const glm::vec3 c = VantorelLayout::nodePositions()[std::size_t(selected)];
  const float y = deck.y + ringLift;
  const float radius = footRadii[std::size_t(selected)] + ringMargin;
  for (int k = 0; k < ringArcs; ++k) {
    for (int j = 0; j < ringRodsPerArc; ++j) {
      const float a0 = float(k) * 2.0f * pi / 3.0f + float(j) * ringRodAngle;
      const float a1 = a0 + ringRodAngle;
      batch.rod({c.x + radius * std::cos(a0), y, c.z + radius * std::sin(a0)},
                {c.x + radius * std::cos(a1), y, c.z + radius * std::sin(a1)}, 0.016f, datum, 0.78f);
    }
  }
}

void buildPacket(SceneBatch& batch, const VantorelPacket& packet, bool trails) {
  const glm::vec3 color = packet.isAmber ? amber : cyan;
  // Size grows with the square root of energy: energy 0 gives 0.025 and energy 8 gives 0.038.
  const float s = 0.025f + 0.013f * std::sqrt(float(packet.energy) / 8.0f);
  if (trails) {
    const float f = float(packet.age) / float(packet.duration);
    if (f > trailStart) {
      // For f = 0.5 the trail reaches back to t1 = 0.475 and t2 = 0.44. Until f passes 0.025 both
      // clamp to 0, so only the bright segment up to the head is drawn.
      const float t1 = std::max(f - 0.025f, 0.0f);
      const float t2 = std::max(f - 0.06f, 0.0f);
      // The trail follows the track the packet rides; the head sits at the packet's own position.
      const glm::vec3 p1 = VantorelLayout::point(packet.from, packet.to, t1);
      const glm::vec3 p2 = VantorelLayout::point(packet.from, packet.to, t2);
      if (t2 < t1) batch.rod(p2, p1, 0.37f * s, 0.72f * color, 0.7f);
      batch.rod(p1, packet.currentPosition, 0.59f * s, color, 1.0f);
    }
  }
  batch.add(Shape::sphere, packet.currentPosition, {s, s, s}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), color, 1.6f);
}

} // namespace

void cylinder(SceneBatch& batch, glm::vec3 center, float radius, float height, glm::vec3 tint) {
  const glm::vec3 h = up * height / 2.0f;
  batch.rod(center - h, center + h, radius, tint, 0.0f);
}

void build(SceneBatch& batch, const VantorelSimulation& simulation, int64_t selected, bool trails) {
  batch.append(bench());

  // One bit per ordered pair: no allocation, no duplicates, and the drawing order comes for free.
  uint64_t edges = 0;
  // The 36 ordered pairs fit well within 64 bits. A pair used by both an active edge and a packet
  // sets the same bit, so its guide is appended once.
  const auto use = [&edges](int64_t from, int64_t to) {
    const int64_t e = from * stationCount + to;
    if (e >= 0 && e < 64) edges |= uint64_t(1) << e;
  };
  for (const auto& edge : VantorelLayout::activeEdges(simulation.topology, simulation.patch))
    use(edge.from, edge.to);
  for (const auto& packet : simulation.particles) use(packet.from, packet.to);
  const auto& guideBatches = guides();
  for (int64_t e = 0; e < 64 && edges != 0; ++e) {
    if (((edges >> e) & 1u) != 0 && std::size_t(e) < guideBatches.size())
      batch.append(guideBatches[std::size_t(e)]);
  }

  if (selected >= 0 && selected < int64_t(VantorelLayout::nodePositions().size())) {
    buildSelectionRing(batch, selected);
  }
  for (const auto& packet : simulation.particles) buildPacket(batch, packet, trails);
}

} // namespace vantorel::OpticalBench
