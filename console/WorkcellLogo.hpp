#pragma once

#include <QSizeF>
#include <QWidget>

class QPainter;

namespace vantorel {

// The laboratory console's logo: six plates, three ink and three orange, stretched to the canvas on each
// axis independently.
class WorkcellLogo : public QWidget {
  Q_OBJECT
public:
  explicit WorkcellLogo(QWidget* parent = nullptr);

  static void paint(QPainter& painter, QSizeF size);

protected:
  void paintEvent(QPaintEvent* event) override;
};

} // namespace vantorel
