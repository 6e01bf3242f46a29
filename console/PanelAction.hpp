#pragma once

#include "console/ButtonBody.hpp"

#include <QColor>

namespace vantorel {

// The laboratory console's button: a coloured label on the panel, or, filled, a white label on the colour.
struct PanelAction {
  QColor color;
  bool filled = false;

  ButtonBody makeBody(bool pressed) const;
};

} // namespace vantorel
