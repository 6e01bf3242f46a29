#include "simulation/MaterialLab.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vantorel {

namespace {

bool validStation(int64_t station) {
  return station >= 0 && station < MaterialLab::stationCount;
}

// Sorts the indexes of the arrived workpieces into queue order.
void orderArrivals(const std::vector<MaterialPiece>& pieces, std::vector<int64_t>& arrivals) {
  // First come, first served; the index only makes the order total for states with repeated ids. The
  // order is total, so every correct sort gives the same one; it changes little from tick to tick, so
  // the previous tick's order, restored by insertion with this tick's keys, is close to linear.
  struct Key {
    int64_t arrivedAt;
    int64_t id;
    int64_t index;
    bool operator<(const Key& other) const {
      if (arrivedAt != other.arrivedAt) return arrivedAt < other.arrivedAt;
      if (id != other.id) return id < other.id;
      return index < other.index;
    }
  };
  // Shared by every laboratory stepped on this thread: a stale or foreign order only costs time.
  thread_local std::vector<Key> previousOrder;
  thread_local std::vector<Key> order;
  thread_local std::vector<uint8_t> waitingFlags;
  std::vector<Key>& previous = previousOrder;
  std::vector<Key>& keys = order;
  std::vector<uint8_t>& waiting = waitingFlags;

  const std::size_t n = arrivals.size();
  const auto count = static_cast<int64_t>(pieces.size());
  waiting.assign(pieces.size(), 0);
  uint8_t* const wait = waiting.data();
  for (const int64_t index : arrivals) wait[index] = 1;
  keys.resize(n);
  Key* const out = keys.data();
  const MaterialPiece* const w = pieces.data();
  std::size_t filled = 0;
  // A workpiece still waiting comes first in its old place; removals since then move later ones down
  // by a few places.
  constexpr int64_t shiftWindow = 3;
  for (const Key& p : previous) {
    const int64_t stop = std::max<int64_t>(p.index - shiftWindow, 0);
    for (int64_t j = std::min(p.index, count - 1); j >= stop; --j) {
      if (wait[j] && w[j].id == p.id) {
        wait[j] = 0;
        out[filled++] = {w[j].arrivedAt, p.id, j};
        break;
      }
    }
  }
  for (const int64_t index : arrivals)
    if (wait[index]) out[filled++] = {w[index].arrivedAt, w[index].id, index};

  // Insertion sort, abandoned for a full sort when the start is far from the order.
  const std::size_t budget = 8 * n + 64;
  std::size_t moves = 0;
  for (std::size_t k = 1; k < n && moves <= budget; ++k) {
    if (!(out[k] < out[k - 1])) continue;
    const Key key = out[k];
    std::size_t j = k;
    do {
      out[j] = out[j - 1];
      --j;
      ++moves;
    } while (j > 0 && key < out[j - 1]);
    out[j] = key;
  }
  if (moves > budget) std::sort(keys.begin(), keys.end());

  for (std::size_t k = 0; k < n; ++k) arrivals[k] = out[k].index;
  std::swap(previous, keys);
}

} // namespace

int64_t MaterialLab::truncate(float x) {
  constexpr float limit = 4611686018427387904.0f; // 2^62
  if (!(x == x)) return 0;
  if (x >= limit) return int64_t{1} << 62;
  if (x <= -limit) return -(int64_t{1} << 62);
  return static_cast<int64_t>(x);
}

float MaterialLab::distance(glm::vec3 a, glm::vec3 b) {
  const glm::vec3 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

MaterialLab MaterialLab::init() {
  MaterialLab lab;
  lab.pieces.reserve(72);
  return lab;
}

MaterialLab::ReturnTrack::ReturnTrack(const std::array<glm::vec3, 8>& positions) {
  const glm::vec3 s7 = positions[assemblySpindle];
  const glm::vec3 s0 = positions[0];
  float highest = 0.0f;
  for (const glm::vec3& p : positions) highest = std::max(highest, p.y);
  const float e = std::max(highest + 3.4f, 7.0f);
  const glm::vec3 side(-(s0.z - s7.z), 0.0f, s0.x - s7.x);
  const float sideLength = distance(side, glm::vec3(0.0f));
  const glm::vec3 n = side / sideLength;
  points = {s7,
            glm::vec3(s7.x, e, s7.z),
            glm::vec3(s7.x + 2.8f * n.x, e, s7.z + 2.8f * n.z),
            glm::vec3(s0.x + 2.8f * n.x, e, s0.z + 2.8f * n.z),
            glm::vec3(s0.x, e, s0.z),
            s0};
  length = 0.0f;
  for (size_t k = 0; k < lengths.size(); ++k) {
    lengths[k] = distance(points[k + 1], points[k]);
    length += lengths[k];
  }
}

glm::vec3 MaterialLab::ReturnTrack::point(float t) const {
  if (t <= 0.0f) return points[0];
  if (t >= 1.0f) return points[5];
  float d = t * length;
  for (size_t k = 0; k < lengths.size(); ++k) {
    if (d <= lengths[k]) return points[k] + (points[k + 1] - points[k]) * d / lengths[k];
    d -= lengths[k];
  }
  return points[5];
}

glm::vec3 MaterialLab::point(int64_t from, int64_t to, float t) const {
  if (!validStation(from) || !validStation(to)) return glm::vec3(0.0f);
  if (from == assemblySpindle && to == intake) return ReturnTrack(positions).point(t);
  t = unitClamp(t);
  // a + (b − a) can miss b by an ulp; a hop ends exactly on its station.
  if (t == 1.0f) return positions[to];
  const glm::vec3 a = positions[from];
  const glm::vec3 c = positions[to] - a;
  const float e = 4.0f * t * (1.0f - t);
  const float chord = distance(c, glm::vec3(0.0f));
  return glm::vec3(a.x + t * c.x - 0.1f * e * c.z, a.y + t * c.y + 0.1f * e * chord,
                   a.z + t * c.z + 0.1f * e * c.x);
}

std::string MaterialLab::status(int64_t station) const {
  if (!validStation(station)) return {};
  const auto i = static_cast<size_t>(station);
  if (bypass[i]) return i == assemblySpindle ? "Reject chute open" : "Bypass open";
  if (load[i] > 0.0f && channels[i] < 0.075f) return "Stalled";
  if (i == assemblySpindle && load[i] > 0.0f && load[i] < 0.65f) return "Waiting for components";
  if (load[i] > 0.1f) return std::string(verbs[i]);
  return channels[i] > 0.075f ? "Ready" : "Unpowered";
}

void MaterialLab::step() {
  // Reused across ticks so that a tick allocates nothing once warmed up.
  thread_local std::vector<int64_t> arrivals;

  tick += 1;
  automaticFeed();
  travel(arrivals);
  const Heads heads = queue(arrivals);
  updateSignals(heads);
  processStations(heads);
  finishAtSpindle(heads);
}

void MaterialLab::automaticFeed() {
  if (!autoFeed || (tick != 1 && tick % 60 != 0)) return;
  feed(feedCursor); // a refusal (no stock, full cell) only skips this material's turn
  feedCursor = (feedCursor + 1) % 3;
}

void MaterialLab::travel(std::vector<int64_t>& arrivals) {
  arrivals.clear();
  // Travel reads the channels as they were at the start of the tick; they are updated later.
  const float c0 = channels[0];
  const float c3 = channels[3];
  std::optional<ReturnTrack> track;
  for (size_t i = 0; i < pieces.size(); ++i) {
    MaterialPiece& w = pieces[i];
    if (w.phase >= 1.0f) {
      arrivals.push_back(static_cast<int64_t>(i));
      continue;
    }
    if (w.delayTicks >= 1) {
      w.delayTicks -= 1;
      continue;
    }
    if (w.from == assemblySpindle && w.to == intake) {
      if (!track) track.emplace(positions);
      const float gate = unitClamp((std::min(channels[1], channels[2]) - 0.07f) / 0.3f);
      w.phase = std::min(w.phase + (c0 * 3.8f + c3 * 4.1f) * gate / (track->length * 120.0f), 1.0f);
      w.position = track->point(w.phase);
    } else {
      const float d = distance(positions[w.from], positions[w.to]);
      w.phase =
          std::min(w.phase + (c0 * 3.2f + 1.5f + c3 * 1.25f) / (std::max(d * 1.06f, 0.4f) * 120.0f), 1.0f);
      w.position = point(w.from, w.to, w.phase);
    }
    if (w.phase >= 1.0f) {
      w.arrivedAt = tick;
      arrivals.push_back(static_cast<int64_t>(i));
    }
  }
}

MaterialLab::Heads MaterialLab::queue(std::vector<int64_t>& arrivals) {
  Heads heads;
  heads.station.fill(-1);
  heads.material.fill(-1);
  orderArrivals(pieces, arrivals);
  std::array<int64_t, 8> placed{};
  std::array<int64_t, 3> placedAtSpindle{};
  for (const int64_t index : arrivals) {
    MaterialPiece& w = pieces[index];
    const auto s = static_cast<size_t>(w.to);
    const glm::vec3 p = positions[s];
    glm::vec3 slot = p;
    if (s == assemblySpindle) {
      const int64_t n = placedAtSpindle[w.kind];
      slot = glm::vec3(p.x - 0.29f * static_cast<float>(n), p.y, p.z + 0.4f * static_cast<float>(w.kind - 1));
    } else if (const int64_t n = placed[s]; n > 0) {
      const int64_t k = std::min<int64_t>(n, 12) - 1;
      slot = glm::vec3(p.x - 0.42f * static_cast<float>((k % 4) + 1), p.y,
                       p.z + 0.48f * static_cast<float>(k / 4 + 1));
    }
    // A workpiece already in its slot stays there: its difference and gap are zero.
    if (!(w.position == slot)) {
      const glm::vec3 v = slot - w.position;
      const float gap = distance(v, glm::vec3(0.0f));
      w.position = gap < 0.001f ? slot : w.position + v * std::min(0.09f / gap, 1.0f);
    } else {
      w.position = slot;
    }
    if (placed[s] == 0) heads.station[s] = index;
    if (s == assemblySpindle) {
      if (placedAtSpindle[w.kind] == 0) heads.material[w.kind] = index;
      placedAtSpindle[w.kind] += 1;
    }
    placed[s] += 1;
  }
  return heads;
}

void MaterialLab::updateSignals(const Heads& heads) {
  // Every channel is driven by the channels of the start of the tick, so the order of the stations
  // does not leak into the couplings.
  const std::array<float, stationCount> old = channels;
  for (size_t i = 0; i < static_cast<size_t>(stationCount); ++i) {
    const int64_t head = heads.station[i];
    const bool hasHead = head >= 0;
    assert(head < static_cast<int64_t>(pieces.size()) && "a queue head is an index into pieces");
    const bool working = hasHead && !bypass[i];
    const float process = hasHead ? pieces[head].process : 0.0f;

    if (i == assemblySpindle) {
      const int present = static_cast<int>(
          std::count_if(heads.material.begin(), heads.material.end(), [](int64_t h) { return h >= 0; }));
      load[assemblySpindle] = present == 3 ? 1.0f : 0.21f * static_cast<float>(present);
    } else {
      load[i] = hasHead ? 1.0f : 0.0f;
    }

    float activity = process;
    if (i == 4) {
      // The press closes over process 0…0.2, dwells, and opens over 0.82…0.98.
      const float w = unitClamp(std::min((0.98f - process) / 0.16f, process / 0.2f));
      activity = w * w * (3.0f - 2.0f * w);
    } else if (i == assemblySpindle) {
      activity = assemblyProgress;
    }
    const float target = working ? (0.5f + 0.5f * trim[i]) * activity : 0.0f;
    motion[i] += (hasHead ? 0.12f : 0.078f) * (target - motion[i]);

    float sum = drive[i];
    for (size_t j = 0; j < 8; ++j) sum += links[i][j] * old[j];
    float output = unitClamp(sum) * (0.65f + 0.7f * trim[i]);
    switch (i) {
    case 1:
      output *= 1.0f - 0.1f * load[i];
      break;
    case 2:
      output *= 1.0f - 0.12f * load[i];
      break;
    case 3:
    case 7:
      output *= 1.0f - 0.18f * load[i];
      break;
    case 4:
      output *= working ? 0.52f + 0.48f * std::min(3.0f * process, 1.0f) : 0.14f;
      break;
    case 5: {
      float h = 0.12f;
      if (opticalInput >= 0.0f && opticalInput < 1.0f) {
        h = 0.12f + 0.88f * opticalInput;
      } else if (opticalInput >= 1.0f) {
        h = 1.0f;
      }
      output *= working ? h : 0.16f * h;
      break;
    }
    case 6:
      if (installed) output *= 1.0f + installed->quality * 0.65f * (0.3f + 0.7f * installed->flux);
      output *= working ? 0.94f : 0.62f;
      break;
    default:
      break;
    }
    channels[i] = unitClamp(old[i] + smoothing[i] * (unitClamp(output) - old[i]));
    shafts[i] = std::fmod(shafts[i] + ratedSpeeds[i] * channels[i] / 7200.0f, shaftPeriods[i]);
  }
}

} // namespace vantorel
