#pragma once

#include <QFont>

// The consoles' type. Sizes are pixel sizes (a point of the layout is a logical pixel); tracking is the
// extra space after each character, in pixels. A missing family falls back to the nearest installed one.
namespace vantorel::ConsoleFont {

// The interface face (Inter).
QFont system(int pixelSize, QFont::Weight weight = QFont::Normal, qreal tracking = 0);
// Numbers, key names and status words (JetBrains Mono).
QFont monospaced(int pixelSize, QFont::Weight weight = QFont::Normal, qreal tracking = 0);
// Console headings and page titles (Manrope SemiBold).
QFont title(int pixelSize, qreal tracking = 0);

} // namespace vantorel::ConsoleFont
