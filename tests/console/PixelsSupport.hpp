#pragma once

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdlib>

namespace vantorel::testing {

// Pixels of `image` within `distance` (the sum over the three channels) of `colour`, in the columns
// [left, right). The small default finds a colour itself; a thin glyph's edges need more.
inline int pixelsNear(const QImage& image, const QColor& colour, int left, int right, int distance = 40) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      const int off = std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                      std::abs(pixel.blue() - colour.blue());
      count += off < distance;
    }
  }
  return count;
}

} // namespace vantorel::testing
