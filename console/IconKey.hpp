#pragma once

#include "console/StyledButton.hpp"

#include <functional>
#include <string>

namespace vantorel {

// A square symbol key of the optical console, 36 × 29: gold while active, secondary otherwise. Its title
// is both its accessible name and its hover help.
class IconKey : public StyledButton {
  Q_OBJECT
public:
  IconKey(std::string icon, const QString& title, bool active, std::function<void()> action,
          QWidget* parent = nullptr);

  void setActive(bool active);
  bool isActive() const { return active; }

private:
  bool active = false;
};

} // namespace vantorel
