/*
 * Builds the bench's fixed geometry on first use and derives lookup tables from it. The geometry
 * is six node positions, the 30 directed edges and one arc-length-resampled cubic Bezier track per
 * edge. Edge order puts the eight hand-placed base edges first, then every other ordered pair.
 * Control points come from a hand-tuned table, from a raised reversal of a base edge, or from a
 * formula over the node positions. tracks() feeds positionTable(), which flattens every reachable
 * packet position into one vector, and indexTable() maps a node pair to its edge index;
 * activeEdges picks which edges a circuit mode lights.
 */
#include "simulation/VantorelLayout.hpp"

#include "simulation/VantorelSimulation.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace vantorel::VantorelLayout {

namespace {

constexpr int64_t baseEdgeCount = 8;

// Indices 0...7. Together they form the Separator/Resonator loop (0→1, 1→2, 1→3, 1→4, 4→5, 5→1)
// and the Bypass pair (0→2, 0→3).
constexpr std::array<Edge, baseEdgeCount> baseEdges{
    {{0, 1}, {1, 2}, {1, 3}, {1, 4}, {4, 5}, {5, 1}, {0, 2}, {0, 3}}};

// Inner control points of the base edges, in base edge order.
const std::array<std::array<glm::vec3, 2>, baseEdgeCount> baseControls{{
    {glm::vec3(-2.56f, 0.17f, 0.1f), glm::vec3(-0.79f, 0.1f, 0.0f)},
    {glm::vec3(0.67f, 0.12f, 0.95f), glm::vec3(1.68f, 0.55f, 1.64f)},
    {glm::vec3(0.65f, 0.22f, -0.93f), glm::vec3(1.68f, 0.53f, -1.61f)},
    {glm::vec3(0.1f, -0.5f, -0.68f), glm::vec3(0.7f, -0.99f, -1.83f)},
    {glm::vec3(-0.19f, -0.76f, -3.55f), glm::vec3(-1.58f, 0.73f, -3.19f)},
    {glm::vec3(-1.95f, 1.42f, -1.25f), glm::vec3(-0.65f, 0.69f, -0.39f)},
    {glm::vec3(-2.59f, 0.15f, 2.51f), glm::vec3(0.31f, 0.68f, 2.85f)},
    {glm::vec3(-2.68f, 2.32f, 0.54f), glm::vec3(0.89f, 2.41f, -2.81f)},
}};

// Chooses the two inner Bezier points of an edge. A base edge takes its table entry, and the
// reverse of a base edge takes that entry backwards and raised. Every other edge gets a generated
// bow.
std::array<glm::vec3, 2> controlPoints(int64_t index, const Edge& edge) {
  if (index < baseEdgeCount) return baseControls[index];
  for (int64_t k = 0; k < baseEdgeCount; ++k) {
    if (baseEdges[k].from == edge.to && baseEdges[k].to == edge.from) {
      // The reversed lane follows its base edge backwards, bowed 0.3 higher so the two stay apart.
      const glm::vec3 raise(0.0f, 0.3f, 0.0f);
      return {baseControls[k][1] + raise, baseControls[k][0] + raise};
    }
  }
  const glm::vec3 a = nodePositions()[edge.from];
  const glm::vec3 b = nodePositions()[edge.to];
  const glm::vec3 d = b - a;
  // The offset s turns d a quarter turn in the horizontal plane, scales it by 0.18, and lifts it
  // by 0.7 plus 0.11 per unit of rise. For example, from node 2 to node 3, d = (0, 0, -3.04), so s
  // = (0.547, 0.7, 0), and the controls sit at 30% and 72% of the way along, shifted by s.
  const glm::vec3 s(-0.18f * d.z, 0.7f + 0.11f * std::fabs(d.y), 0.18f * d.x);
  return {a + 0.3f * d + s, a + 0.72f * d + s};
}

} // namespace

// Samples the curve at 193 even parameter steps and accumulates chord lengths. It then re-places
// each inner sample at an equal fraction of the total length by linear interpolation between the
// two dense samples that bracket that length.
Track Track::make(glm::vec3 start, glm::vec3 control1, glm::vec3 control2, glm::vec3 end) {
  constexpr int64_t steps = sampleCount - 1;
  std::array<glm::vec3, sampleCount> dense;
  std::array<float, sampleCount> length;
  dense[0] = start;
  length[0] = 0.0f;
  for (int64_t s = 1; s <= steps; ++s) {
    const float t = float(s) / float(steps);
    const float u = 1.0f - t;
    dense[s] = start * (u * u * u) + control1 * (3.0f * t * u * u) + control2 * (3.0f * t * t * u) +
               end * (t * t * t);
    length[s] = length[s - 1] + glm::length(dense[s] - dense[s - 1]);
  }
  // The total is the polyline length of the dense samples. For example, 6.5 units gives a duration
  // of round(6.5 × 30.76923) = 200 ticks below.
  const float total = length[steps];

  Track track;
  track.samples[0] = start;
  int64_t j = 1;
  // w grows with k, so j only moves forward and the whole resample is a single pass over the dense
  // points.
  for (int64_t k = 1; k < steps; ++k) {
    const float w = total * float(k) / float(steps);
    while (length[j] < w && j < steps) ++j;
    track.samples[k] =
        dense[j - 1] + (dense[j] - dense[j - 1]) * (w - length[j - 1]) / (length[j] - length[j - 1]);
  }
  // Setting the endpoints exactly makes position(0) and position(1) land on the nodes themselves.
  track.samples[steps] = end;
  // 400/13 ticks per scene unit: packets move about 0.0325 scene units per tick.
  track.duration = std::max<int64_t>(1, int64_t(std::round(total * 30.76923f)));
  return track;
}

const std::array<glm::vec3, nodeCount>& nodePositions() {
  static const std::array<glm::vec3, nodeCount> positions{
      glm::vec3(-3.35f, 0.1f, 0.1f), glm::vec3(0.0f, 0.18f, 0.0f),     glm::vec3(2.7f, 0.4f, 1.52f),
      glm::vec3(2.7f, 0.4f, -1.52f), glm::vec3(0.52f, -0.82f, -2.68f), glm::vec3(-1.94f, 0.76f, -2.24f),
  };
  return positions;
}

// The base edges keep indices 0...7. The loop appends every remaining ordered pair with i ≠ j in
// row-major order, 22 of them, which fills the array exactly because six nodes have 30 ordered
// pairs.
std::array<Edge, edgeCount> buildEdges() {
  std::array<Edge, edgeCount> edges;
  std::copy(baseEdges.begin(), baseEdges.end(), edges.begin());
  int64_t next = baseEdgeCount;
  for (int64_t i = 0; i < nodeCount; ++i) {
    for (int64_t j = 0; j < nodeCount; ++j) {
      const Edge edge{i, j};
      if (i == j || std::find(baseEdges.begin(), baseEdges.end(), edge) != baseEdges.end()) continue;
      edges[next++] = edge;
    }
  }
  return edges;
}

const std::array<Edge, edgeCount>& allEdges() {
  nodePositions();
  static const std::array<Edge, edgeCount> edges = buildEdges();
  return edges;
}

std::array<Track, edgeCount> buildTracks() {
  const auto& edges = allEdges();
  const auto& nodes = nodePositions();
  std::array<Track, edgeCount> result;
  for (int64_t e = 0; e < edgeCount; ++e) {
    const auto controls = controlPoints(e, edges[e]);
    result[e] = Track::make(nodes[edges[e].from], controls[0], controls[1], nodes[edges[e].to]);
  }
  return result;
}

const std::array<Track, edgeCount>& tracks() {
  static const std::array<Track, edgeCount> built = buildTracks();
  return built;
}

// Each track contributes duration + 1 entries, one per age 0...duration, so the total is reserved
// first and each leg records where its block starts. For example, if edge 0 lasts 120 ticks, its
// block is entries 0...120 and edge 1's block starts at 121.
PositionTable buildPositionTable() {
  const auto& all = tracks();
  const auto& edges = allEdges();
  PositionTable table;
  int64_t total = 0;
  for (const Track& track : all) total += track.duration + 1;
  table.positions.reserve(size_t(total));
  for (int64_t e = 0; e < edgeCount; ++e) {
    const Track& track = all[e];
    // Pairs with from = to are never assigned and keep duration 0, which step() reads as having no
    // table entry.
    table.legs[edges[e].from * nodeCount + edges[e].to] = {int64_t(table.positions.size()), track.duration};
    for (int64_t age = 0; age <= track.duration; ++age)
      table.positions.push_back(track.position(float(age) / float(track.duration)));
  }
  return table;
}

const PositionTable& positionTable() {
  static const PositionTable table = buildPositionTable();
  return table;
}

const std::array<int64_t, nodeCount * nodeCount>& indexTable() {
  static const std::array<int64_t, nodeCount* nodeCount> table = [] {
    nodePositions();
    std::array<int64_t, nodeCount * nodeCount> entries;
    // Only the 30 edges overwrite their entries, so the six diagonal slots keep -1.
    entries.fill(-1);
    const auto& edges = allEdges();
    for (int64_t i = 0; i < edgeCount; ++i) entries[edges[i].from * nodeCount + edges[i].to] = i;
    return entries;
  }();
  return table;
}

int64_t edgeIndex(int64_t from, int64_t to) {
  // The range is checked first because any index outside 0...5 would read beyond the 36-entry
  // table.
  if (from < 0 || from >= nodeCount || to < 0 || to >= nodeCount) return -1;
  return indexTable()[from * nodeCount + to];
}

glm::vec3 point(int64_t from, int64_t to, float t) {
  const int64_t e = edgeIndex(from, to);
  if (e >= 0) return tracks()[e].position(t);
  if (from < 0 || from >= nodeCount) return glm::vec3(0.0f);
  return nodePositions()[from];
}

// Bypass lights its two emitter edges and topology 3 traces the patch. Every other value,
// Separator and Resonator included, gets the fixed loop.
std::vector<Edge> activeEdges(int64_t topology, const VantorelPatch& patch) {
  if (topology == 2) return {{0, 2}, {0, 3}};
  if (topology != 3) return {{0, 1}, {1, 2}, {1, 3}, {1, 4}, {4, 5}, {5, 1}};

  const int64_t amber = patch.amberTarget();
  const int64_t cyan = patch.cyanTarget();
  // This is a depth-first walk from the prism, seeded with the emitter's edge into it. Only the
  // prism, relay and mirror have successors, so a receiver ends a branch. The default patch gives
  // 0→1, 1→2, 1→3. With prismAmber = 4 the result is 0→1, 1→4, 1→3, 4→5, 5→1, and the already
  // visited prism stops the loop.
  std::vector<Edge> result{{0, 1}};
  std::vector<int64_t> stack{1};
  std::array<bool, nodeCount> visited{};
  while (!stack.empty()) {
    const int64_t n = stack.back();
    stack.pop_back();
    if (visited[n]) continue;
    visited[n] = true;
    std::vector<int64_t> successors;
    if (n == 1) {
      successors.push_back(amber);
      // Each node is expanded once and the prism's two successors are kept distinct here, so no
      // edge appears twice.
      if (cyan != amber) successors.push_back(cyan);
    } else if (n == 4) {
      successors.push_back(patch.relayTarget());
    } else if (n == 5) {
      successors.push_back(patch.mirrorTarget());
    }
    // An edge into a visited node is still drawn (it closes the loop), but the node is not expanded.
    for (const int64_t m : successors) {
      result.push_back({n, m});
      stack.push_back(m);
    }
  }
  return result;
}

} // namespace vantorel::VantorelLayout
