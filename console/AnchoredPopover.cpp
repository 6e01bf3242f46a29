#include "console/AnchoredPopover.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace vantorel {

namespace {

// Space between the anchor and the popover.
constexpr int gap = 6;

int fitted(int start, int length, int areaStart, int areaLength) {
  return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

// A panel is a pop-up, which holds pointer and keyboard; a card is a window that never takes the focus.
Qt::WindowFlags popoverFlags(AnchoredPopover::Kind kind) {
  if (kind == AnchoredPopover::Kind::panel) return Qt::Popup;
  return Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus;
}

} // namespace

AnchoredPopover::AnchoredPopover(QWidget* parent, QWidget* anchor, Kind kind)
    : QWidget(parent, popoverFlags(kind)), anchorWidget(anchor), kind(kind) {
  if (kind != Kind::card) return;
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Nothing else would take the card from above another program's windows.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) hide();
  });
}

QRect AnchoredPopover::placement(const QRect& anchor, QSize size, Side side, const QRect& area) {
  QRect frame(QPoint(0, 0), size);
  if (side == Side::below) {
    frame.moveTopLeft({anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + gap});
    const QRect above = frame.translated(0, anchor.top() - gap - frame.bottom() - 1);
    if (frame.bottom() > area.bottom() && above.top() >= area.top()) frame = above;
  } else {
    frame.moveTopLeft({anchor.left() - gap - size.width(), anchor.center().y() - size.height() / 2});
    const QRect trailing = frame.translated(anchor.right() + 1 + gap - frame.left(), 0);
    if (frame.left() < area.left() && trailing.right() <= area.right()) frame = trailing;
  }
  frame.moveTopLeft({fitted(frame.left(), size.width(), area.left(), area.width()),
                     fitted(frame.top(), size.height(), area.top(), area.height())});
  return frame;
}

void AnchoredPopover::present(QWidget* anchor, Side side) {
  anchorWidget = anchor;
  adjustSize();
  const QSize size =
      sizeHint().expandedTo(minimumSizeHint()).expandedTo(minimumSize()).boundedTo(maximumSize());
  const QRect bounds(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  setGeometry(placement(bounds, size, side, anchor->screen()->availableGeometry()));
  show();
}

void AnchoredPopover::mousePressEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint())) {
    QWidget::mousePressEvent(event);
    return;
  }
  if (kind == Kind::card) {
    hide();
  } else {
    // Qt would replay the closing press only where it holds the pointer grab for the pop-up, which on
    // X11 it mostly does not: the popover passes the press on itself, the same way everywhere.
    setAttribute(Qt::WA_NoMouseReplay);
    QWidget::mousePressEvent(event); // closes it
  }
  passOn(*event);
}

void AnchoredPopover::passOn(const QMouseEvent& event) {
  const QPoint global = event.globalPosition().toPoint();
  if (anchorWidget && anchorWidget->rect().contains(anchorWidget->mapFromGlobal(global))) return;
  QWidget* target = QApplication::widgetAt(global);
  if (target == nullptr || target->window()->windowHandle() == nullptr) return;
  if (const QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != target->window())
    return;
  // Delivered at once, before the release that may already wait in the queue (the popover runs no event
  // loop of its own that a posted press would have to wait for).
  QWindow* window = target->window()->windowHandle();
  const QPointF local = window->mapFromGlobal(event.globalPosition());
  QMouseEvent press(QEvent::MouseButtonPress, local, local, event.globalPosition(), event.button(),
                    event.buttons(), event.modifiers(), event.pointingDevice());
  QCoreApplication::sendEvent(window, &press);
}

void AnchoredPopover::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (kind == Kind::card && !watching) {
    qApp->installEventFilter(this);
    watching = true;
  }
}

void AnchoredPopover::hideEvent(QHideEvent* event) {
  if (watching) {
    qApp->removeEventFilter(this);
    watching = false;
  }
  QWidget::hideEvent(event);
}

bool AnchoredPopover::eventFilter(QObject* watched, QEvent* event) {
  if (!isVisible()) return false;
  const QWidget* host = anchorWidget ? anchorWidget->window() : nullptr;
  switch (event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick: {
    // Widgets only: a window sees the press first, then hands it to the widget under the pointer.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget == this || isAncestorOf(widget)) break;
    const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    hide();
    // The press goes on to what it hit, except on the anchor, whose toggle would open the card again.
    return anchorWidget && anchorWidget->rect().contains(anchorWidget->mapFromGlobal(global));
  }
  case QEvent::KeyPress:
    // Escape meant for the window beneath (not for a menu open over it).
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == host) {
      hide();
      return true;
    }
    break;
  case QEvent::Move:
  case QEvent::Resize:
  case QEvent::Hide:
  case QEvent::WindowDeactivate:
    // The window beneath moves away from the card, or leaves the screen or the keyboard.
    if (watched == host) hide();
    break;
  default:
    break;
  }
  return false;
}

} // namespace vantorel
