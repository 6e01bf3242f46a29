#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>
#include <optional>
#include <span>
#include <string_view>

class QPainter;

// The consoles' symbols: each symbol name the consoles use stands for one glyph of the Material Design
// icon font, drawn in any colour at any size.
namespace vantorel::ConsoleIcons {

struct Glyph {
  std::string_view symbol; // the name the consoles use, e.g. "arrow.counterclockwise"
  std::string_view name;   // the icon font's own name for the glyph
  char16_t codepoint;
};

// Every symbol the consoles use, sorted by symbol name.
std::span<const Glyph> table();
std::optional<char16_t> codepoint(std::string_view symbol);

// The icon font at a pixel size; whether it is installed (without it symbols draw nothing).
QFont font(int pixelSize);
bool fontAvailable();

// Draws the symbol centred in rect, sized to the rect's shorter side. An unknown symbol draws nothing.
void paint(QPainter& painter, const QRectF& rect, std::string_view symbol, const QColor& color);
// The symbol as an icon of one colour in every mode and state; null for an unknown symbol.
QIcon icon(std::string_view symbol, const QColor& color);

} // namespace vantorel::ConsoleIcons
