#pragma once

#include "console/AnchoredPopover.hpp"
#include "console/SettingSlider.hpp"
#include "console/SymbolPlace.hpp"
#include "console/WheelToPage.hpp"

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QBoxLayout;

namespace vantorel::lab {

// The laboratory console's small shared pieces.

// Names of the laboratory's stations and materials, by index.
QString stationName(int64_t station);
QString materialName(int64_t kind);

// A 1 pt rule in the edge colour across its container.
QWidget* hairline(QWidget* parent = nullptr);
// A 1 pt wide, 18 pt tall rule in the edge colour.
QWidget* divider(QWidget* parent = nullptr);
// A page or popover title in the title face at 22 pt.
QLabel* title(const QString& text, QWidget* parent = nullptr);
// A small upper-case caption.
QLabel* rubric(const QString& text, QWidget* parent = nullptr);
// A text label in `font` and `color`; wraps when asked.
QLabel* text(const QString& text, const QFont& font, const QColor& color, bool wraps = false,
             QWidget* parent = nullptr);
// A system symbol that stands alone, as a label `pixels` tall read as `meaning`. A symbol that decorates
// a plain button is part of the button (PlainButton::addSymbol).
QLabel* symbol(const QString& name, const QColor& color, int pixels, const QString& meaning,
               QWidget* parent = nullptr);
// Fills a small round mark with a colour; nothing happens when it already has it.
void setMarkColor(QWidget* mark, const QColor& color, int radius);
// Sets a label's text colour.
void setTextColor(QWidget* widget, const QColor& color);

// A pop-up picker that leaves the scroll wheel to the page around it.
class Picker : public WheelToPage<QComboBox> {
public:
  explicit Picker(const QString& accessibleName, QWidget* parent = nullptr);
};

// A caption on the left, a monospaced value on the right.
class ValueLine : public QWidget {
public:
  ValueLine(const QString& title, QWidget* parent = nullptr);
  void present(const QString& value, const QColor& tint);
  QString value() const;

private:
  QLabel* caption;
  QLabel* reading;
};

// A caption row over a slider. The slider runs on whole steps of 1/1000 of the value; only a user's move
// calls the setter, and the slider shows the value the row was last shown with.
class Setting : public QWidget {
public:
  using Setter = std::function<void(double)>;
  Setting(const QString& title, double lower, double upper, QWidget* parent = nullptr);

  void present(const QString& title, float value, const QString& display, const QColor& color, Setter setter);
  QSlider* slider() const { return control; }
  QString display() const;

private:
  QLabel* caption;
  QLabel* readout;
  SettingSlider* control;
  QColor shownColor;
  Setter setter;
};

// A button without chrome: its children are its label and its whole rectangle is clickable. It paints
// only its background, when it has one, and its symbols.
class PlainButton : public QAbstractButton {
public:
  explicit PlainButton(QWidget* parent = nullptr);
  void setBackground(const QColor& color);
  // Appends to `row`, a layout of the button, a system symbol `pixels` tall that the button draws as
  // part of itself: it decorates the button, which is read by its own name.
  SymbolPlace* addSymbol(QBoxLayout* row, std::string name, const QColor& color, int pixels);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QColor background = Qt::transparent;
};

// An on/off switch in the small control size.
class Switch : public QAbstractButton {
public:
  explicit Switch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {26, 15}; }

protected:
  void paintEvent(QPaintEvent* event) override;
};

// A popover of the laboratory console; `closed` runs whenever it closes.
class Popover : public AnchoredPopover {
public:
  Popover(QWidget* anchor, std::function<void()> closed, Kind kind = Kind::panel);

protected:
  void hideEvent(QHideEvent* event) override;

private:
  std::function<void()> closed;
};

} // namespace vantorel::lab
