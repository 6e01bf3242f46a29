/*
 * Builds each workpiece's body from its PartState in a local frame, caches it by piece id, and
 * places it rolled and scaled; it also composes products from three workpieces and finds where a
 * downward tool meets a piece. workpiece() compares the cached state with the piece field by field
 * through describes(), and calls body() only for a new id or a changed state. The shared BodyCache
 * is emptied all at once when a new id arrives at the limit. toolSurface() reuses body()'s section
 * sizes and the same roll angle, so tools stop on the outline that is drawn.
 */
#include "scene/MaterialFloor.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vantorel::MaterialFloor {

namespace {

// Quaternion with w first, so boxes keep their axes.
const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);

void box(SceneBatch& batch, glm::vec3 center, glm::vec3 size, glm::vec3 color, float glow = 0.0f) {
  batch.add(Shape::box, center, size, identity, color, glow);
}

// A piece of a kind outside 0…2 cannot come from a checked laboratory; it is drawn in a neutral colour
// rather than read past the table.
glm::vec3 stockColor(int64_t kind) {
  return kind >= 0 && kind < 3 ? stockColors[static_cast<std::size_t>(kind)] : nickel;
}

// The body in its own frame: centre at the origin, length along x, rolled later.
SceneBatch body(const PartState& state) {
  SceneBatch b;
  // Rods, hex bodies, helices and tori run along y; this turn lays them along x, the body's length
  // axis.
  const glm::quat alongX = shortestArc(y, x);
  const float f = state.strain;
  // Forming lengthens the piece: 0.63 at f = 0, 0.87 at f = 1.
  const float length = 0.63f + 0.24f * f;
  float top = 0.0f; // height of the marks above the centre line
  float coilRadius = 0.219f;
  // Kind 0 is the blank and kind 2 the hex core; kind 1 and any other kind fall to the default
  // strip or coil.
  switch (state.kind) {
  case 0: {
    // Forming flattens the blank from 0.28 to 0.15 at f = 1; side ribs and a brass strip appear
    // once f passes 0.015.
    const float h = 0.28f - 0.13f * f;
    box(b, {0, 0, 0}, {length, h, 0.4f + 0.08f * f}, alloy);
    if (f > 0.015f) {
      const float rib = 0.158f + 0.042f * f;
      box(b, {0, 0.4f * h, -rib}, {length, 0.045f + 0.105f * f, 0.078f}, alloy);
      box(b, {0, 0.4f * h, rib}, {length, 0.045f + 0.105f * f, 0.078f}, alloy);
      box(b, {0, h / 2.0f, 0}, {0.78f * length, 0.018f, 0.095f}, brass);
    }
    top = h / 2.0f + 0.012f;
    // The blank is wider than the strip, so its coil gets a larger radius than the default 0.219.
    coilRadius = 0.267f;
    break;
  }
  case 2: {
    b.add(Shape::hexBody, {0, 0, 0}, {0.365f - 0.065f * f, length, 0.365f + 0.028f * f}, alongX, ceramic,
          0.0f);
    // Enamel end caps at ±0.43·length, each 0.057 long.
    for (float s : {-1.0f, 1.0f}) {
      const float end = s * 0.43f * length;
      b.rod({end - 0.0285f, 0, 0}, {end + 0.0285f, 0, 0}, 0.174f - 0.021f * f, enamel, 0);
    }
    box(b, {0.49f * length, 0.08f, 0.036f}, {0.025f, 0.073f, 0.063f}, navy);
    top = 0.149f;
    break;
  }
  default: {
    // A wound piece draws no flat strip, only the helix below; top is then raised to the coil's
    // outside.
    if (state.turns == 0) {
      const float hs = 0.09f - 0.03f * f;
      box(b, {0, 0, 0}, {length, hs, 0.216f + 0.06f * f}, copper);
      box(b, {-0.45f * length, 0.46f * hs, 0}, {0.035f, 0.018f, 0.22f}, brass);
      top = hs / 2.0f + 0.007f;
    } else {
      top = 0.254f;
    }
    break;
  }
  }

  // Example: 4 turns at f = 0 give pitch 0.145 and wire min(0.067, 0.038) = 0.038; 20 turns give
  // pitch 0.029 and wire 0.0133.
  if (state.turns > 0) {
    // The coil always spans 0.58 + 0.11·f: more turns mean a finer pitch and a thinner wire.
    const float turns = static_cast<float>(state.turns);
    const float pitch = (0.58f + 0.11f * f) / turns;
    const float wire = std::min(0.46f * pitch, 0.038f);
    const glm::vec3 color = state.kind == 1 ? copper : stockColor(state.kind);
    // With turns above zero, a non-finite pitch or a non-positive wire can only come from an
    // extreme or non-finite strain; the coil is then left out.
    if (std::isfinite(pitch) && wire > 0.0f) {
      for (int64_t i = 0; i < state.turns; ++i) {
        // Turn i is centred at (i + 0.5 − turns/2) pitches; 4 turns give −1.5, −0.5, 0.5 and 1.5.
        b.add(Shape::helix, {pitch * (static_cast<float>(i) + 0.5f - turns / 2.0f), 0, 0},
              {coilRadius, pitch, wire}, alongX, color, 0.0f);
      }
      // The two leads run 0.12 past each end, along the bottom of the coil.
      const float end = pitch * turns / 2.0f;
      for (float s : {-1.0f, 1.0f}) {
        b.rod({s * end, -coilRadius, 0}, {s * (end + 0.12f), -coilRadius, 0}, wire, color, 0);
      }
      // Marks and tags sit 0.011 above the coil's outside.
      top = std::max(top, wire + coilRadius + 0.011f);
    }
  }

  if (state.preload > 0.012f) {
    // The brass tag grows with preload: 0.08 + 0.11·preload long.
    box(b, {-0.37f * length, top, -0.1f}, {0.08f + 0.11f * state.preload, 0.014f, 0.026f}, brass);
  }
  if (!state.marks.empty()) {
    const float n = static_cast<float>(state.marks.size());
    // Row spacing shrinks with the number of marks, capped at 0.033: 10 marks give 0.0241.
    const float q = std::min(0.241f / n, 0.033f);
    // The plate spans every row plus 0.023, at least 0.071 wide.
    box(b, {0, top, 0}, {0.491f, 0.023f, std::max(n * q + 0.023f, 0.071f)},
        state.kind == 2 ? enamel : nickel);
    for (std::size_t i = 0; i < state.marks.size(); ++i) {
      // Rows are centred on z = 0.
      const float rowZ = q * (static_cast<float>(i) - (n - 1.0f) / 2.0f);
      const int64_t value = state.marks[i];
      // One bar per run of set bits a … b − 1 among bits 0…11.
      int bit = 0;
      while (bit < 12) {
        if ((value & (int64_t{1} << bit)) == 0) {
          ++bit;
          continue;
        }
        const int a = bit;
        while (bit < 12 && (value & (int64_t{1} << bit)) != 0) ++bit;
        const float run = static_cast<float>(bit - a);
        const float middle = static_cast<float>(a + bit) / 2.0f;
        // Example: bits 3…5 set give a = 3 and bit = 6, a bar centred at (4.5 − 6)·0.037 = −0.0555
        // and 0.107 long.
        box(b, {(middle - 6.0f) * 0.037f, top + 0.015f, rowZ}, {0.037f * run - 0.004f, 0.012f, 0.76f * q},
            carbon);
      }
    }
  }
  if (state.flux > 0.02f) {
    // Around a wound copper coil the ring must clear the winding, so it is larger.
    const float ring = state.kind == 1 && state.turns > 0 ? 0.217f : 0.125f;
    b.add(Shape::torus, {0.47f * length, 0, 0}, {ring, 0.012f, 1.0f}, alongX,
          steel + state.flux * (mint - steel), 0.13f * state.flux);
  }
  // The brass code bars show bits 0…11 of the cumulative code, only while markCount exceeds the
  // stored marks.
  if (state.markCount > static_cast<int64_t>(state.marks.size())) {
    for (int i = 0; i < 12; ++i) {
      if ((state.cumulative & (int64_t{1} << i)) == 0) continue;
      box(b, {(static_cast<float>(i) - 5.5f) * 0.034f, top + 0.014f, 0.139f}, {0.027f, 0.012f, 0.02f}, brass);
    }
  }
  return b;
}

// PartState::of(piece) == state, without copying the marks of every piece drawn.
bool describes(const PartState& state, const MaterialPiece& piece) {
  // Floats compare with ==, so a NaN field never matches and the body is rebuilt on every call.
  return state.kind == piece.kind && state.turns == piece.turns && state.cumulative == piece.code &&
         state.markCount == piece.markCount && state.strain == piece.formed &&
         state.preload == piece.preload && state.flux == piece.magnetization && state.marks == piece.marks;
}

} // namespace

PartState PartState::of(const MaterialPiece& piece) {
  // Copies the marks vector; describes() avoids this copy on a cache hit.
  return PartState{piece.kind,   piece.turns,   piece.code,          piece.markCount,
                   piece.formed, piece.preload, piece.magnetization, piece.marks};
}

BodyCache& BodyCache::bodies() {
  // Function-local static, created on the first call.
  static BodyCache cache;
  return cache;
}

void workpiece(SceneBatch& batch, const MaterialPiece& piece, glm::vec3 at, float scale) {
  // The quaternion (cos h, sin h, 0, 0) rolls about x by 2h = 1.87·orientation, the same angle
  // toolSurface uses.
  const float half = 0.935f * piece.orientation;
  const glm::quat roll(std::cos(half), std::sin(half), 0.0f, 0.0f);
  auto& entries = BodyCache::bodies().entries;
  const auto found = entries.find(piece.id);
  if (found != entries.end() && describes(found->second.state, piece)) {
    batch.append(found->second.batch, at, roll, scale);
    return;
  }
  PartState state = PartState::of(piece);
  SceneBatch built = body(state);
  // Bounded by flushing, not by evicting single entries.
  if (found == entries.end() && entries.size() >= BodyCache::limit) entries.clear();
  // Inserts a new entry, or overwrites the stale one for this id.
  auto& entry = entries[piece.id];
  entry.state = std::move(state);
  entry.batch = std::move(built);
  batch.append(entry.batch, at, roll, scale);
}

void product(SceneBatch& batch, const MaterialProduct& product, glm::vec3 at, float scale) {
  const float k = scale;
  const auto& parts = product.components;
  // Fails to compile unless components has a fixed size of three.
  static_assert(std::tuple_size_v<std::decay_t<decltype(parts)>> == 3, "a product has three components");
  // Component 0 sits 0.235·k below the centre and component 2 just off it along x, each scaled up
  // a little.
  workpiece(batch, parts[0], at - 0.235f * k * y, 1.17f * k);
  workpiece(batch, parts[2], at + 0.015f * k * x, 1.06f * k);
  // A flat copper strip lies beside the core; a wound coil sits round it.
  workpiece(batch, parts[1], parts[1].turns == 0 ? at - 0.201f * k * z : at, 1.08f * k);
  // Two steel pins at ±0.436·k along x, 0.17·k below the centre.
  for (float s : {-1.0f, 1.0f}) {
    const glm::vec3 c = at + 0.436f * k * s * x - 0.17f * k * y;
    batch.rod(c - 0.0345f * k * x, c + 0.0345f * k * x, 0.067f * k, steel, 0);
  }
}

float toolSurface(const MaterialPiece& piece) {
  const float f = piece.formed;
  // Matches the roll applied in workpiece().
  const float d = 1.87f * piece.orientation;
  // A coil is round about x, so the roll does not change its top.
  if (piece.turns >= 1) {
    // The outside of the wound coil.
    const float wire = std::min(0.46f * (0.58f + 0.11f * f) / static_cast<float>(piece.turns), 0.038f);
    return wire + (piece.kind == 0 ? 0.267f : 0.219f);
  }
  if (piece.kind == 2) {
    // The hexagonal core rolled by d: the highest point where its outline crosses the vertical line
    // through the centre.
    const float hy = (0.365f - 0.065f * f) / 2.0f;
    const float hz = (0.365f + 0.028f * f) / 2.0f;
    const float c = std::cos(d);
    const float s = std::sin(d);
    float previousY = 0.0f;
    float previousZ = 0.0f;
    float best = 0.08f;
    // Walks the six vertices, with vertex 6 repeating vertex 0 to close the outline; best starts
    // at 0.08 as a floor.
    for (int i = 0; i <= 6; ++i) {
      const float angle = static_cast<float>(i) * (3.1415925f / 3.0f);
      const float vertical = -hy * std::cos(angle);
      const float horizontal = hz * std::sin(angle);
      const float rolledY = vertical * c - horizontal * s;
      const float rolledZ = horizontal * c + vertical * s;
      if (i > 0 && ((previousZ <= 0.0f) != (rolledZ <= 0.0f))) {
        // Linear interpolation along the edge gives its height where z = 0.
        const float crossing = previousY - previousZ * (rolledY - previousY) / (rolledZ - previousZ);
        best = std::max(best, crossing);
      }
      previousY = rolledY;
      previousZ = rolledZ;
    }
    return best;
  }
  // A rectangular section rolled by d: distance from the centre to its outline straight up.
  const bool blank = piece.kind == 0;
  const float hh = blank ? (0.28f - 0.13f * f) / 2.0f : (0.09f - 0.03f * f) / 2.0f;
  const float hd = blank ? (0.4f + 0.08f * f) / 2.0f : (0.216f + 0.06f * f) / 2.0f;
  // Distance straight up to the top or bottom face is hh/|cos d| and to a side face hd/|sin d|;
  // the nearer is the outline. At d = 0 this gives hh; the 0.001 floors keep both divisions
  // finite.
  const float a = hh / std::max(std::abs(std::cos(d)), 0.001f);
  const float sine = std::abs(std::sin(d));
  return sine >= 0.001f ? std::min(hd / sine, a) : std::min(hd / 0.001f, a);
}

} // namespace vantorel::MaterialFloor
