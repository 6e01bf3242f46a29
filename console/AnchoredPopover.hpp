#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace vantorel {

// A transient panel of either console, opened beside the control that asks for it (its anchor), in a
// borderless window of its own. A press outside closes it and goes on to whatever it hit, as desktop
// popovers do; only a press on the anchor stops there, so the anchor's toggle does not reopen it at once.
// Escape closes it too.
class AnchoredPopover : public QWidget {
public:
  // Below the anchor, centred on it; or on its leading side (towards the 3-D view), centred beside it.
  enum class Side { below, leading };
  // A panel holds the pointer and the keyboard while it is open, for the controls in it. A card only
  // shows text: it takes no input focus, so every key and shortcut still goes to the window beneath.
  enum class Kind { panel, card };

  explicit AnchoredPopover(QWidget* parent, QWidget* anchor = nullptr, Kind kind = Kind::panel);

  // Where a popover of `size` opens beside `anchor` (both in screen coordinates) within `area`, the
  // screen's available area. Without room on its side it opens on the opposite side; then it is
  // shifted as little as needed to lie wholly inside the area (or at its top-left corner, when larger).
  static QRect placement(const QRect& anchor, QSize size, Side side, const QRect& area);

  // Sizes the popover to its content and shows it beside the anchor.
  void present(QWidget* anchor, Side side);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // A card watches the application while it is open, since it holds neither pointer nor keyboard.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Passes a press outside the popover on to the window under it, unless it fell on the anchor.
  void passOn(const QMouseEvent& event);

  QPointer<QWidget> anchorWidget;
  Kind kind;
  bool watching = false;
};

} // namespace vantorel
