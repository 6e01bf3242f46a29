/*
 * Checks that a decoded checkpoint is a state the instrument could save. violation() tests the
 * rules in a fixed order and describes the first that fails; validate() turns any failure into a
 * CorruptFileError.
 */
#include "instrument/VantorelCheckpoint.hpp"

#include "instrument/MeasurementFormat.hpp"
#include "simulation/VantorelLayout.hpp"

namespace vantorel {

CorruptFileError::CorruptFileError()
    : std::runtime_error("The file couldn’t be opened because it is damaged: its values are not a state "
                         "this program can save.") {}

std::optional<std::string> VantorelCheckpoint::violation() const {
  if (format != 1 && format != 2)
    return "The format number " + std::to_string(format) + " is neither 1 nor 2.";
  if (!machine.validateCheckpoint())
    return "The optical bench holds a state that no run of it reaches (a counter, the patch, the servo or a "
           "packet is out of its range).";
  // Whether a laboratory is present follows the format. Format 2 also needs a valid laboratory and
  // a station from 0 to stationCount-1.
  if (format == 1) {
    if (material) return "A file of format 1 must hold no laboratory.";
  } else {
    if (!material) return "A file of format 2 must hold a laboratory.";
    if (!material->validateCheckpoint())
      return "The laboratory holds a state that no run of it reaches (a value, a workpiece or a product is "
             "out of its range).";
    if (!materialStation) return "A file of format 2 must name its selected station.";
    if (*materialStation < 0 || *materialStation >= MaterialLab::stationCount)
      return "The selected station " + std::to_string(*materialStation) + " is no station of the laboratory.";
  }
  // The comparisons are exact. 0.5, 1 and 2 are exactly representable, so a file's 0.5 matches,
  // while 0.49 fails and is quoted through float64.
  if (speed != 0.5 && speed != 1.0 && speed != 2.0)
    return "The speed " + MeasurementFormat::float64(speed) + " is not 0.5, 1 or 2.";
  if (selected < 0 || selected >= VantorelLayout::nodeCount)
    return "The selected node " + std::to_string(selected) + " is no node of the optical bench.";
  return std::nullopt;
}

void VantorelCheckpoint::validate() const {
  if (violation()) throw CorruptFileError();
}

} // namespace vantorel
