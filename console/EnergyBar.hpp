#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

namespace vantorel {

// The energy ledger's bar: captured (green), in flight (gold) and dissipated (dim) shares of the emitted
// quanta, from the leading edge of a capsule track.
class EnergyBar : public QWidget {
  Q_OBJECT
public:
  explicit EnergyBar(QWidget* parent = nullptr);

  void setCounts(int64_t captured, int64_t inFlight, int64_t dissipated, int64_t denominator);

  // Segment widths (W × count) / denominator for a strip W wide; denominator at least 1.
  static std::array<double, 3> segments(const std::array<int64_t, 3>& counts, int64_t denominator,
                                        double width);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::array<int64_t, 3> counts{};
  int64_t denominator = 1;
};

} // namespace vantorel
