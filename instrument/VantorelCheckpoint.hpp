#pragma once

#include "simulation/MaterialLab.hpp"
#include "simulation/VantorelSimulation.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace vantorel {

// The file decoded, but its values are not a state the instrument could have saved. Carries no detail
// of which rule failed.
struct CorruptFileError : std::runtime_error {
  CorruptFileError();
};

// The experiment file's top-level record. Field names are the file's keys.
struct VantorelCheckpoint {
  // Larger files are refused before they are read; a file of exactly this size (512 MiB) is read.
  static constexpr std::uint64_t maximumFileSize = 536870912;

  int64_t format = 2; // 2 is written; 1 (optical model only) and 2 are read
  VantorelSimulation machine;
  double speed = 1; // 0.5, 1 or 2
  bool running = true;
  bool trails = true;
  int64_t selected = 1;                // optical node 0…5
  std::optional<MaterialLab> material; // required in format 2, absent in format 1
  std::optional<bool> materialWorkspace;
  std::optional<int64_t> materialStation; // laboratory station 0…7; required in format 2
  std::optional<bool> returnFeed;
  std::optional<int64_t> inspectedProductID;

  // Returns when the file is acceptable; throws CorruptFileError at the first rule that fails.
  void validate() const;
  // The first rule that fails, described for a user; none when the file is acceptable. The reader
  // reports no detail (validate); a save that would write such a file says what is wrong.
  std::optional<std::string> violation() const;

  bool operator==(const VantorelCheckpoint&) const = default;
};

} // namespace vantorel
