/*
 * Builds the hall's static geometry once and caches it for building(). make() calls one helper per
 * element in a fixed order. It toggles isRoomEnvelope so that the floor, walls and roof shell are
 * added with the flag set and everything else is added with it clear. Helpers place boxes either
 * in scene coordinates or in a wall's frame through Elevation::point and size, so the same wall,
 * column, gallery, stair and door code serves all four walls.
 */
#include "scene/Laboratory.hpp"

#include <array>
#include <cassert>
#include <cmath>

namespace vantorel::Laboratory {

namespace {

const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);

constexpr glm::vec3 gridColor{0.78f, 0.805f, 0.805f};
constexpr glm::vec3 evenGlass{0.86f, 0.917f, 0.931f};
constexpr glm::vec3 oddGlass{0.893f, 0.93f, 0.936f};
constexpr float windowGlow = 0.56f;
constexpr glm::vec3 skylightColor{0.98f, 0.991f, 1.0f};
constexpr float skylightGlow = 0.73f;
constexpr float roofGlow = 0.23f;

// Every storey above the floor is reached at this height; the numerals stand at 2.12.
constexpr float deckLevel = 4.4f;
constexpr float digitHeight = 2.12f;

void box(SceneBatch& batch, glm::vec3 center, glm::vec3 size, glm::vec3 color, float glow = 0.0f) {
  batch.add(Shape::box, center, size, identity, color, glow);
}

// A box given in a wall's frame: centre (u, y, w), size (along u, y, w).
void box(SceneBatch& batch, const Elevation& e, glm::vec3 center, glm::vec3 size, glm::vec3 color,
         float glow = 0.0f) {
  // Converts the wall-frame centre to a scene point and the wall-frame size to axis-aligned
  // scales, so the box stays unrotated.
  box(batch, e.point(center.x, center.y, center.z), e.size(size.x, size.y, size.z), color, glow);
}

void floor(SceneBatch& batch) {
  box(batch, {0, -0.35f, 0}, {67, 0.7f, 51}, epoxy);
  // Places thirteen grid lines along z at x = −30…30, then nine lines along x at z = −20…20, both
  // 5 apart.
  for (int i = 0; i <= 12; ++i) {
    box(batch, {-30.0f + 5.0f * static_cast<float>(i), 0.002f, 0}, {0.018f, 0.004f, 49.3f}, gridColor);
  }
  for (int i = 0; i <= 8; ++i) {
    box(batch, {0, 0.002f, -20.0f + 5.0f * static_cast<float>(i)}, {64, 0.004f, 0.018f}, gridColor);
  }
  // A lane rectangle with two openings of 2.5 on each long side and one of 6.66 on each short side.
  constexpr std::array<float, 3> longCenters{-11.6f, 0.0f, 11.6f};
  // On each long side the runs span −17…−6.2, −3.7…3.7 and 6.2…17, leaving the two 2.5 gaps. On
  // each short side the runs at z = ±6.9, 7.14 long, span 3.33…10.47 and leave 6.66 between them.
  constexpr std::array<float, 3> longLengths{10.8f, 7.4f, 10.8f};
  for (float z : {-10.4f, 10.4f}) {
    for (std::size_t k = 0; k < 3; ++k) {
      box(batch, {longCenters[k], 0.009f, z}, {longLengths[k], 0.008f, 0.12f}, traffic);
    }
  }
  for (float x : {-17.0f, 17.0f}) {
    for (float z : {-6.9f, 6.9f}) box(batch, {x, 0.009f, z}, {0.12f, 0.008f, 7.14f}, traffic);
  }
  for (int x = -15; x <= 15; ++x) {
    // Every fifth tick is longer and sits farther out in z. This includes x = −15, because the C++
    // remainder is 0 for negative multiples.
    const bool major = x % 5 == 0;
    box(batch, {static_cast<float>(x), 0.011f, major ? 10.74f : 10.62f},
        {0.055f, 0.009f, major ? 0.43f : 0.19f}, aluminum);
  }
  for (float x : {-23.0f, 23.0f}) {
    for (float z : {-13.0f, 0.0f, 13.0f}) {
      box(batch, {x, 0.003f, z}, {0.77f, 0.008f, 0.59f}, aluminum);
      for (int s = -2; s <= 2; ++s) {
        box(batch, {x, 0.012f, z + 0.091f * static_cast<float>(s)}, {0.58f, 0.006f, 0.026f}, reveal);
      }
    }
  }
}

void wall(SceneBatch& batch, const Elevation& e) {
  const float length = e.length;
  // The four full-length bands extend past the wall by up to 1.65. The loop then adds one bay's
  // panels, glazing and mullions per 8 units: 8 bays on north and south (64 long) and 6 on east
  // and west (48 long).
  box(batch, e, {0, 8.05f, -0.58f}, {length + 1.65f, 16.65f, 0.72f}, frost);
  box(batch, e, {0, 0.18f, 0.1f}, {length + 0.65f, 0.36f, 0.3f}, aluminum);
  box(batch, e, {0, 13.62f, 0.05f}, {length + 0.3f, 0.32f, 0.55f}, aluminum);
  box(batch, e, {0, 14.96f, 0.03f}, {length, 2.35f, 0.27f}, porcelain);
  for (int64_t k = 0; k < e.bays(); ++k) {
    const float c = e.bayCenter(k);
    for (float s : {-1.0f, 1.0f})
      box(batch, e, {c + s * 1.98f, 2.81f, 0.02f}, {3.9f, 4.93f, 0.22f}, porcelain);
    box(batch, e, {c, 5.56f, 0.12f}, {7.91f, 0.45f, 0.39f}, frost);
    box(batch, e, {c, 6.22f, 0.09f}, {7.68f, 0.91f, 0.27f}, porcelain);
    box(batch, e, {c, 6.91f, 0.22f}, {7.82f, 0.22f, 0.62f}, aluminum);
    box(batch, e, {c, 10.12f, -0.15f}, {7.74f, 6.31f, 0.105f}, k % 2 == 0 ? evenGlass : oddGlass, windowGlow);
    for (float s : {-1.0f, 0.0f, 1.0f})
      box(batch, e, {c + s * 1.92f, 10.12f, 0.07f}, {0.092f, 6.27f, 0.34f}, aluminum);
    box(batch, e, {c, 9.12f, 0.07f}, {7.72f, 0.108f, 0.33f}, aluminum);
    box(batch, e, {c, 12.94f, 0.09f}, {7.7f, 0.26f, 0.35f}, frost);
    box(batch, e, {c, 12.56f, 0.27f}, {7.72f, 0.08f, 0.71f}, porcelain);
  }
}

void columns(SceneBatch& batch, const Elevation& e) {
  // The brace leans its top into the hall: turning +y about the tangent toward tangent × y = inward.
  const glm::quat brace = glm::angleAxis(glm::radians(45.44f), e.tangent);
  // Columns stand at both ends of every bay, so a wall of b bays gets b + 1. On the north wall
  // they fall at u = −32, −24, …, 32.
  for (int64_t j = 0; j <= e.bays(); ++j) {
    const float u = e.column(j);
    box(batch, e, {u, 8.05f, 0.28f}, {0.49f, 15.93f, 0.67f}, frost);
    box(batch, e, {u, 8.82f, 0.6f}, {0.19f, 13.86f, 0.23f}, porcelain);
    box(batch, e, {u, 0.99f, 0.44f}, {0.63f, 1.88f, 0.72f}, aluminum);
    batch.add(Shape::box, e.point(u, 14.62f, 1.48f), {0.34f, 2.737f, 0.31f}, brace, porcelain, 0.0f);
  }
}

void roofShell(SceneBatch& batch) {
  box(batch, {0, 16.43f, 0}, {66.1f, 0.63f, 51.2f}, frost, roofGlow);
  // Lays out an 8 × 6 grid of roof panels 8 apart, centred at x = −28…28 and z = −20…20. Each
  // panel carries two glowing skylights offset ±1.34 along x.
  for (int i = 0; i < 8; ++i) {
    const float x = -28.0f + 8.0f * static_cast<float>(i);
    for (int j = 0; j < 6; ++j) {
      const float z = -20.0f + 8.0f * static_cast<float>(j);
      box(batch, {x, 16.02f, z}, {5.46f, 0.18f, 3.64f}, aluminum);
      for (float s : {-1.0f, 1.0f}) {
        box(batch, {x + s * 1.34f, 15.9f, z}, {2.53f, 0.09f, 3.39f}, skylightColor, skylightGlow);
      }
    }
  }
}

void roofStructure(SceneBatch& batch) {
  const glm::vec3 x{1.0f, 0.0f, 0.0f};
  // A zig-zag web: each diagonal spans 4 along z and 0.65 in height.
  const std::array<glm::quat, 2> web{glm::angleAxis(glm::radians(80.77f), x),
                                     glm::angleAxis(glm::radians(99.23f), x)};
  // Builds nine trusses, one per column line at x = −32…32. Each has chords at 14.99 and 15.76 and
  // twelve diagonals centred at z = −22…22, whose angle alternates with j.
  for (int i = 0; i <= 8; ++i) {
    const float tx = -32.0f + 8.0f * static_cast<float>(i);
    box(batch, {tx, 14.99f, 0}, {0.2f, 0.23f, 48.7f}, frost);
    box(batch, {tx, 15.76f, 0}, {0.2f, 0.23f, 48.7f}, frost);
    for (int j = 0; j < 12; ++j) {
      batch.add(Shape::box, {tx, 15.38f, -22.0f + 4.0f * static_cast<float>(j)}, {0.092f, 4.052f, 0.11f},
                web[static_cast<std::size_t>(j % 2)], aluminum, 0.0f);
    }
  }
  for (float z : {-16.0f, -8.0f, 0.0f, 8.0f, 16.0f})
    box(batch, {0, 15.61f, z}, {64.3f, 0.33f, 0.23f}, porcelain);
  for (float rx : {-21.0f, 21.0f}) {
    // Runs a beam along z at x = ±21, each held by eleven hangers at z = −21…19, 4 apart.
    box(batch, {rx, 14.93f, 0}, {0.73f, 0.5f, 45.9f}, frost);
    // The hangers clamp round the runway beam.
    for (int j = 0; j < 11; ++j) {
      box(batch, {rx, 14.93f, -21.0f + 4.0f * static_cast<float>(j)}, {0.78f, 0.55f, 0.075f}, aluminum);
    }
  }
}

// The posts and rails start at railStart; a gallery without one starts them with its deck.
void gallery(SceneBatch& batch, const Elevation& e, float start, float end, float deck, float railStart) {
  const float s = start;
  const float r = railStart;
  box(batch, e, {(s + end) / 2.0f, deck - 0.14f, 1.51f}, {end - s, 0.28f, 2.95f}, aluminum);
  box(batch, e, {(s + end) / 2.0f, deck - 0.28f, 2.9f}, {end - s, 0.48f, 0.21f}, frost);
  box(batch, e, {(r + end) / 2.0f, deck + 0.09f, 2.91f}, {end - r, 0.17f, 0.1f}, aluminum);
  // Spreads n + 1 posts evenly over railStart…end with gaps of at most 2.4. The north gallery's
  // 50.11 of rail gives n = 21, so 22 posts about 2.39 apart. This requires end to exceed
  // railStart.
  const int64_t n = static_cast<int64_t>(std::ceil((end - r) / 2.4f));
  for (int64_t i = 0; i <= n; ++i) {
    const float u = r + (end - r) * static_cast<float>(i) / static_cast<float>(n);
    box(batch, e, {u, deck + 0.49f, 2.89f}, {0.065f, 1.11f, 0.068f}, reveal);
  }
  for (float h : {0.53f, 1.06f})
    batch.rod(e.point(r, deck + h, 2.89f), e.point(end, deck + h, 2.89f), 0.037f, aluminum, 0);
  // Adds a bracket at every second post, running from low on the wall up to just under the deck
  // near its outer edge; n = 21 gives 11 brackets.
  for (int64_t i = 0; i <= n; i += 2) {
    const float u = r + (end - r) * static_cast<float>(i) / static_cast<float>(n);
    batch.rod(e.point(u, deck - 1.7f, 0.2f), e.point(u, deck - 0.3f, 2.65f), 0.105f, aluminum, 0);
  }
}

void gallery(SceneBatch& batch, const Elevation& e, float start, float end, float deck) {
  gallery(batch, e, start, end, deck, start);
}

// 24 steps of 0.33 rise `height` over a run of 7.92 along the wall; an ascending stair has its foot at
// `start` and climbs toward +u, the other has its foot 7.92 past `start` and climbs toward −u to it.
void stair(SceneBatch& batch, const Elevation& e, float start, float height, bool ascending) {
  constexpr float run = 7.92f;
  const float climb = ascending ? 1.0f : -1.0f;
  const float foot = ascending ? start : start + run;
  const float rise = height / 24.0f;
  for (int i = 0; i < 24; ++i) {
    const float fi = static_cast<float>(i);
    // The 0.17 offset centres the first 0.342-deep tread at the foot, and tread 23 sits 7.76 in.
    // With height 4.4 each rise is about 0.183, so the top tread stands at about 4.37.
    const float u = foot + climb * (0.33f * fi + 0.17f);
    const float y = 0.1483f + rise * fi;
    box(batch, e, {u, y, 2.01f}, {0.342f, 0.07f, 1.57f}, porcelain);
    // Puts a strip on each tread's edge that faces the foot, half a tread depth (0.171) back from
    // its centre.
    box(batch, e, {u - climb * 0.171f, y - 0.017f, 2.01f}, {0.026f, 0.084f, 1.57f}, aluminum);
  }
  // inward × y = −tangent on every wall, so a positive turn about inward tilts the top toward −u.
  const glm::quat slope = glm::angleAxis(-climb * glm::radians(60.95f), e.inward);
  // The stringers at w = 1.26 and 2.76 flank the 1.57-wide treads centred at 2.01. Tilted 60.95°,
  // the 9.06-long box spans about 7.92 along u and 4.4 in height, which are the run and the
  // deckLevel both stairs climb.
  for (float w : {1.26f, 2.76f}) {
    batch.add(Shape::box, e.point(foot + climb * run / 2.0f, 2.08f, w), {0.14f, 9.06f, 0.18f}, slope, reveal,
              0.0f);
    for (int j = 0; j < 7; ++j) {
      const float fj = static_cast<float>(j);
      box(batch, e, {foot + climb * (run / 6.0f) * fj, 0.5f + (height / 6.0f) * fj, w},
          {0.056f, 1.05f, 0.056f}, reveal);
    }
    for (float h : {0.6f, 1.08f}) {
      batch.rod(e.point(foot, h, w), e.point(foot + climb * run, height + h, w), 0.033f, aluminum, 0);
    }
  }
}

// A seven-segment numeral 0…6, 0.151 in front of the wall.
void digit(SceneBatch& batch, const Elevation& e, int number, float x, float y) {
  assert(number >= 0 && number <= 6 && "the airlocks are numbered 1 to 6");
  constexpr std::array<int, 7> masks{119, 36, 93, 109, 46, 107, 123};
  struct Segment {
    float du, dy;
    bool across;
  };
  constexpr std::array<Segment, 7> segments{{{0, 0.35f, true},
                                             {-0.155f, 0.17f, false},
                                             {0.155f, 0.17f, false},
                                             {0, 0, true},
                                             {-0.155f, -0.17f, false},
                                             {0.155f, -0.17f, false},
                                             {0, -0.35f, true}}};
  for (std::size_t s = 0; s < segments.size(); ++s) {
    // Segments are ordered top, upper left, upper right, middle, lower left, lower right, bottom.
    // Bit s of the number's mask turns segment s on.
    if ((masks[static_cast<std::size_t>(number)] & (1 << s)) == 0) continue;
    const Segment& g = segments[s];
    const glm::vec3 size = g.across ? glm::vec3(0.275f, 0.054f, 0.018f) : glm::vec3(0.054f, 0.267f, 0.018f);
    box(batch, e, {x + g.du, y + g.dy, 0.151f}, size, ink);
  }
}

void airlock(SceneBatch& batch, const Elevation& e, int64_t bay, int number) {
  const float c = e.bayCenter(bay);
  // Adds a surround, then two leaves 0.99 either side of the bay centre, each with a glazed
  // window, then a header and a small side panel with glass at c + 2.4.
  box(batch, e, {c, 1.65f, 0.21f}, {4.36f, 3.29f, 0.19f}, reveal);
  for (float s : {-1.0f, 1.0f}) {
    const float u = c + s * 0.99f;
    box(batch, e, {u, 1.53f, 0.34f}, {1.9f, 3.02f, 0.11f}, frost);
    box(batch, e, {u, 1.93f, 0.42f}, {1.4f, 0.56f, 0.07f}, aluminum);
    box(batch, e, {u, 1.93f, 0.47f}, {1.24f, 0.42f, 0.05f}, glass);
    box(batch, e, {u, 0.38f, 0.41f}, {1.87f, 0.46f, 0.04f}, aluminum);
  }
  box(batch, e, {c, 3.19f, 0.42f}, {4.16f, 0.28f, 0.29f}, porcelain);
  box(batch, e, {c + 2.4f, 1.3f, 0.3f}, {0.24f, 0.46f, 0.13f}, reveal);
  box(batch, e, {c + 2.4f, 1.38f, 0.39f}, {0.14f, 0.16f, 0.04f}, glass);
  digit(batch, e, 0, c - 3.27f, digitHeight);
  digit(batch, e, number, c - 2.83f, digitHeight);
}

void serviceBay(SceneBatch& batch, const Elevation& e, int64_t bay) {
  const float c = e.bayCenter(bay);
  box(batch, e, {c, 1.44f, 0.44f}, {5.65f, 2.82f, 0.62f}, aluminum);
  for (float s : {-1.0f, 0.0f, 1.0f}) {
    const float u = c + s * 1.79f;
    box(batch, e, {u, 1.47f, 0.78f}, {1.74f, 2.66f, 0.12f}, porcelain);
    box(batch, e, {u, 2.28f, 0.86f}, {1.29f, 0.54f, 0.06f}, reveal);
    for (int j = 0; j < 4; ++j) {
      box(batch, e, {u, 2.06f + 0.135f * static_cast<float>(j), 0.9f}, {1.25f, 0.058f, 0.063f}, aluminum);
    }
    box(batch, e, {u + 0.66f, 1.28f, 0.89f}, {0.035f, 0.33f, 0.074f}, ink);
  }
}

void personnelDoor(SceneBatch& batch, const Elevation& e, float u, float level) {
  box(batch, e, {u, level + 1.18f, 0.42f}, {1.4f, 2.36f, 0.15f}, aluminum);
  box(batch, e, {u, level + 1.14f, 0.53f}, {1.2f, 2.26f, 0.08f}, frost);
  box(batch, e, {u - 0.055f, level + 1.56f, 0.6f}, {0.75f, 0.63f, 0.055f}, glass);
  box(batch, e, {u + 0.41f, level + 0.99f, 0.66f}, {0.14f, 0.034f, 0.08f}, ink);
}

SceneBatch make() {
  SceneBatch batch;
  // Sets the flag before the floor, and again before each wall and the roof shell, because the
  // columns and roof structure that follow each one clear it.
  batch.isRoomEnvelope = true;
  floor(batch);
  for (const Elevation* e : {&north, &west, &south, &east}) {
    batch.isRoomEnvelope = true;
    wall(batch, *e);
    batch.isRoomEnvelope = false;
    columns(batch, *e);
  }
  batch.isRoomEnvelope = true;
  roofShell(batch);
  batch.isRoomEnvelope = false;
  roofStructure(batch);
  // Everything from here on is added with the flag clear. The north gallery's rail starts 2.54 in
  // from its deck end.
  gallery(batch, north, -31.65f, 21.0f, deckLevel, -29.11f);
  gallery(batch, west, -12.32f, 21.7f, deckLevel);
  // The north stair has its foot at u = 28.92 and climbs to 21, where the north gallery ends. The
  // west stair climbs from −20.24 to −12.32, where the west gallery starts.
  stair(batch, north, 21.0f, deckLevel, false);
  stair(batch, west, -20.24f, deckLevel, true);
  // Bay indices are 0-based. Each one used here is below its wall's bays() (8 on north and south,
  // 6 on east and west), so every airlock and service bay sits in a built bay.
  airlock(batch, north, 1, 1);
  airlock(batch, north, 4, 2);
  airlock(batch, north, 6, 3);
  airlock(batch, east, 3, 4);
  airlock(batch, south, 5, 5);
  airlock(batch, west, 1, 6);
  serviceBay(batch, east, 1);
  serviceBay(batch, east, 5);
  serviceBay(batch, south, 2);
  personnelDoor(batch, north, -8.0f, deckLevel);
  personnelDoor(batch, west, 4.0f, deckLevel);
  // The finished batch is left with the flag set, as the room envelope it is.
  batch.isRoomEnvelope = true;
  return batch;
}

} // namespace

const SceneBatch& building() {
  // A function-local static: the first call builds it under C++'s thread-safe initialisation, and
  // every later call returns that same object.
  static const SceneBatch batch = make();
  return batch;
}

} // namespace vantorel::Laboratory
