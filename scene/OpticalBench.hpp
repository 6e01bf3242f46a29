#pragma once

#include "scene/SceneBatch.hpp"
#include "simulation/VantorelLayout.hpp"

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace vantorel {

struct VantorelSimulation;

// The optical bench's dressing: the fixed bench and its light guides, prebuilt once in the bench's
// scene coordinates (those of VantorelLayout), and the per-frame selection ring and packets.
namespace OpticalBench {

inline constexpr glm::vec3 up{0.0f, 1.0f, 0.0f};
inline constexpr glm::vec3 deck{0.0f, -1.78f, -0.2f}; // centre of the deck's top surface

inline constexpr glm::vec3 graphite{0.11f, 0.145f, 0.155f};
inline constexpr glm::vec3 blackSteel{0.075f, 0.095f, 0.108f};
inline constexpr glm::vec3 cut{0.034f, 0.045f, 0.05f};
inline constexpr glm::vec3 titanium{0.34f, 0.39f, 0.395f};
inline constexpr glm::vec3 nickel{0.54f, 0.58f, 0.55f};
inline constexpr glm::vec3 brass{0.6f, 0.37f, 0.15f};
inline constexpr glm::vec3 gunmetalWheel{0.22f, 0.27f, 0.28f};
inline constexpr glm::vec3 amber{1.0f, 0.47f, 0.08f};
inline constexpr glm::vec3 cyan{0.1f, 0.84f, 0.99f};
inline constexpr glm::vec3 datum{0.67f, 0.91f, 0.68f};

inline constexpr int64_t stationCount = VantorelLayout::nodeCount;
// Per node: the pedestal's foot radius, and the gap between the node and the top of its pedestal.
inline constexpr std::array<float, stationCount> footRadii{0.38f, 0.5f, 0.32f, 0.32f, 0.28f, 0.32f};
inline constexpr std::array<float, stationCount> clearances{0.49f, 0.86f, 0.49f, 0.49f, 0.36f, 0.46f};

// The fixed bench: deck, rim, scale, pedestals, service runs (480 parts). Built on first use.
const SceneBatch& bench();
// One light guide per ordered node pair, index from * stationCount + to; empty into node 0 and from a
// node to itself. Built on first use.
const std::vector<SceneBatch>& guides();

// The builders behind bench() and guides(); each call builds afresh (benchmarks time them).
SceneBatch buildBench();
std::vector<SceneBatch> buildGuides();

// The bench's scale (graduated ring and verniers) and its service runs (cables, junction boxes, studs),
// appended to a batch being built.
void buildScale(SceneBatch& batch);
void buildServiceRuns(SceneBatch& batch);

// One upright cylinder centred at `center`. A negative height gives the same cylinder turned end over
// end; nothing is added when |height| <= 1e-6 or the radius is not positive.
void cylinder(SceneBatch& batch, glm::vec3 center, float radius, float height, glm::vec3 tint);

// This frame's bench: the bench, the guide of every edge in use, a ring around `selected` (none outside
// 0...5) and every packet in flight, with trails when `trails` is set. Reads the model only.
void build(SceneBatch& batch, const VantorelSimulation& simulation, int64_t selected, bool trails);

} // namespace OpticalBench

} // namespace vantorel
