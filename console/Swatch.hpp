#pragma once

#include <QColor>
#include <QWidget>

namespace vantorel {

// A small filled shape of fixed size: a legend key, a cell's swatch, the run-state dot.
class Swatch : public QWidget {
  Q_OBJECT
public:
  enum class Shape { rectangle, roundedSquare, circle };

  Swatch(QColor colour, QSize size, Shape shape = Shape::rectangle, QWidget* parent = nullptr);

  void setColour(const QColor& colour);
  const QColor& colour() const { return fill; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QColor fill;
  Shape shape;
};

} // namespace vantorel
