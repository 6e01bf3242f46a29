/*
 * Defines the console's light palette, each colour built by opaqueColor from three fractions.
 * Every accessor keeps its colour in a function-local static, so it is built on the first call and
 * the returned reference stays valid for the rest of the run.
 */
#include "console/Porcelain.hpp"

#include "console/ConsoleColor.hpp"

namespace vantorel::Porcelain {

const QColor& page() {
  static const QColor color = opaqueColor(0.953f, 0.947f, 0.927f);
  return color;
}

const QColor& panel() {
  static const QColor color = opaqueColor(0.974f, 0.971f, 0.952f);
  return color;
}

const QColor& tint() {
  static const QColor color = opaqueColor(0.907f, 0.912f, 0.886f);
  return color;
}

const QColor& ink() {
  static const QColor color = opaqueColor(0.103f, 0.132f, 0.140f);
  return color;
}

const QColor& grey() {
  static const QColor color = opaqueColor(0.343f, 0.380f, 0.383f);
  return color;
}

const QColor& edge() {
  static const QColor color = opaqueColor(0.768f, 0.779f, 0.754f);
  return color;
}

const QColor& orange() {
  static const QColor color = opaqueColor(0.716f, 0.236f, 0.073f);
  return color;
}

const QColor& cobalt() {
  static const QColor color = opaqueColor(0.095f, 0.297f, 0.560f);
  return color;
}

} // namespace vantorel::Porcelain
