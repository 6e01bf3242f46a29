#pragma once

#include "console/AnchoredPopover.hpp"

#include <functional>

namespace vantorel {

// A popover of the optical console around its content. A close by the user (not by closeQuietly) is
// reported, so the flag that opened it can be cleared.
class ConsolePopover : public AnchoredPopover {
  Q_OBJECT
public:
  ConsolePopover(QWidget* content, QWidget* parent, Kind kind = Kind::panel);

  std::function<void()> onDismissed;

  void closeQuietly();

protected:
  void hideEvent(QHideEvent* event) override;

private:
  bool quiet = false;
};

} // namespace vantorel
