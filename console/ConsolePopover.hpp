#pragma once

#include <QWidget>
#include <functional>

namespace vantorel {

// A popover: a borderless pop-up window that closes on a click outside it. A close by the user (not by
// closeQuietly) is reported, so the flag that opened it can be cleared.
class ConsolePopover : public QWidget {
  Q_OBJECT
public:
  enum class Side { below, leading };

  ConsolePopover(QWidget* content, QWidget* parent);

  std::function<void()> onDismissed;

  // Opens next to the anchor: centred below it, or to its left, vertically centred; kept on screen.
  void present(QWidget* anchor, Side side);
  void closeQuietly();

protected:
  void hideEvent(QHideEvent* event) override;

private:
  bool quiet = false;
};

} // namespace vantorel
