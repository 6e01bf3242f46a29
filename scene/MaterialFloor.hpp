#pragma once

#include "scene/SceneBatch.hpp"
#include "simulation/MaterialLab.hpp"

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

// Everything on the laboratory floor that is not a machine body: the fixed frames of stations 0, 6 and
// 7 and the product rack, route rails, cables and pulses, workpieces, products and station details.
namespace vantorel::MaterialFloor {

inline constexpr glm::vec3 x{1.0f, 0.0f, 0.0f};
inline constexpr glm::vec3 y{0.0f, 1.0f, 0.0f}; // rods and beams are turned from this axis
inline constexpr glm::vec3 z{0.0f, 0.0f, 1.0f};

inline constexpr glm::vec3 carbon{0.095f, 0.13f, 0.145f};
inline constexpr glm::vec3 dark{0.18f, 0.225f, 0.245f};
inline constexpr glm::vec3 steel{0.41f, 0.49f, 0.52f};
inline constexpr glm::vec3 nickel{0.67f, 0.72f, 0.73f};
inline constexpr glm::vec3 enamel{0.8f, 0.84f, 0.81f};
inline constexpr glm::vec3 brass{0.83f, 0.57f, 0.24f};
inline constexpr glm::vec3 copper{0.85f, 0.42f, 0.2f};
inline constexpr glm::vec3 alloy{0.64f, 0.48f, 0.31f};
inline constexpr glm::vec3 ceramic{0.62f, 0.82f, 0.84f};
inline constexpr glm::vec3 navy{0.11f, 0.28f, 0.35f};
inline constexpr glm::vec3 mint{0.23f, 0.84f, 0.7f};
inline constexpr glm::vec3 orange{1.0f, 0.55f, 0.13f};
inline constexpr glm::vec3 blackIron{0.13f, 0.16f, 0.18f};
inline constexpr glm::vec3 niceFlux{0.27f, 0.85f, 0.72f};
// The colour of raw material kind 0 (alloy blank), 1 (copper coil) and 2 (ceramic core).
inline constexpr std::array<glm::vec3, 3> stockColors{alloy, copper, ceramic};

// From the assembly station (station 7) to the inspected product: it is shown there, 0.398 above the
// inspection table, and the inspect command aims the camera at it.
inline constexpr glm::vec3 inspectionOffset{1.63f, 0.30f, 1.46f};

// A bolt head of length 0.034 centred on `center` along `axis`; nothing for a zero axis.
void bolt(SceneBatch& batch, glm::vec3 center, glm::vec3 axis);
// A box stretched from a to b with the given section; nothing when the squared length is at most 1e-6
// or not a number.
void beam(SceneBatch& batch, glm::vec3 a, glm::vec3 b, float width, float depth, glm::vec3 color,
          float glow = 0.0f);
// Appends `rigid` moved to `at`, then its two supports from the floor: 12 parts (foot plates, posts,
// braces, collars, bolts), a post left out when it has no length.
void appendFrame(SceneBatch& batch, glm::vec3 at, const SceneBatch& rigid);

// The fixed frames, built once on first use: the intake (station 0), the induction coupler (station 6)
// and the assembly spindle (station 7) about their station's position, the product rack about the floor
// point under station 7.
const SceneBatch& feeder();
const SceneBatch& coupler();
const SceneBatch& assembler();
const SceneBatch& rack();

// What a workpiece's body shows; a cached body is valid while its piece's state compares equal (a
// value that is not a number never does). The roll is applied when the body is placed.
struct PartState {
  int64_t kind = 0;
  int64_t turns = 0;
  int64_t cumulative = 0; // the laser code
  int64_t markCount = 0;
  float strain = 0; // formed
  float preload = 0;
  float flux = 0; // magnetization
  std::vector<int64_t> marks;

  static PartState of(const MaterialPiece& piece);
  bool operator==(const PartState&) const = default;
};

// Bodies by piece id, each in its own frame (centre at the origin, length along x). Process-wide and
// unsynchronised: main thread only, inside the frame. Emptied whenever a new id arrives while it holds
// `limit` entries, so it never holds more.
struct BodyCache {
  static constexpr std::size_t limit = 320;
  struct Entry {
    PartState state;
    SceneBatch batch;
  };
  std::unordered_map<int64_t, Entry> entries;

  static BodyCache& bodies();
};

// One workpiece's body centred at `at`, rolled by its orientation and scaled.
void workpiece(SceneBatch& batch, const MaterialPiece& piece, glm::vec3 at, float scale);
// A product as its three components arranged together, with two pins.
void product(SceneBatch& batch, const MaterialProduct& product, glm::vec3 at, float scale);

// Height above a workpiece's centre line at which a tool coming straight down meets it; the station
// tools and the gantry heads stop there so they touch the body drawn by workpiece().
float toolSurface(const MaterialPiece& piece);

// The rails, signposts and cables last built, with the keys they were built for. Process-wide and
// unsynchronised: main thread only, inside the frame.
struct RouteCache {
  std::vector<glm::vec3> oldPositions;
  std::vector<uint8_t> oldRoutes;    // byte from × 8 + to: one bit per material kind using the hop
  std::vector<int8_t> oldPolarities; // sign of every coupling gain, row by row
  SceneBatch geometry;

  static RouteCache& routing();
};

// The point at progress t on the cable from station `from` to station `to`; from = to gives a loop on
// the station's +x side.
glm::vec3 cablePoint(const MaterialLab& lab, int64_t from, int64_t to, float t);
// The rails, sleepers and signposts of one hop whose route-key byte is `kinds`.
void rails(SceneBatch& batch, const MaterialLab& lab, int64_t from, int64_t to, uint8_t kinds);

// The induction coupler's gauge, gap discs and field lines.
void driveCoupler(SceneBatch& batch, const MaterialLab& lab);
// The page of the product archive on the rack holding the inspected specimen (or the newest product),
// the specimen on the inspection table, and the page markers.
void archive(SceneBatch& batch, const MaterialLab& lab, std::optional<int64_t> specimenIndex);
// Corner brackets on the floor around a station.
void selectedFoot(SceneBatch& batch, glm::vec3 at);

// Everything on the floor for one laboratory frame. `selected` outside 0…7 means none; `specimenIndex`
// indexes lab.products.
void build(SceneBatch& batch, const MaterialLab& lab, int64_t selected, std::optional<int64_t> specimenIndex);

// Empties the body and route caches, so that a test starts as the first frame of a run does.
void resetCaches();

} // namespace vantorel::MaterialFloor
