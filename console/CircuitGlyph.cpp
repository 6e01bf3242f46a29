/*
 * Holds a fixed figure per circuit mode in canvas fractions and scales it to any size. strokes
 * joins the polylines into one path, dots scales the dot centres, and paint strokes one and fills
 * the other in a single colour. The widget keeps only its mode and colour and repaints through
 * paint.
 */
#include "console/CircuitGlyph.hpp"

#include <QPainter>

namespace vantorel {

namespace {

using Polyline = std::vector<QPointF>;

// Polylines are stroked, and dots are filled circles centred on the listed points.
struct Figure {
  std::vector<Polyline> polylines; // points as fractions of the canvas, y downwards
  Polyline dots;
};

const Figure& figure(int64_t mode) {
  // These function-local statics are built once, on first call, and shared by every glyph.
  static const Figure separator{
      {{{0.06, 0.50}, {0.41, 0.50}, {0.66, 0.16}, {0.94, 0.16}}, {{0.41, 0.50}, {0.66, 0.84}, {0.94, 0.84}}},
      {{0.06, 0.50}, {0.41, 0.50}, {0.94, 0.16}, {0.94, 0.84}}};
  static const Figure resonator{{{{0.06, 0.50},
                                  {0.28, 0.50},
                                  {0.42, 0.18},
                                  {0.68, 0.18},
                                  {0.82, 0.50},
                                  {0.68, 0.82},
                                  {0.42, 0.82},
                                  {0.28, 0.50}},
                                 {{0.82, 0.50}, {0.94, 0.50}}},
                                {{0.06, 0.50}, {0.28, 0.50}, {0.82, 0.50}, {0.94, 0.50}}};
  static const Figure bypass{{{{0.06, 0.73}, {0.35, 0.73}, {0.66, 0.27}, {0.94, 0.27}}},
                             {{0.06, 0.73}, {0.94, 0.27}}};
  static const Figure patch{{{{0.08, 0.18}, {0.32, 0.18}, {0.67, 0.81}, {0.91, 0.81}},
                             {{0.08, 0.81}, {0.29, 0.81}, {0.70, 0.18}, {0.91, 0.18}}},
                            {{0.08, 0.18}, {0.08, 0.81}, {0.91, 0.18}, {0.91, 0.81}}};
  switch (mode) {
  case 0:
    return separator;
  case 1:
    return resonator;
  case 2:
    return bypass;
  // Every other mode, negative ones included, falls back to the Patch figure.
  default:
    return patch;
  }
}

QPointF place(QPointF fraction, QSizeF size) {
  // Each axis scales on its own, so (0.5, 0.5) on a 36 × 19 canvas lands at (18, 9.5).
  return QPointF(fraction.x() * size.width(), fraction.y() * size.height());
}

} // namespace

CircuitGlyph::CircuitGlyph(int64_t mode, QWidget* parent) : QWidget(parent), mode(mode) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CircuitGlyph::setColour(const QColor& newColour) {
  // An equal colour skips the repaint.
  if (newColour == colour) return;
  colour = newColour;
  update();
}

QPainterPath CircuitGlyph::strokes(int64_t mode, QSizeF size) {
  QPainterPath path;
  for (const Polyline& line : figure(mode).polylines) {
    if (line.empty()) continue;
    // moveTo starts each polyline as its own subpath, so separate lines are not joined; an empty
    // one was skipped above.
    path.moveTo(place(line.front(), size));
    for (std::size_t k = 1; k < line.size(); ++k) path.lineTo(place(line[k], size));
  }
  return path;
}

std::vector<QPointF> CircuitGlyph::dots(int64_t mode, QSizeF size) {
  std::vector<QPointF> centres;
  for (const QPointF& dot : figure(mode).dots) centres.push_back(place(dot, size));
  return centres;
}

void CircuitGlyph::paint(QPainter& painter, int64_t mode, QSizeF size, const QColor& colour) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  pen.setMiterLimit(10);
  painter.strokePath(strokes(mode, size), pen);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  // Each dot's square is centred on its point, so a dot at (18, 9.5) spans 16.4 to 19.6 across.
  const double r = dotDiameter / 2;
  for (const QPointF& centre : dots(mode, size))
    painter.drawEllipse(QRectF(centre.x() - r, centre.y() - r, dotDiameter, dotDiameter));
  // Restoring returns the caller's pen, brush and hints, which matters when CircuitButton draws
  // its caption afterwards.
  painter.restore();
}

void CircuitGlyph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, mode, QSizeF(size()), colour);
}

} // namespace vantorel
