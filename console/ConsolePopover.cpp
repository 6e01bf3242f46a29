#include "console/ConsolePopover.hpp"

#include "console/Enamel.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace vantorel {

ConsolePopover::ConsolePopover(QWidget* content, QWidget* parent) : QWidget(parent, Qt::Popup) {
  // The click that closes the popover is not passed on: pressing its own button again closes it only.
  setAttribute(Qt::WA_NoMouseReplay);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Enamel::panel());
  setPalette(colours);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
}

void ConsolePopover::present(QWidget* anchor, Side side) {
  adjustSize();
  const QSize size = sizeHint().expandedTo(minimumSizeHint());
  const QRect bounds(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  QPoint origin;
  if (side == Side::below)
    origin = QPoint(bounds.center().x() - size.width() / 2, bounds.bottom() + 6);
  else
    origin = QPoint(bounds.left() - size.width() - 6, bounds.center().y() - size.height() / 2);
  if (const QScreen* screen = anchor->screen()) {
    const QRect area = screen->availableGeometry();
    origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
  }
  move(origin);
  resize(size);
  show();
}

void ConsolePopover::closeQuietly() {
  if (!isVisible()) return;
  quiet = true;
  hide();
  quiet = false;
}

void ConsolePopover::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!quiet && onDismissed) onDismissed();
}

} // namespace vantorel
