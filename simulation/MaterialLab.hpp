#pragma once

#include "simulation/UnitClamp.hpp"

#include <array>
#include <cstdint>
#include <glm/vec3.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// Stations are indexed 0…7 and materials (workpiece kinds) 0…2 everywhere.

// One finished station visit of a workpiece.
struct MaterialOperation {
  int64_t station = 0;
  int64_t tick = 0;      // when it finished
  float output = 0;      // 0…1, mean channel over the work (exposure ÷ process)
  float fraction = 0;    // 0…1, the process reached
  bool bypassed = false; // the station's bypass was open

  bool operator==(const MaterialOperation&) const = default;
};

// An earlier life of a reworked workpiece: its values when its product was taken apart.
struct MaterialPass {
  int64_t productID = 0;
  int64_t finishedAt = 0; // tick the product was joined
  std::vector<int64_t> itinerary;
  std::vector<MaterialOperation> history;
  float formed = 0;
  int64_t turns = 0;
  int64_t code = 0;
  float magnetization = 0;
  float orientation = 0;
  int64_t markCount = 0;

  bool operator==(const MaterialPass&) const = default;
};

// A workpiece in the cell; the defaults are those of a freshly fed one (apart from the fields the feed
// sets from the laboratory).
struct MaterialPiece {
  int64_t id = 0;                 // unique among all workpieces alive, ≥ 1
  int64_t kind = 0;               // material 0…2
  std::vector<int64_t> itinerary; // route of the current pass
  int64_t routeIndex = 0;         // index in itinerary of `to`
  int64_t arrivedAt = 0;          // tick of its last event; orders the queues
  int64_t delayTicks = 0;         // ticks still to wait before moving, 0…30
  int64_t reworkCount = 0;
  std::vector<MaterialPass> priorPasses;  // oldest first, at most 8
  int64_t from = 0;                       // station of the current hop's start
  int64_t to = 0;                         // station of the current hop's end
  float phase = 1;                        // progress along the hop, exactly 1 once arrived
  glm::vec3 position{0.0f};               // where it is drawn
  float process = 0;                      // progress of the work at `to`, 0…1
  float exposure = 0;                     // Σ channel × progress increment at the current station
  float initialProperty = 0;              // value on arrival of the property the station changes
  float contactExposure = 0;              // forming press contact work at the current station
  float preload = 0;                      // 0…1, station 1
  float orientation = 0;                  // 0…1, station 2
  float formed = 0;                       // 0…1, station 4
  int64_t turns = 0;                      // 0…32, station 3
  std::vector<int64_t> marks;             // the last 64 laser marks, each 1…4095
  int64_t markCount = 0;                  // laser marks made in all
  int64_t code = 0;                       // running laser code, 0…4095
  float magnetization = 0;                // 0…1, station 6
  std::vector<MaterialOperation> history; // station visits finished in the current pass

  bool operator==(const MaterialPiece&) const = default;
};

// An assembled product.
struct MaterialProduct {
  int64_t id = 0;                            // assembledCount after its join
  std::array<MaterialPiece, 3> components{}; // in material order 0, 1, 2
  float quality = 0;                         // 0…1
  int64_t code = 0;                          // 0…4095
  float flux = 0;                            // 0…1
  int64_t finishedAt = 0;                    // tick of the join

  bool operator==(const MaterialProduct&) const = default;
};

// The material laboratory: eight stations, three raw materials, the workpieces in the cell and the
// products assembled from them. A plain value: copies never share state and step alike.
struct MaterialLab {
  static constexpr int64_t stationCount = 8;
  static constexpr int64_t materialCount = 3;

  // Stations named outside the laboratory, with their display names in names.
  static constexpr int64_t intake = 0;          // Graviton intake: the start of every route
  static constexpr int64_t formingPress = 4;    // Forming press: selected at start-up
  static constexpr int64_t laserEncoder = 5;    // Laser encoder: marks the workpieces
  static constexpr int64_t assemblySpindle = 7; // Assembly spindle: the end of every route

  static constexpr std::array<std::string_view, stationCount> names{
      "Graviton intake", "Hydraulic bank", "Pneumatic relay",   "Servo differential",
      "Forming press",   "Laser encoder",  "Induction coupler", "Assembly spindle"};
  static constexpr std::array<std::string_view, materialCount> materialNames{"Alloy blank", "Copper coil",
                                                                             "Ceramic core"};

  static constexpr std::array<glm::vec3, stationCount> nominalPositions{
      glm::vec3(-10.0f, 2.7f, 0.0f), glm::vec3(-4.8f, 2.7f, -4.6f), glm::vec3(-6.0f, 2.8f, 4.5f),
      glm::vec3(0.0f, 3.4f, -4.9f),  glm::vec3(0.0f, 3.1f, 0.0f),   glm::vec3(4.8f, 3.6f, -3.9f),
      glm::vec3(3.0f, 2.8f, 4.8f),   glm::vec3(8.6f, 3.0f, 0.8f)};

  // links[target][source] of init().
  static constexpr std::array<std::array<float, stationCount>, stationCount> defaultLinks{{
      {0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0.11f, 0, -0.48f, 0, 0, 0},
      {0.16f, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0.32f, 0, 0, 0, 0, 0},
      {0, 0.44f, 0, 0, 0, 0, 0.43f, 0},
      {0, 0.42f, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0.63f, 0, 0},
      {0, 0, 0, 0.23f, 0, 0, 0, 0},
  }};
  static constexpr std::array<float, stationCount> defaultDrive{0.73f, 0.74f, 0.67f, 0.51f,
                                                                0.25f, 0.43f, 0.39f, 0.56f};

  // Per-station tables.
  static constexpr std::array<float, stationCount> dwellTicks{27, 55, 45, 75,
                                                              85, 55, 75, 95}; // ticks at full channel
  static constexpr std::array<float, stationCount> smoothing{0.074f, 0.023f, 0.048f, 0.033f,
                                                             0.059f, 0.084f, 0.027f, 0.034f};     // per tick
  static constexpr std::array<float, stationCount> ratedSpeeds{60, 60, 60, 240, 60, 60, 60, 180}; // rpm
  static constexpr std::array<float, stationCount> shaftPeriods{2048, 2048, 2048, 2023,
                                                                2048, 2048, 2048, 2048}; // revolutions
  static constexpr std::array<float, stationCount> maxima{3, 28, 9, 240, 110, 85, 2.4f, 180};
  static constexpr std::array<std::string_view, stationCount> units{"g",  "MPa", "bar", "rpm",
                                                                    "kN", "W",   "T",   "rpm"};
  static constexpr std::array<std::string_view, stationCount> verbs{
      "Releasing stock", "Preloading", "Orienting",   "Winding",
      "Forming",         "Encoding",   "Magnetizing", "Joining"};

  // Property factors per material kind.
  static constexpr std::array<float, materialCount> turnsFactors{0.62f, 1.0f, 0.28f};
  static constexpr std::array<float, materialCount> formedFactors{1.0f, 0.76f, 0.34f};
  static constexpr std::array<float, materialCount> magnetizationFactors{0.8f, 1.0f, 0.55f};

  // Limits of the operations.
  static constexpr int64_t pieceLimit = 144;       // workpieces in the cell
  static constexpr int64_t receivedLimit = 4084;   // received per material before a replenishment
  static constexpr int64_t replenishment = 12;     // units of each material per generate()
  static constexpr int64_t viaLimit = 8;           // interior stations of a route
  static constexpr int64_t passLimit = 8;          // prior passes kept per workpiece
  static constexpr int64_t markLimit = 64;         // laser marks kept per workpiece
  static constexpr int64_t reworkDelayTicks = 15;  // per material index
  static constexpr float separation = 2.7f * 2.7f; // minimum squared horizontal station distance
  static constexpr glm::vec3 lowerBounds{-16.0f, 1.0f, -12.0f};
  static constexpr glm::vec3 upperBounds{16.0f, 9.0f, 12.0f};

  // The overhead path from station 7 back to station 0; built from the positions whenever needed.
  struct ReturnTrack {
    std::array<glm::vec3, 6> points{};
    std::array<float, 5> lengths{};
    float length = 0;

    ReturnTrack() = default;
    explicit ReturnTrack(const std::array<glm::vec3, stationCount>& positions);
    glm::vec3 point(float t) const;

    bool operator==(const ReturnTrack&) const = default;
  };

  int64_t tick = 0;
  std::array<glm::vec3, stationCount> positions = nominalPositions;
  std::array<float, stationCount> drive = defaultDrive;                                 // 0…1
  std::array<float, stationCount> trim{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}; // 0…1
  std::array<std::array<float, stationCount>, stationCount> links =
      defaultLinks;                        // links[target][source], −1…1
  std::array<bool, stationCount> bypass{}; // at station 7: the reject chute
  float opticalInput = 0.8f;               // 0…1, the bench's cyan supply, written before every tick
  std::array<std::vector<int64_t>, materialCount> routes{std::vector<int64_t>{0, 1, 4, 5, 7},
                                                         std::vector<int64_t>{0, 3, 6, 7},
                                                         std::vector<int64_t>{0, 2, 5, 7}};
  bool autoFeed = true;
  std::array<int64_t, materialCount> stock{24, 24, 24};
  std::array<int64_t, materialCount> received{24, 24, 24};
  std::array<int64_t, materialCount> scrap{};
  std::vector<MaterialPiece> pieces;        // in feed order
  std::vector<MaterialProduct> products;    // the archive, in assembly order
  std::optional<MaterialProduct> installed; // in the induction coupler; moved by the Instrument
  int64_t assembledCount = 0;
  int64_t disassembledCount = 0;
  std::array<int64_t, stationCount> stationVisits{};
  std::array<float, stationCount> channels{}; // 0…1, derived
  std::array<float, stationCount> shafts{};   // revolutions, derived
  std::array<float, stationCount> motion{};   // 0…1, derived
  std::array<float, stationCount> load{};     // 0…1, derived
  int64_t nextID = 1;
  int64_t feedCursor = 0; // material of the next automatic feed
  float assemblyProgress = 0;

  bool operator==(const MaterialLab&) const = default;

  // The laboratory of the defaults above, with room for 72 workpieces.
  static MaterialLab init();

  // One tick.
  void step();

  // Whether a laboratory read from an experiment file is one the laboratory could have reached:
  // lengths, ranges, spacing, consistent workpieces and products, and a balanced material ledger.
  bool validateCheckpoint() const;

  // Where a workpiece is at progress t on the hop from station `from` to station `to`; (0, 0, 0) for
  // an invalid station.
  glm::vec3 point(int64_t from, int64_t to, float t) const;

  // The console's status line of a station; empty for an invalid station.
  std::string status(int64_t station) const;

  // Processing and assembly, called by step(). Invalid indexes are ignored.
  static void transform(MaterialPiece& piece);
  void finishStation(int64_t index);
  void join(const std::vector<int64_t>& indexes);

  // Operations: false means refused and nothing changed.
  bool feed(int64_t kind);
  void feedSet();
  bool generate();
  static bool validRoute(const std::vector<int64_t>& route);
  bool setRoute(int64_t kind, const std::vector<int64_t>& via);
  bool move(int64_t station, glm::vec3 to);
  bool reclaimProduct(int64_t index);
  void reset();

private:
  // Float to integer by dropping the fraction; a value that is not a number gives 0 and huge values
  // saturate, so no conversion is undefined.
  static int64_t truncate(float x);
  static float distance(glm::vec3 a, glm::vec3 b);

  // Queue heads found by the tick's queueing, as indexes into pieces (−1: none).
  struct Heads {
    std::array<int64_t, stationCount> station;
    std::array<int64_t, materialCount> material; // at station 7
  };

  void automaticFeed();
  void travel(std::vector<int64_t>& arrivals);
  Heads queue(std::vector<int64_t>& arrivals);
  void updateSignals(const Heads& heads);
  void processStations(const Heads& heads);
  void finishAtSpindle(const Heads& heads);
};

} // namespace vantorel
