#pragma once

#include <QWidget>
#include <array>
#include <utility>

namespace vantorel {

// The card of the optical workspace's mouse gestures and keys, shown from the header's Controls button.
class ControlReference : public QWidget {
  Q_OBJECT
public:
  // (action, gesture or key), in the order shown.
  static const std::array<std::pair<const char*, const char*>, 16>& shortcuts();

  explicit ControlReference(QWidget* parent = nullptr);
};

} // namespace vantorel
