#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <utility>

namespace vantorel {

// All 64 coupling gains at once: columns send, rows receive. Each cell shows its gain as a bar, the
// selected source column and receiving row are marked, and a click reports the cell under the pointer.
class CouplingMatrix : public QWidget {
public:
  using Gains = std::array<std::array<float, 8>, 8>; // [row][column]
  using Select = std::function<void(int column, int row)>;

  CouplingMatrix(Select select, QWidget* parent = nullptr);

  void present(const Gains& links, int source, int target, const std::array<QString, 8>& letters);

  // The cell (column, row) under a point of a view of this size; none in the letter margins or outside.
  static std::optional<std::pair<int, int>> cellAt(QPointF point, QSizeF size);
  // A cell's rectangle, and the width of the bar a gain draws in it (none for a gain of about 0).
  static QRectF cellRect(int row, int column, QSizeF size);
  static std::optional<double> barWidth(float gain, double cellWidth);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  Select select;
  Gains links{};
  int source = 0;
  int target = 0;
  std::array<QString, 8> letters;
};

} // namespace vantorel
