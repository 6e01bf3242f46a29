#pragma once

#include <QColor>

namespace vantorel {

// The one constructor of the palettes' colours: sRGB components on the 0…1 scale, fully opaque.
inline QColor opaqueColor(float red, float green, float blue) {
  return QColor::fromRgbF(red, green, blue, 1.0f);
}

// A colour at a fraction of its own opacity (SwiftUI's `opacity` multiplies, it does not replace).
inline QColor faded(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

} // namespace vantorel
