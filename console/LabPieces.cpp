/*
 * Provides the building blocks the lab pages share: name lookups, rules, colour setters that skip
 * unchanged values, label factories and small controls. Setting maps a double range onto integer
 * slider steps of a thousandth. It forwards slider moves through a setter that each present call
 * replaces, and blocks signals while it writes the value back. PlainButton paints a background and
 * its SymbolPlace items, and Popover reports every hide through its closed callback.
 */
#include "console/LabPieces.hpp"

#include "console/ConsoleFont.hpp"
#include "console/ConsoleIcons.hpp"
#include "console/Percent.hpp"
#include "console/Porcelain.hpp"
#include "console/SettingSlider.hpp"
#include "console/StyledButton.hpp"
#include "console/WorkcellLogo.hpp"
#include "simulation/MaterialLab.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace vantorel::lab {

namespace {

// A positive dimension is fixed, and zero lets that direction expand. hairline is full width and 1
// px tall; divider is 1 px wide and 18 tall.
QWidget* rule(int width, int height, QWidget* parent) {
  auto* widget = new QWidget(parent);
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Porcelain::edge());
  widget->setPalette(palette);
  if (width > 0) widget->setFixedWidth(width);
  if (height > 0) widget->setFixedHeight(height);
  widget->setSizePolicy(width > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                        height > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding);
  return widget;
}

// Values become thousandths, rounded: 0.25 gives 250, and -1.5 gives -1500.
int sliderStep(double value) {
  return static_cast<int>(std::lround(value * 1000.0));
}

} // namespace

// The station and the material kind index their name arrays as given, so callers keep them in
// range.
QString stationName(int64_t station) {
  const auto& name = MaterialLab::names[std::size_t(station)];
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QString materialName(int64_t kind) {
  const auto& name = MaterialLab::materialNames[std::size_t(kind)];
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QWidget* hairline(QWidget* parent) {
  return rule(0, 1, parent);
}
QWidget* divider(QWidget* parent) {
  return rule(1, 18, parent);
}

// The colour is remembered in a property. Before the first call it reads as an invalid QColor, so
// any valid colour applies a sheet.
void setMarkColor(QWidget* mark, const QColor& color, int radius) {
  // Style sheets are costly to apply: only a change of colour applies one.
  if (mark->property("markColor").value<QColor>() == color) return;
  mark->setProperty("markColor", color);
  mark->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;").arg(color.name()).arg(radius));
}

// Only WindowText is compared, but ButtonText is set too so labels and buttons both take the
// colour.
void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  if (palette.color(QPalette::WindowText) == color) return;
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::ButtonText, color);
  widget->setPalette(palette);
}

QLabel* text(const QString& content, const QFont& font, const QColor& color, bool wraps, QWidget* parent) {
  auto* label = new QLabel(content, parent);
  label->setFont(font);
  // Plain text keeps names and values from being read as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wraps);
  setTextColor(label, color);
  return label;
}

// The label is 2 px larger than pixels, the same size PlainButton::addSymbol gives a SymbolPlace.
QLabel* symbol(const QString& name, const QColor& color, int pixels, const QString& meaning,
               QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(ConsoleIcons::icon(name.toStdString(), color).pixmap(QSize(pixels + 2, pixels + 2)));
  label->setFixedSize(pixels + 2, pixels + 2);
  label->setAlignment(Qt::AlignCenter);
  label->setAccessibleName(meaning);
  return label;
}

QLabel* title(const QString& content, QWidget* parent) {
  QFont font = ConsoleFont::title(22);
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
  auto* label = text(content, font, Porcelain::ink(), false, parent);
  return label;
}

QLabel* rubric(const QString& content, QWidget* parent) {
  QFont font = ConsoleFont::monospaced(9, QFont::DemiBold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.35);
  // The caption is capitalised here, so text set on the label later is not.
  return text(content.toUpper(), font, Porcelain::grey(), false, parent);
}

Picker::Picker(const QString& name, QWidget* parent) : WheelToPage<QComboBox>(parent) {
  setFont(ConsoleFont::system(12));
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(name);
}

ValueLine::ValueLine(const QString& titleText, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  caption = text(titleText, ConsoleFont::system(12), Porcelain::grey(), false, this);
  reading = text(QString(), ConsoleFont::monospaced(12, QFont::Medium), Porcelain::ink(), false, this);
  row->addWidget(caption);
  row->addStretch(1);
  row->addWidget(reading);
  setAccessibleName(titleText);
}

// Only a changed value resets the text; the accessible description always follows it.
void ValueLine::present(const QString& value, const QColor& tint) {
  if (reading->text() != value) reading->setText(value);
  setTextColor(reading, tint);
  setAccessibleDescription(value);
}

QString ValueLine::value() const {
  return reading->text();
}

// Bounds become thousandths: 0 to 2 is a 0–2000 range, and step 1250 reaches the setter as 1.25.
Setting::Setting(const QString& titleText, double lower, double upper, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  caption = text(titleText, ConsoleFont::system(12, QFont::Medium), Porcelain::ink(), false, this);
  readout = text(QString(), ConsoleFont::monospaced(12, QFont::Medium), Porcelain::ink(), false, this);
  row->addWidget(caption);
  row->addStretch(1);
  row->addWidget(readout);
  column->addLayout(row);
  control = new SettingSlider(this);
  control->setRange(sliderStep(lower), sliderStep(upper));
  control->setAccessibleName(titleText);
  column->addWidget(control);
  QObject::connect(control, &QSlider::valueChanged, this, [this](int step) {
    // Until the first present there is no setter, and slider moves are ignored.
    if (setter) setter(step / 1000.0);
  });
}

void Setting::present(const QString& titleText, float value, const QString& display, const QColor& color,
                      Setter newSetter) {
  // The setter is replaced on each call, so the slider writes to whatever the latest present
  // named.
  setter = std::move(newSetter);
  if (caption->text() != titleText) {
    caption->setText(titleText);
    control->setAccessibleName(titleText);
  }
  if (readout->text() != display) readout->setText(display);
  setTextColor(readout, color);
  control->setAccessibleDescription(display);
  // The style sheet and the ring change only with the colour.
  if (color != shownColor) {
    shownColor = color;
    control->setRingColor(color);
    control->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal{height:3px;background:%1;border-radius:1px;}"
                       "QSlider::sub-page:horizontal{background:%2;border-radius:1px;}"
                       "QSlider::handle:horizontal{background:white;border:1px solid %3;width:13px;"
                       "height:13px;margin:-6px 0;border-radius:7px;}")
            .arg(Porcelain::tint().name(), color.name(), Porcelain::edge().name()));
  }
  // The blocker keeps this write from reaching the setter as a slider move. A non-finite value
  // shows the slider's minimum.
  const QSignalBlocker blocker(control);
  control->setValue(std::isfinite(value) ? sliderStep(double(value)) : control->minimum());
}

QString Setting::display() const {
  return readout->text();
}

PlainButton::PlainButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
}

// Repaints only when the colour changes.
void PlainButton::setBackground(const QColor& color) {
  if (background == color) return;
  background = color;
  update();
}

SymbolPlace* PlainButton::addSymbol(QBoxLayout* row, std::string name, const QColor& color, int pixels) {
  // As big as the label a standalone symbol of this size is.
  auto* place = new SymbolPlace(*this, std::move(name), color, pixels + 2);
  row->addItem(place);
  return place;
}

void PlainButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A fully transparent background paints nothing, leaving the parent visible.
  if (background.alpha() > 0) painter.fillRect(rect(), background);
  SymbolPlace::paintAll(painter, *this);
}

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Switch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = track.height() / 2;
  painter.setPen(isChecked() ? Qt::NoPen : QPen(Porcelain::edge(), 1));
  painter.setBrush(isChecked() ? Porcelain::cobalt() : Porcelain::tint());
  painter.drawRoundedRect(track, radius, radius);
  // The knob is the track height less 3, leaving 1.5 px on every side. A 20 px switch has a 19 px
  // track and a 16 px knob.
  const qreal knob = track.height() - 3;
  const qreal x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
  painter.setPen(QPen(Porcelain::edge(), 0.5));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
}

Popover::Popover(QWidget* anchor, std::function<void()> closed, Kind kind)
    : AnchoredPopover(anchor, anchor, kind), closed(std::move(closed)) {
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Porcelain::panel());
  palette.setColor(QPalette::WindowText, Porcelain::ink());
  setPalette(palette);
}

// The callback runs after the base handling on every hide, whether the popover was dismissed or
// code called hide.
void Popover::hideEvent(QHideEvent* event) {
  AnchoredPopover::hideEvent(event);
  if (closed) closed();
}

} // namespace vantorel::lab
