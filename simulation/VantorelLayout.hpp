#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <glm/vec3.hpp>
#include <string_view>
#include <vector>

namespace vantorel {

struct VantorelPatch;

// Fixed geometry of the optical bench: six nodes, the 30 directed edges between them and one track per
// edge, resampled to equal arc length so that a packet at age / duration moves at constant speed.
// Every static is built once on first use (thread-safe) and never changes afterwards.
namespace VantorelLayout {

inline constexpr int64_t nodeCount = 6;
inline constexpr int64_t emitter = 0;
inline constexpr int64_t prism = 1;
inline constexpr int64_t amberReceiver = 2;
inline constexpr int64_t cyanReceiver = 3;
inline constexpr int64_t relay = 4;
inline constexpr int64_t mirror = 5;
// Display names, in node order.
inline constexpr std::array<std::string_view, nodeCount> nodeNames{"Emitter",       "Prism", "Amber receiver",
                                                                   "Cyan receiver", "Relay", "Mirror"};
inline constexpr int64_t edgeCount = 30;
inline constexpr int64_t sampleCount = 193; // 192 equal arc-length steps

struct Edge {
  int64_t from = 0;
  int64_t to = 0;

  bool operator==(const Edge&) const = default;
};

struct Track {
  std::array<glm::vec3, sampleCount> samples{}; // first = start node, last = end node
  int64_t duration = 1;                         // ticks to travel the whole track, at least 1

  // Builds a track from the cubic Bezier start, control1, control2, end.
  static Track make(glm::vec3 start, glm::vec3 control1, glm::vec3 control2, glm::vec3 end);

  // The point at fraction t of the arc length; t is clamped to 0...1 (NaN counts as 0).
  // Inline: the model calls it once per packet per tick.
  glm::vec3 position(float t) const {
    if (!(t >= 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const float x = t * float(sampleCount - 1);
    const int64_t i = std::min<int64_t>(sampleCount - 2, int64_t(x));
    const float f = x - float(i);
    return samples[i] + (samples[i + 1] - samples[i]) * f;
  }

  bool operator==(const Track&) const = default;
};

const std::array<glm::vec3, nodeCount>& nodePositions();
const std::array<Edge, edgeCount>& allEdges(); // 8 base edges first, then the rest in (i, j) order
const std::array<Track, edgeCount>& tracks();  // in edge order
const std::array<int64_t, nodeCount * nodeCount>&
indexTable(); // from * 6 + to -> edge index, -1 if from = to

// Every position a packet can take on a track: for the pair (from, to) with leg = legs[from * 6 + to],
// entry leg.start + age of positions is the track's position(float(age) / float(leg.duration)) for age
// 0...duration, the same bits the per-packet interpolation gives, so the model's step reads one entry
// per packet. A pair without an edge (from = to) has duration 0.
struct PositionTable {
  struct Leg {
    int64_t start = 0;
    int64_t duration = 0; // the track's
  };
  std::array<Leg, nodeCount * nodeCount> legs{};
  std::vector<glm::vec3> positions;
};
const PositionTable& positionTable();

// The builders behind tracks() and allEdges(); each call builds afresh (benchmarks time them).
std::array<Edge, edgeCount> buildEdges();
std::array<Track, edgeCount> buildTracks();
PositionTable buildPositionTable();

// Edge index of (from, to), or -1 when from = to or either lies outside 0...5.
int64_t edgeIndex(int64_t from, int64_t to);

// Position at fraction t along the edge's track; the from node's position when there is no edge
// (from = to), and the origin when from itself is no node.
glm::vec3 point(int64_t from, int64_t to, float t);

// The (from, to) pairs that carry light in a circuit mode (0 Separator, 1 Resonator, 2 Bypass,
// 3 Patch), in a fixed order.
std::vector<Edge> activeEdges(int64_t topology, const VantorelPatch& patch);

} // namespace VantorelLayout

} // namespace vantorel
