#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <cstdint>
#include <vector>

class QPainter;

namespace vantorel {

// The small schematic of one circuit mode: strokes and dots on a canvas of any size, in one colour.
class CircuitGlyph : public QWidget {
  Q_OBJECT
public:
  static constexpr double dotDiameter = 3.2; // px, whatever the canvas size

  explicit CircuitGlyph(int64_t mode, QWidget* parent = nullptr);

  void setColour(const QColor& colour);

  // The mode's polylines as one path, and its dot centres, on a canvas of the given size. A mode other
  // than 0, 1 or 2 is the Patch figure.
  static QPainterPath strokes(int64_t mode, QSizeF size);
  static std::vector<QPointF> dots(int64_t mode, QSizeF size);
  static void paint(QPainter& painter, int64_t mode, QSizeF size, const QColor& colour);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int64_t mode;
  QColor colour;
};

} // namespace vantorel
