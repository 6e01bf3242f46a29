/*
 * Draws two line layers over the 3-D view in a transparent widget: a three-point leader polyline
 * for the callout and a dashed, coloured link wire. Each setter compares the new state with the
 * stored one and asks for a repaint only when something visible changed. paintEvent draws
 * whichever layers are marked shown.
 */
#include "viewport/ViewOverlay.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace vantorel {

ViewOverlay::ViewOverlay(QWidget* parent) : QWidget(parent) {
  // Clicks, drags and wheel events pass to the view underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

void ViewOverlay::setLeader(const Leader& leader) {
  // While both leaders are hidden, their points do not matter, so no repaint is triggered.
  const bool same =
      leader.shown == currentLeader.shown && (!leader.shown || leader.points == currentLeader.points);
  currentLeader = leader;
  if (!same) update();
}

void ViewOverlay::setWire(const Wire& wire) {
  const bool same = wire.shown == currentWire.shown &&
                    (!wire.shown || (wire.from == currentWire.from && wire.to == currentWire.to &&
                                     wire.color == currentWire.color));
  currentWire = wire;
  if (!same) update();
}

void ViewOverlay::hideWire() {
  if (!currentWire.shown) return;
  currentWire.shown = false;
  update();
}

void ViewOverlay::paintEvent(QPaintEvent*) {
  // With the background translucent, painting nothing leaves the view below visible.
  if (!currentLeader.shown && !currentWire.shown) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  if (currentLeader.shown) {
    painter.setPen(QPen(QColor::fromRgbF(0.77f, 0.84f, 0.79f, 0.63f), 0.7));
    // The path goes from points[0] through points[1] to points[2].
    QPainterPath path(currentLeader.points[0]);
    path.lineTo(currentLeader.points[1]);
    path.lineTo(currentLeader.points[2]);
    painter.drawPath(path);
  }
  if (currentWire.shown) {
    QPen pen(currentWire.color, 2.0);
    // The dash pattern is in units of the pen width: 5 points on, 4 off.
    pen.setDashPattern({2.5, 2.0});
    painter.setPen(pen);
    painter.drawLine(currentWire.from, currentWire.to);
  }
}

} // namespace vantorel
