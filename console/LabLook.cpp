/*
 * Supplies the console's named colours as fixed sRGB fractions, fonts by family at a rounded pixel
 * size, a whole-percent formatter and PanelButton. PanelButton centres an optional symbol and text
 * on a rounded plate. sizeHint and paintEvent compute the same widths, so what is painted fits the
 * size the button asks for.
 */
#include "console/LabLook.hpp"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdint>

namespace vantorel::look {

namespace {

QColor srgb(double r, double g, double b) {
  return QColor::fromRgbF(float(r), float(g), float(b));
}

// The pixel size is rounded and kept at least 1: 0.4 gives 1, and 11.5 gives 12.
QFont family(const QString& name, qreal pixels, QFont::Weight weight) {
  QFont font(name);
  font.setPixelSize(std::max(1, int(std::lround(pixels))));
  font.setWeight(weight);
  return font;
}

} // namespace

QColor page() {
  return srgb(0.953, 0.947, 0.927);
}
QColor panel() {
  return srgb(0.974, 0.971, 0.952);
}
QColor tint() {
  return srgb(0.907, 0.912, 0.886);
}
QColor ink() {
  return srgb(0.103, 0.132, 0.140);
}
QColor grey() {
  return srgb(0.343, 0.380, 0.383);
}
QColor edge() {
  return srgb(0.768, 0.779, 0.754);
}
QColor orange() {
  return srgb(0.716, 0.236, 0.073);
}
QColor cobalt() {
  return srgb(0.095, 0.297, 0.560);
}

QFont system(qreal pixels, QFont::Weight weight) {
  return family("Inter", pixels, weight);
}
QFont mono(qreal pixels, QFont::Weight weight) {
  return family("JetBrains Mono", pixels, weight);
}
QFont title(qreal pixels) {
  return family("Manrope", pixels, QFont::DemiBold);
}

QIcon symbol(const QString& name, const QColor& color, int pixels) {
  (void)name;
  (void)color;
  (void)pixels;
  return QIcon();
}

QWidget* workcellLogo(QWidget* parent) {
  return new QWidget(parent);
}

// 0.126 gives 13%, and -0.005 rounds away from zero to -1%. A non-finite value, or one past about
// 9e18 where long long runs out, shows the dash placeholder.
QString percent(float fraction) {
  const float hundredfold = std::round(fraction * 100.0f);
  if (!std::isfinite(hundredfold) || std::fabs(hundredfold) > 9.0e18f) return QStringLiteral("—%");
  return QString::number(static_cast<long long>(hundredfold)) + QLatin1Char('%');
}

PanelButton::PanelButton(QColor color, bool filled, const QString& text, const QString& symbolName,
                         QWidget* parent)
    : QAbstractButton(parent), tone(color), filled(filled), symbolName(symbolName) {
  setText(text);
  setFocusPolicy(Qt::NoFocus);
  setFont(system(12, QFont::Medium));
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PanelButton::setColor(const QColor& color) {
  if (tone == color) return;
  tone = color;
  update();
}

void PanelButton::setSymbol(const QString& name) {
  if (symbolName == name) return;
  symbolName = name;
  update();
}

// The frame changes sizeHint, so this asks for a new layout rather than a repaint.
void PanelButton::setSymbolFrameWidth(int width) {
  symbolFrame = width;
  updateGeometry();
}

// There is 9 px of padding on each side, a symbol at least 14 wide, and a 5 px gap only when both
// parts show. A symbol plus 40 px of text gives 77 × 28.
QSize PanelButton::sizeHint() const {
  const int symbolWidth = symbolName.isEmpty() ? 0 : std::max(symbolFrame, 14);
  const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text());
  const int gap = symbolWidth > 0 && textWidth > 0 ? 5 : 0;
  return QSize(9 + symbolWidth + gap + textWidth + 9, 28);
}

void PanelButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // A filled plate dims to 0.72 opacity while pressed. An outlined one switches from panel to tint
  // and keeps its edge line.
  QColor fill = filled ? tone : (isDown() ? tint() : panel());
  if (filled && isDown()) fill.setAlphaF(0.72f);
  painter.setPen(filled ? Qt::NoPen : QPen(edge(), 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(plate, 4, 4);

  const QColor foreground = filled ? QColor(Qt::white) : tone;
  const int symbolWidth = symbolName.isEmpty() ? 0 : std::max(symbolFrame, 14);
  const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text());
  const int gap = symbolWidth > 0 && textWidth > 0 ? 5 : 0;
  // The content block is centred horizontally; the symbol sits in a 14-pixel-high box centred
  // vertically.
  int x = (width() - (symbolWidth + gap + textWidth)) / 2;
  if (symbolWidth > 0) {
    const QIcon icon = symbol(symbolName, foreground, 12);
    icon.paint(&painter, QRect(x, (height() - 14) / 2, symbolWidth, 14));
    x += symbolWidth + gap;
  }
  if (textWidth > 0) {
    painter.setPen(foreground);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }
}

} // namespace vantorel::look
