/*
 * Builds the optical console and keeps it in step with an Instrument. The constructor applies the
 * theme and stacks a header, a viewport column with transport and receiver trace, and a scrolling
 * inspector of circuit, parameters, inspection and ledger sections, then hands refresh to an
 * InstrumentRefresh. refresh reads the instrument and updates each section in turn.
 * applySizeRules, run on every resize, switches to compact spacing and hides the trace in short
 * windows, and static helpers format the values the sections show.
 */
#include "console/Console.hpp"

#include "console/ApertureMark.hpp"
#include "console/ConsoleButtonStyle.hpp"
#include "console/ConsoleFont.hpp"
#include "console/ConsoleLabel.hpp"
#include "console/ConsolePopover.hpp"
#include "console/ControlReference.hpp"
#include "console/Enamel.hpp"
#include "console/FrameRate.hpp"
#include "console/Hairline.hpp"
#include "console/ReceiverTrace.hpp"
#include "console/StyledButton.hpp"
#include "console/Swatch.hpp"
#include "instrument/Instrument.hpp"

#include <QHBoxLayout>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace vantorel {

namespace {

// Maps each palette role the console's widgets draw with onto an Enamel colour, so plain Qt
// widgets follow the theme.
QPalette consolePalette() {
  QPalette colours;
  colours.setColor(QPalette::Window, Enamel::base());
  colours.setColor(QPalette::WindowText, Enamel::ink());
  colours.setColor(QPalette::Text, Enamel::ink());
  colours.setColor(QPalette::ButtonText, Enamel::ink());
  colours.setColor(QPalette::Base, Enamel::raised());
  colours.setColor(QPalette::AlternateBase, Enamel::panel());
  colours.setColor(QPalette::Button, Enamel::raised());
  colours.setColor(QPalette::Highlight, Enamel::gold());
  colours.setColor(QPalette::HighlightedText, Enamel::base());
  colours.setColor(QPalette::ToolTipBase, Enamel::panel());
  colours.setColor(QPalette::ToolTipText, Enamel::ink());
  colours.setColor(QPalette::Light, Enamel::raised());
  colours.setColor(QPalette::Midlight, Enamel::raised());
  colours.setColor(QPalette::Mid, Enamel::panel());
  colours.setColor(QPalette::Dark, Enamel::base());
  colours.setColor(QPalette::Shadow, Enamel::base());
  return colours;
}

QWidget* filled(QWidget* widget, const QColor& colour) {
  // Without autoFillBackground the Window colour would not be painted; returning the widget lets a
  // call wrap its construction.
  widget->setAutoFillBackground(true);
  QPalette colours = widget->palette();
  colours.setColor(QPalette::Window, colour);
  widget->setPalette(colours);
  return widget;
}

// Stylesheets take alpha from 0 to 1, printed here to three decimals, so an alpha of 128 becomes
// 0.502.
QString rgba(const QColor& colour) {
  return QString("rgba(%1, %2, %3, %4)")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(colour.alphaF(), 0, 'f', 3);
}

} // namespace

Console::Console(Instrument& instrument, QWidget* parent) : QWidget(parent), instrument(instrument) {
  setPalette(consolePalette());
  setAutoFillBackground(true);
  // Placeholders %1 to %6 are ink, panel, edge, raised, gold and base; the multi-argument arg
  // fills every occurrence, so %3 colours borders and scroll handles alike.
  setStyleSheet(
      QString("QToolTip { color: %1; background: %2; border: 1px solid %3; }"
              "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
              "QScrollBar::handle:vertical { background: %3; border-radius: 2px; min-height: 24px; }"
              "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
              "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
              "QComboBox { color: %1; background: %4; border: 1px solid %3; border-radius: 4px;"
              " padding: 2px 22px 2px 8px; min-height: 20px; combobox-popup: 0; }"
              "QComboBox::drop-down { border: none; width: 16px; }"
              "QComboBox QAbstractItemView { color: %1; background: %2; selection-background-color: %5;"
              " selection-color: %6; border: none; outline: 0; }"
              "QComboBox QAbstractItemView::item { padding: 3px 8px; min-height: 18px; }"
              "QComboBoxPrivateContainer { background: %2; border: 1px solid %3; }"
              "QMenu { color: %1; background: %2; border: 1px solid %3; }"
              "QMenu::item { padding: 4px 18px; } QMenu::item:selected { background: %5; color: %6; }")
          .arg(rgba(Enamel::ink()), rgba(Enamel::panel()), rgba(Enamel::edge()), rgba(Enamel::raised()),
               rgba(Enamel::gold()), rgba(Enamel::base())));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeHeader());
  column->addWidget(Hairline::horizontal());

  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  auto* viewColumn = new QVBoxLayout;
  viewColumn->setSpacing(0);
  viewColumn->addWidget(makeViewportLayer(), 1);
  viewColumn->addWidget(Hairline::horizontal());
  viewColumn->addWidget(makeTransport());
  // traceRule and trace are kept so applySizeRules can hide them together.
  traceRule = Hairline::horizontal();
  viewColumn->addWidget(traceRule);
  trace = new ReceiverTrace(instrument, traceWindow);
  trace->setFixedHeight(76);
  viewColumn->addWidget(trace);
  body->addLayout(viewColumn, 1);
  body->addWidget(Hairline::vertical());
  body->addWidget(makeInspector());
  column->addLayout(body, 1);

  // The refresher is created only after every widget that refresh touches exists; the size rules
  // and a first refresh then fill the new controls.
  refresher = std::make_unique<InstrumentRefresh>(instrument, [this] { refresh(); });
  applySizeRules();
  refresh();
}

Console::~Console() = default;

void Console::refresh() {
  refreshHeader();
  refreshCameraBar();
  refreshTransport();
  refreshCircuit();
  // Values the inspector's sections share, from one reading of each property.
  const bool active = servoActive(instrument.servoOn, instrument.topology);
  const int64_t setpoint = nominalSetpoint(instrument.tuning);
  const Readings stats = instrument.stats.get();
  refreshParameters(active, setpoint);
  refreshInspection();
  // The emitted count is floored at 1 so the ledger never receives zero for it; purity is
  // formatted from the same snapshot.
  refreshLedger(stats, std::max<int64_t>(stats.emitted, 1), purityText(stats.correct, stats.captured));
  // A hidden trace is skipped, sparing its work in short windows.
  if (trace->isVisible()) trace->refresh();
}

void Console::resizeEvent(QResizeEvent* event) {
  // The base class runs first, then the rules read the new width and height.
  QWidget::resizeEvent(event);
  applySizeRules();
}

void Console::applySizeRules() {
  // Below compactWidth the inspector narrows from 320 to 294 px and the transport row tightens its
  // spacing and side margins.
  isCompact = width() < compactWidth;
  inspector->setFixedWidth(isCompact ? 294 : 320);
  transportRow->setSpacing(isCompact ? 6 : 9);
  transportRow->setContentsMargins(isCompact ? 14 : 20, 0, isCompact ? 14 : 20, 0);
  // The trace and its rule show only when the window is taller than traceHeight.
  const bool showTrace = height() > traceHeight;
  traceRule->setVisible(showTrace);
  trace->setVisible(showTrace);
}

QWidget* Console::makeHeader() {
  auto* header = filled(new QWidget, Enamel::panel());
  header->setFixedHeight(60);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(22, 0, 22, 0);
  row->setSpacing(14);

  auto* mark = new ApertureMark;
  mark->setFixedSize(33, 33);
  row->addWidget(mark);
  row->addWidget(consoleLabel("Brisquell Vantorel", ConsoleFont::title(23, -0.85), Enamel::ink()));
  row->addStretch(1);

  auto* indicator = new QHBoxLayout;
  indicator->setSpacing(7);
  runDot = new Swatch(Enamel::green(), QSize(6, 6), Swatch::Shape::circle);
  runWord = consoleLabel("RUNNING", ConsoleFont::monospaced(10, QFont::Medium, 0.8), Enamel::secondary());
  indicator->addWidget(runDot, 0, Qt::AlignVCenter);
  indicator->addWidget(runWord, 0, Qt::AlignVCenter);
  row->addLayout(indicator);

  // An em dash stands in until refreshHeader supplies a measured rate.
  frameRate = consoleLabel("\u2014 FPS", ConsoleFont::monospaced(10), Enamel::dim());
  frameRate->setMinimumWidth(48);
  frameRate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  frameRate->setToolTip("Measured viewport frame rate");
  row->addWidget(frameRate);
  row->addWidget(Hairline::vertical(20, 3), 0, Qt::AlignVCenter);

  auto* workspace =
      new StyledButton(ConsoleButtonStyle{Enamel::gold(), false}, "Material lab", "square.3.layers.3d");
  workspace->setToolTip("Open the material laboratory");
  connect(workspace, &QAbstractButton::clicked, this, [this] { instrument.switchWorkspace(); });
  row->addWidget(workspace);

  controlsButton = new StyledButton(ConsoleButtonStyle{Enamel::secondary(), false}, "Controls", "keyboard");
  connect(controlsButton, &QAbstractButton::clicked, this, [this] { setControlsOpen(!panelState.controls); });
  row->addWidget(controlsButton);
  controlsPopover = new ConsolePopover(new ControlReference, this, AnchoredPopover::Kind::card);
  // Dismissal from outside clears the flag, so the next click on Controls opens the popover again
  // rather than trying to close it.
  controlsPopover->onDismissed = [this] { panelState.controls = false; };
  return header;
}

void Console::setControlsOpen(bool open) {
  panelState.controls = open;
  if (open)
    controlsPopover->present(controlsButton, AnchoredPopover::Side::below);
  else
    controlsPopover->closeQuietly();
}

void Console::refreshHeader() {
  const bool running = instrument.running;
  // Green while running, gold while paused; the label word follows the same flag.
  runDot->setColour(running ? Enamel::green() : Enamel::gold());
  setLabelText(runWord, running ? "RUNNING" : "PAUSED");
  setLabelText(frameRate, frameRateText(instrument.stats.get().fps));
}

QWidget* Console::makeInspector() {
  auto* content = filled(new QWidget, Enamel::panel());
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 23, 20, 22);
  column->setSpacing(20);
  column->addWidget(makeCircuit());
  column->addWidget(Hairline::horizontal());
  column->addWidget(makeParameters());
  column->addWidget(Hairline::horizontal());
  column->addWidget(makeInspection());
  column->addWidget(Hairline::horizontal());
  column->addWidget(makeLedger());
  column->addStretch(1);

  inspector = new QScrollArea;
  inspector->setFrameShape(QFrame::NoFrame);
  inspector->setWidgetResizable(true);
  inspector->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  inspector->setFocusPolicy(Qt::NoFocus);
  // The viewport is filled too, so the panel colour shows below short content.
  filled(inspector->viewport(), Enamel::panel());
  inspector->setWidget(content);
  return inspector;
}

const std::array<QString, 4>& Console::modes() {
  // The order matches CircuitGlyph's figures 0 to 3 and the texts in circuitDescription.
  static const std::array<QString, 4> names{"Separator", "Resonator", "Bypass", "Patch"};
  return names;
}

const std::array<QString, 6>& Console::stations() {
  static const std::array<QString, 6> names{"Emitter",       "Central prism", "Amber receiver",
                                            "Cyan receiver", "Return relay",  "Return mirror"};
  return names;
}

QString Console::rateTitle(double speed) {
  // Exactly 0.5 is the only fraction shown; other speeds truncate toward zero, so 2.7 gives "2×"
  // and 0.25 gives "0×".
  if (speed == 0.5) return QString::fromUtf8("0.5\u00d7");
  const double whole = std::trunc(speed);
  // Whole parts beyond 64 bits (and not-a-number) have no integer to show.
  if (!(whole > -9223372036854775808.0 && whole < 9223372036854775808.0))
    return QString::fromUtf8("\u2014\u00d7");
  // The range check above keeps this cast defined.
  return QString::number(static_cast<int64_t>(whole)) + QString::fromUtf8("\u00d7");
}

QString Console::frameRateText(double fps) {
  return FrameRate::text(fps, QStringLiteral("FPS"));
}

int64_t Console::nominalSetpoint(double tuning) {
  // Tuning is multiplied in single precision, rounded half away from zero, then offset: tuning 0.5
  // gives 90 + 463 = 553.
  return static_cast<int64_t>(std::lround(static_cast<float>(tuning) * 180.0f)) + 463;
}

bool Console::servoActive(bool servoOn, int64_t topology) {
  // Only topologies below 2, with the servo on, count as active.
  return servoOn && topology < 2;
}

QString Console::feedbackText(double feedback) {
  // Rounds to a whole percent, half away from zero: 0.125 gives "13%".
  return QString::number(static_cast<long long>(std::llround(feedback * 100.0))) + "%";
}

QString Console::purityText(int64_t correct, int64_t captured) {
  // Zero captures show an em dash instead of dividing by zero; 45 correct of 60 gives "75.0%".
  if (captured < 1) return QString::fromUtf8("\u2014");
  return QString::asprintf("%.1f%%", static_cast<double>(correct) * 100.0 / static_cast<double>(captured));
}

QString Console::counterCaption(int64_t node) {
  // Captions are indexed by node, and both receivers share one; an out-of-range node gives an
  // empty string.
  static const std::array<QString, 6> captions{"Packets launched", "Prism readings", "Packets received",
                                               "Packets received", "Relay passes",   "Mirror reflections"};
  if (node < 0 || node >= 6) return QString();
  return captions[static_cast<std::size_t>(node)];
}

QString Console::circuitDescription(int64_t topology) {
  static const std::array<QString, 4> texts{
      "The prism separates incoming packets by wavelength.",
      "Light circulates through the relay and mirror before capture.",
      "The emitter feeds both receivers directly.",
      "Choose where each prism, relay and mirror output lands.",
  };
  // Clamping sends any topology below 0 to the first text and any above 3 to the last.
  return texts[static_cast<std::size_t>(std::clamp<int64_t>(topology, 0, 3))];
}

QString Console::count(int64_t value) {
  // Uses the default locale's digit grouping, such as "12,345" for 12345 in an English locale.
  return QLocale().toString(static_cast<qlonglong>(value));
}

} // namespace vantorel
