/*
 * Paints one circuit mode's button: a rounded plate with the mode's glyph from CircuitGlyph::paint
 * above the mode name, tinted gold when active. The painted state follows the active flag set
 * through setActive, not the button's own checked state.
 */
#include "console/CircuitButton.hpp"

#include "console/CircuitGlyph.hpp"
#include "console/ConsoleColor.hpp"
#include "console/ConsoleFont.hpp"
#include "console/Enamel.hpp"

#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vantorel {

namespace {

constexpr QSize glyphSize(36, 19);
constexpr int spacing = 7;
constexpr int plateHeight = 56;

QFont captionFont(bool active) {
  return ConsoleFont::system(11, active ? QFont::DemiBold : QFont::Medium);
}

} // namespace

CircuitButton::CircuitButton(int64_t mode, const QString& name, QWidget* parent)
    : QAbstractButton(parent), mode(mode) {
  setText(name);
  setAccessibleName(name + " optical circuit");
  setFocusPolicy(Qt::NoFocus);
  // The selected trait of the active mode.
  setCheckable(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(plateHeight);
}

void CircuitButton::setActive(bool isActive) {
  setChecked(isActive); // a click toggles the check mark itself; the circuit decides
  // Active is tracked apart from the check state, and only a real change repaints, since
  // paintEvent draws from active alone.
  if (isActive == active) return;
  active = isActive;
  update();
}

QSize CircuitButton::sizeHint() const {
  // Measuring with the bold active font keeps the hint from growing on activation: a 50 px caption
  // gives 58 px, a 20 px one gives 36 + 8 = 44.
  const int caption = QFontMetrics(captionFont(true)).horizontalAdvance(text());
  return QSize(std::max(glyphSize.width(), caption) + 8, plateHeight);
}

QSize CircuitButton::minimumSizeHint() const {
  return QSize(glyphSize.width() + 4, plateHeight);
}

void CircuitButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor foreground = active ? Enamel::gold() : Enamel::secondary();

  QPainterPath plate;
  plate.addRoundedRect(QRectF(rect()), 4, 4);
  painter.fillPath(plate, active ? faded(Enamel::gold(), 0.095) : faded(Enamel::raised(), 0.48));
  painter.setPen(QPen(active ? faded(Enamel::gold(), 0.51) : Enamel::edge(), 1));
  painter.setBrush(Qt::NoBrush);
  // The 0.5 px inset puts the 1 px border on pixel centres.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);

  const QFont font = captionFont(active);
  const QFontMetrics metrics(font);
  const int contentHeight = glyphSize.height() + spacing + metrics.height();
  // Glyph, gap and caption are centred as one block: with a 14 px line height, 19 + 7 + 14 = 40,
  // so top is (56 − 40) / 2 = 8.
  const double top = (height() - contentHeight) / 2.0;
  painter.translate((width() - glyphSize.width()) / 2.0, top);
  CircuitGlyph::paint(painter, mode, QSizeF(glyphSize), foreground);
  // The caption is placed in widget coordinates, so the translation is undone first.
  painter.resetTransform();

  painter.setFont(font);
  painter.setPen(foreground);
  painter.drawText(QRectF(0, top + glyphSize.height() + spacing, width(), metrics.height()), Qt::AlignCenter,
                   text());
}

} // namespace vantorel
