#pragma once

#include <QPolygonF>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace vantorel {

// The optical console's logo: six overlapping gold blades forming an iris, fitted to the shorter side.
class ApertureMark : public QWidget {
  Q_OBJECT
public:
  explicit ApertureMark(QWidget* parent = nullptr);

  // Blade i (0…5) of the iris drawn on a canvas of the given size, y growing downwards.
  static QPolygonF blade(int i, QSizeF size);
  static void paint(QPainter& painter, QSizeF size);

protected:
  void paintEvent(QPaintEvent* event) override;
};

} // namespace vantorel
