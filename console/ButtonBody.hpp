#pragma once

#include <QColor>
#include <QFont>

namespace vantorel {

// What a button style makes of a button in one pressed state: the label's font and colour and the
// rounded plate around it. The whole plate is the hit area.
struct ButtonBody {
  QFont font;
  QColor foreground;               // label text and symbol
  QColor fill;                     // the plate
  QColor border = Qt::transparent; // stroked 1 px inside the plate
  int padding = 0;                 // px left and right of the label
  int height = 0;                  // px, fixed
  qreal cornerRadius = 4;          // px
};

} // namespace vantorel
