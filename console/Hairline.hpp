#pragma once

#include <QWidget>

namespace vantorel {

// The consoles' rule: a 1 px line in the edge colour, horizontal across its container or vertical, with
// optional clear padding either side of a vertical one.
class Hairline : public QWidget {
  Q_OBJECT
public:
  static Hairline* horizontal(QWidget* parent = nullptr);
  // Full height of its row when length is 0.
  static Hairline* vertical(int length = 0, int padding = 0, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Hairline(Qt::Orientation orientation, int padding, QWidget* parent);

  Qt::Orientation orientation;
  int padding;
};

} // namespace vantorel
