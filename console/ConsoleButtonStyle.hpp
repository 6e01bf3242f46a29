#pragma once

#include "console/ButtonBody.hpp"

#include <QColor>

namespace vantorel {

// The optical console's button: tone-coloured label on a faint plate, or, filled, a base-coloured label
// on a tone plate.
struct ConsoleButtonStyle {
  QColor tone;
  bool filled = false;

  ButtonBody makeBody(bool pressed) const;
};

} // namespace vantorel
