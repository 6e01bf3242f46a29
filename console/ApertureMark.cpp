/*
 * Draws the console's iris mark: blade computes each of six four-cornered blades around the
 * centre, and paint fills them in turn at rising fade factors. The widget only passes its own size
 * to paint.
 */
#include "console/ApertureMark.hpp"

#include "console/ConsoleColor.hpp"
#include "console/Enamel.hpp"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace vantorel {

ApertureMark::ApertureMark(QWidget* parent) : QWidget(parent) {
  // Clicks pass through the mark to whatever lies beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QPolygonF ApertureMark::blade(int i, QSizeF size) {
  assert(i >= 0 && i < 6 && "the iris has six blades");
  const QPointF centre(size.width() / 2, size.height() / 2);
  // At 0.48 of the shorter side, the outer corners at 0.99 of this radius stay just inside the
  // canvas.
  const double radius = 0.48 * std::min(size.width(), size.height());
  // Angles advance clockwise on screen from straight up, a sixth of a turn per blade.
  const auto point = [&](double t, double k) {
    const double angle = (i + t) * std::numbers::pi / 3 - std::numbers::pi / 2;
    return QPointF(centre.x() + k * radius * std::cos(angle), centre.y() + k * radius * std::sin(angle));
  };
  // The outer edge spans 0.91 of a sixth, but the inner corner reaches 1.46 sixths round, under
  // the next blade, so the blades overlap.
  return QPolygonF({point(0, 0.99), point(0.91, 0.99), point(1.46, 0.39), point(0.57, 0.39)});
}

void ApertureMark::paint(QPainter& painter, QSizeF size) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 6; ++i) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addPolygon(blade(i, size));
    path.closeSubpath();
    // Blade 0 gets factor 0.69 and blade 5 gets 0.965, so each later blade, painted on top,
    // differs in tone.
    painter.fillPath(path, faded(Enamel::gold(), 0.69 + 0.055 * i));
  }
  painter.restore();
}

void ApertureMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, size());
}

} // namespace vantorel
