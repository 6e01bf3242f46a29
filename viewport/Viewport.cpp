#include "viewport/Viewport.hpp"

#include <QPalette>

namespace vantorel {

// Stands in for the 3-D view until the renderer is wired in: a dark surface of the view's size.
VantorelViewport::VantorelViewport(Instrument& instrument, QWidget* parent) : QWidget(parent), instrument(instrument) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(20, 28, 34));
  setPalette(p);
  setMinimumSize(200, 150);
}

} // namespace vantorel
