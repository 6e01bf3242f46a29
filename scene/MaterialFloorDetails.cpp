/*
 * Draws the station details that follow the laboratory's state each frame: stock piles and rings
 * at the intake, the coupler's gauge, discs and field lines, the assembly head, workpieces, the
 * installed product, the product archive and selection brackets. layers::stationDetails calls them
 * in a fixed order, each reading MaterialLab fields such as positions, stock, load, channels,
 * motion, shafts and bypass. Workpieces and products all go through workpiece(), so they share the
 * body cache. Tests on load and channel values are written negated, so a NaN value hides the
 * effect.
 */
#include "scene/MaterialFloor.hpp"
#include "scene/MaterialFloorLayers.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel::MaterialFloor {

namespace {

constexpr float pi = 3.1415925f;
const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);

void box(SceneBatch& batch, glm::vec3 center, glm::vec3 size, glm::vec3 color, float glow = 0.0f) {
  batch.add(Shape::box, center, size, identity, color, glow);
}

float clampUnit(float v) {
  // Clamps to 0…1; NaN gives 0 because both comparisons fail.
  return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

glm::vec3 stockColor(int64_t kind) {
  return kind >= 0 && kind < 3 ? stockColors[static_cast<std::size_t>(kind)] : nickel;
}

// Up to eight blocks of each raw material on the intake's shelves, each pile with a lid.
void stockPiles(SceneBatch& batch, const MaterialLab& lab) {
  const glm::vec3 p0 = lab.positions[0];
  for (std::size_t k = 0; k < 3; ++k) {
    const glm::vec3 base{p0.x - 1.34f, p0.y - 0.22f, p0.z + (static_cast<float>(k) - 1.0f) * 0.68f};
    // Draws at most eight blocks per kind.
    const int64_t n = std::min<int64_t>(lab.stock[k], 8);
    for (int64_t i = 0; i < n; ++i) {
      // Blocks stack 0.237 apart, and the lid sits above the last.
      const glm::vec3 c = base + 0.237f * static_cast<float>(i) * y;
      if (k == 0) {
        box(batch, c, {0.52f, 0.142f, 0.399f}, alloy);
      } else if (k == 1) {
        batch.rod(c - 0.2025f * z, c + 0.2025f * z, 0.104f, copper, 0);
      } else {
        batch.add(Shape::hexBody, c, {0.5f, 0.145f, 0.47f}, identity, ceramic, 0.0f);
      }
    }
    box(batch, base + (0.237f * static_cast<float>(n) + 0.004f) * y, {0.52f, 0.052f, 0.4f}, dark);
  }
}

void intakeRings(SceneBatch& batch, const MaterialLab& lab) {
  // Shown only while station 0 is not bypassed and both load and channel are above their
  // thresholds.
  if (lab.bypass[0] || !(lab.load[0] > 0.014f) || !(lab.channels[0] > 0.075f)) return;
  const float channel = lab.channels[0];
  // Example: channel 0.5 gives glow 0.675; channel 1 or more gives 1.1.
  const float glow = channel < 1.0f ? 0.85f * channel + 0.25f : 1.1f;
  const glm::quat alongX = shortestArc(y, x);
  for (int j = 0; j < 3; ++j) {
    // a is 0.049, 0.189 and 0.329, so the rings sit at −0.151, −0.011 and 0.129 along x; their
    // radii ripple with the station's motion.
    const float a = (static_cast<float>(j) + 0.35f) * 0.14f;
    const float r = 0.3f + 0.046f * std::sin(pi * lab.motion[0] + 7.0f * a);
    batch.add(Shape::torus, lab.positions[0] + (a - 0.2f) * x, {r, 0.01f, 1.0f}, alongX, mint, glow);
  }
}

void fieldLines(SceneBatch& batch, const MaterialLab& lab) {
  if (lab.bypass[6] || !(lab.load[6] > 0.01f) || !(lab.channels[6] > 0.075f)) return;
  const float v = clampUnit(lab.channels[6]);
  const float glow = 0.85f * v + 0.22f;
  const glm::vec3 p6 = lab.positions[6];
  for (int j = 0; j < 5; ++j) {
    const float phi = 2.0f * pi * static_cast<float>(j) / 5.0f;
    glm::vec3 previous{0.0f};
    for (int i = 0; i <= 5; ++i) {
      const float u = static_cast<float>(i) / 5.0f;
      const float rho = 0.12f + 0.2f * std::sin(pi * u);
      const glm::vec3 q = p6 + glm::vec3(std::cos(phi) * rho, -0.3f + 0.6f * u, std::sin(phi) * rho);
      if (i >= 1) batch.rod(previous, q, 0.01f, niceFlux, glow);
      previous = q;
    }
  }
}

// The ram, chuck and fingers of station 7: the head drops with the motion, the fingers turn with the
// shaft and their pads close in as the station fills.
void assemblyHead(SceneBatch& batch, const MaterialLab& lab) {
  const glm::vec3 p7 = lab.positions[7];
  const float m = lab.motion[7];
  const float load = lab.load[7];
  const float shaft = lab.shafts[7];
  // The head drops from 0.98 at motion 0 to 0.51 at motion 1; negative or NaN motion leaves it up.
  const float h = m >= 0.0f ? 0.98f - 0.47f * std::min(m, 1.0f) : 0.98f;
  batch.rod(p7 + h * y, p7 + 1.39f * y, 0.12f, nickel, 0);
  batch.add(Shape::cylinder, p7 + h * y, {0.222f, 0.18f, 0.222f}, identity, dark, 0.0f);
  batch.add(Shape::cylinder, p7 + (h - 0.107f) * y, {0.164f, 0.066f, 0.164f}, identity, brass, 0.0f);
  // Pads move in from 0.43 when empty to 0.34 at load 1; a negative load leaves them open.
  const float reach = load >= 0.0f ? 0.43f - 0.09f * std::min(load, 1.0f) : 0.43f;
  for (int j = 0; j < 3; ++j) {
    // The shaft counts whole turns; the three fingers are 120° apart.
    const float a = 2.0f * pi * shaft + 2.0f * pi * static_cast<float>(j) / 3.0f;
    const glm::vec3 u{std::cos(a), 0.0f, std::sin(a)};
    const glm::vec3 fingerA = p7 + 0.17f * u + (h - 0.04f) * y;
    const glm::vec3 fingerB = fingerA + 0.1f * u - 0.13f * y;
    const glm::vec3 fingerC = fingerB - 0.07f * u - 0.12f * y;
    beam(batch, fingerA, fingerB, 0.055f, 0.081f, steel);
    beam(batch, fingerB, fingerC, 0.06f, 0.053f, nickel);
    // Each pad is turned by −a about y to face the axis.
    batch.add(Shape::box, p7 + reach * u - 0.16f * y, {0.18f, 0.15f, 0.122f}, glm::angleAxis(-a, y), dark,
              0.0f);
  }
}

void workpieces(SceneBatch& batch, const MaterialLab& lab) {
  for (const MaterialPiece& piece : lab.pieces) {
    // A tray and a kind-coloured stripe go under pieces still moving between two different
    // stations.
    if (piece.phase < 1.0f && piece.from != piece.to) {
      box(batch, piece.position - 0.27f * y, {0.64f, 0.084f, 0.57f}, dark);
      box(batch, piece.position + glm::vec3(0.0f, -0.215f, 0.24f), {0.41f, 0.043f, 0.065f},
          stockColor(piece.kind));
    }
    workpiece(batch, piece, piece.position, 1.0f);
  }
}

// The installed product sits in a cradle wired into the coupler.
void installedProduct(SceneBatch& batch, const MaterialLab& lab) {
  if (!lab.installed) return;
  const glm::vec3 p6 = lab.positions[6];
  const glm::vec3 anchor{p6.x + 0.48f, p6.y - 0.34f, p6.z + 0.78f};
  box(batch, anchor - 0.23f * y, {0.81f, 0.085f, 0.52f}, dark);
  product(batch, *lab.installed, anchor, 0.72f);
  for (float dx : {-0.28f, 0.28f}) {
    batch.rod({anchor.x + dx, anchor.y - 0.12f, anchor.z - 0.14f},
              {anchor.x + dx, anchor.y - 0.1f, anchor.z - 0.4f}, 0.036f, copper, 0);
  }
}

} // namespace

void driveCoupler(SceneBatch& batch, const MaterialLab& lab) {
  const glm::vec3 p6 = lab.positions[6];
  const float channel = lab.channels[6];
  box(batch, {p6.x - 0.37f, p6.y - 0.413f, p6.z + 0.775f}, {0.6f, 0.038f, 0.08f}, carbon);
  const float v = clampUnit(channel);
  // Since a channel of 1 or more is also above 0.005, this draws the bar whenever the channel
  // passes 0.005; the clamped v caps it at 0.6.
  if (channel >= 1.0f || channel > 0.005f) {
    // The bar grows from the gauge's left end.
    box(batch, {p6.x - 0.67f + 0.3f * v, p6.y - 0.39f, p6.z + 0.775f}, {0.6f * v, 0.019f, 0.063f}, mint,
        v + 0.3f);
  }
  // The gap between the discs closes as the coupler's channel rises.
  for (float s : {-1.0f, 1.0f}) {
    // Discs sit at ±(0.4 − 0.085·v): ±0.4 at rest, ±0.315 at full channel.
    batch.add(Shape::cylinder, p6 + s * (0.4f - 0.085f * v) * y + 0.035f * z, {0.17f, 0.055f, 0.17f},
              identity, steel, 0.0f);
  }
  fieldLines(batch, lab);
}

void archive(SceneBatch& batch, const MaterialLab& lab, std::optional<int64_t> specimenIndex) {
  const auto n = static_cast<int64_t>(lab.products.size());
  if (n == 0) return;
  // A missing or out-of-range index focuses the newest product and puts nothing on the inspection
  // table.
  const bool valid = specimenIndex && *specimenIndex >= 0 && *specimenIndex < n;
  const int64_t focus = valid ? *specimenIndex : n - 1;
  // Twelve products per page: focus 25 shows products 24…35, or up to the last one.
  const int64_t page = focus / 12;
  const glm::vec3 p7 = lab.positions[7];
  for (int64_t i = 12 * page; i < std::min(12 * page + 12, n); ++i) {
    const MaterialProduct& item = lab.products[static_cast<std::size_t>(i)];
    if (valid && i == *specimenIndex) {
      // On the inspection table; its slot on the rack stays empty.
      product(batch, item, p7 + inspectionOffset, 1.03f);
      continue;
    }
    const int64_t slot = i - 12 * page;
    // Three rows of four slots; rows are 1.12 apart and the columns fall on the rack's tray
    // positions.
    const auto row = static_cast<float>(slot / 4);
    const auto column = static_cast<float>(slot % 4);
    product(batch, item, {p7.x + 2.86f, 1.03f + 1.12f * row, p7.z + (column - 1.5f) * 0.95f}, 1.0f);
  }
  // Rounds up, so 13 products make two pages; markers appear only from two pages on.
  const int64_t pages = (n + 11) / 12;
  if (pages < 2) return;
  box(batch, {p7.x + 2.87f, 0.27f, p7.z}, {1.34f, 0.39f, 3.81f}, dark);
  // At most twelve markers; page 12 lights marker 0 again.
  for (int64_t i = 0; i < std::min<int64_t>(pages, 12); ++i) {
    const bool lit = i == page % 12;
    box(batch, {p7.x + 2.188f, 0.27f, p7.z + (static_cast<float>(i) - 5.5f) * 0.3f}, {0.04f, 0.19f, 0.21f},
        lit ? mint : steel, lit ? 0.16f : 0.0f);
  }
}

void selectedFoot(SceneBatch& batch, glm::vec3 at) {
  for (int quarter = 0; quarter < 4; ++quarter) {
    const float theta = static_cast<float>(quarter) * (pi / 2.0f);
    const float cs = std::cos(theta);
    const float sn = std::sin(theta);
    // Corners at (±1.04, ±1.04) around the station; each gets two 0.25 arms pointing back toward
    // the centre.
    const glm::vec3 corner{at.x + (cs - sn) * 1.04f, 0.025f, at.z + (sn + cs) * 1.04f};
    batch.rod(corner, corner - 0.25f * glm::vec3(cs, 0.0f, sn), 0.02f, mint, 0.24f);
    batch.rod(corner, corner + 0.25f * glm::vec3(sn, 0.0f, -cs), 0.02f, mint, 0.24f);
  }
}

namespace layers {

void stationDetails(SceneBatch& batch, const MaterialLab& lab, int64_t selected,
                    std::optional<int64_t> specimenIndex) {
  stockPiles(batch, lab);
  intakeRings(batch, lab);
  driveCoupler(batch, lab);
  assemblyHead(batch, lab);
  workpieces(batch, lab);
  installedProduct(batch, lab);
  archive(batch, lab, specimenIndex);
  // Any selected value outside 0…7 draws no brackets.
  if (selected >= 0 && selected <= 7) selectedFoot(batch, lab.positions[static_cast<std::size_t>(selected)]);
}

} // namespace layers

} // namespace vantorel::MaterialFloor
