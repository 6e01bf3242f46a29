/*
 * Turns mouse, wheel, key and focus events on the instrument view into camera moves, selections
 * and laboratory edits. A left press records its origin and, in laboratory mode, may start one
 * gesture held in editing: relocating a station, drawing a wire, or turning a knob. Later moves
 * drive that gesture, or the camera, once the pointer passes the drag threshold. The release
 * completes a wire or treats an undragged press as a click. Held flight keys stay in downKeys
 * until released or focus is lost.
 */
#include "instrument/Instrument.hpp"
#include "scene/LocalControls.hpp"
#include "scene/OpticalAnnex.hpp"
#include "simulation/VantorelLayout.hpp"
#include "viewport/ViewOverlay.hpp"
#include "viewport/Viewport.hpp"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

namespace vantorel {

namespace {

// The key as the event's characters ignoring modifiers, lower-cased: letters from the key code, so Shift
// and Ctrl do not change them; anything else from its text.
std::string keyName(const QKeyEvent& event) {
  // For example, Ctrl+C yields "c" through the key code, while a digit or punctuation key comes
  // from the event's text.
  const int key = event.key();
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
  return event.text().toLower().toStdString();
}

constexpr double dragThreshold = 2.0; // points; a press that moves no further is a click

} // namespace

// Gathers parallel lists of centres and pick radii, so entry i's radius belongs to centre i. These
// are stations in laboratory mode and layout nodes otherwise, and callers use the result as an
// index into that same table.
std::optional<int64_t> InstrumentView::pick(glm::dvec2 at) const {
  std::vector<glm::vec3> centres;
  std::vector<float> radii;
  if (instrument.labMode) {
    const auto& positions = instrument.lab().positions;
    centres.assign(positions.begin(), positions.end());
    for (std::size_t i = 0; i < centres.size(); ++i)
      radii.push_back(ViewGeometry::stationPickRadius(static_cast<int64_t>(i)));
  } else {
    const auto& nodes = VantorelLayout::nodePositions();
    centres.assign(nodes.begin(), nodes.end());
    for (std::size_t i = 0; i < centres.size(); ++i)
      radii.push_back(ViewGeometry::nodePickRadius(static_cast<int64_t>(i)));
  }
  return ViewGeometry::pick(at, centres, radii, instrument.camera().yaw, currentMatrix(), bounds());
}

void InstrumentView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    mouseDown(event, 1);
  } else {
    // Other buttons only reset lastPointer, so the first right-drag move measures its delta from
    // the press rather than from an older position.
    lastPointer = {event->position().x(), event->position().y()};
  }
  event->accept();
}

void InstrumentView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt reports the second press of a double click here; it starts a press like any other.
  if (event->button() == Qt::LeftButton) mouseDown(event, 2);
  event->accept();
}

void InstrumentView::mouseDown(QMouseEvent* event, int clicks) {
  // Every left press clears the previous gesture and drag flag first. Outside laboratory mode
  // editing therefore stays empty.
  setFocus(Qt::MouseFocusReason);
  pressClicks = clicks;
  dragOrigin = location(event->position());
  lastPointer = {event->position().x(), event->position().y()};
  didDrag = false;
  editing.reset();
  if (!instrument.labMode) return;

  // Alt is tested before Ctrl, so Alt+Ctrl on a station relocates it. An Alt press that misses
  // every station falls through to the wire and knob checks. An Alt press that hits a station, but
  // whose point cannot be found on that station's height plane, returns with no gesture.
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (modifiers.testFlag(Qt::AltModifier)) {
    if (const std::optional<int64_t> k = pick(dragOrigin)) {
      const glm::vec3 start = instrument.lab().positions[static_cast<std::size_t>(*k)];
      // The grab point lies on the horizontal plane at the station's own height, so later moves
      // keep the offset between the pointer and the station's centre.
      const std::optional<glm::vec3> grab = planePoint(dragOrigin, start.y);
      if (!grab) return;
      instrument.stopMaterialTrace();
      instrument.labSelected = *k;
      editing = Relocate{*k, start, *grab};
      return;
    }
  }
  if (modifiers.testFlag(Qt::ControlModifier)) {
    if (const std::optional<int64_t> k = pick(dragOrigin)) {
      // Shift makes the wire negative. wireEnd holds the press point until the first drag move
      // updates it.
      editing = Wire{*k, modifiers.testFlag(Qt::ShiftModifier)};
      wireEnd = dragOrigin;
      return;
    }
  }
  grabKnob(dragOrigin);
}

// Returns true after storing a Control for the selected station's drive (which 0) or trim (which
// 1) knob that projects within 12 points of the pointer. Nothing is grabbed with the camera 15 or
// more away, or with a NaN distance, which the negated comparison rejects.
bool InstrumentView::grabKnob(glm::dvec2 at) {
  const VantorelCamera& camera = instrument.camera();
  if (!(camera.distance < 15.0f)) return false;
  const MaterialLab& lab = instrument.lab();
  const int64_t s = instrument.labSelected;
  // The selection indexes the laboratory's tables here, so a value outside them grabs nothing.
  if (s < 0 || s >= MaterialLab::stationCount) return false;
  const glm::mat4 matrix = currentMatrix();
  const glm::vec3 base = LocalControls::base(s, lab);
  std::optional<int64_t> nearest;
  double nearestDistance = 0;
  double nearestValue = 0;
  // For example, with the drive 14 points away and the trim 9, the trim is grabbed; with both at 9
  // the drive is kept.
  for (int64_t which = 0; which < 2; ++which) {
    const float value =
        which == 0 ? lab.drive[static_cast<std::size_t>(s)] : lab.trim[static_cast<std::size_t>(s)];
    const glm::vec3 grip = LocalControls::knobCenter(base, which, value);
    const std::optional<glm::dvec2> p = project(grip, matrix);
    if (!p) continue;
    const double distance = glm::distance(*p, at);
    // The drive wins a tie: only a strictly nearer trim replaces it.
    if (distance < 12.0 && (!nearest || distance < nearestDistance)) {
      nearest = which;
      nearestDistance = distance;
      nearestValue = value;
    }
  }
  if (!nearest) return false;
  editing = Control{s, *nearest, nearestValue};
  return true;
}

void InstrumentView::mouseMoveEvent(QMouseEvent* event) {
  const glm::dvec2 pointer{event->position().x(), event->position().y()};
  // Qt's deltas run right and down, as the camera's rotate and pan take them.
  const glm::dvec2 delta = pointer - lastPointer;
  lastPointer = pointer;
  event->accept();

  // A right drag pans at once with no threshold. With the left button also down, the event falls
  // through to the left-button handling.
  if (event->buttons().testFlag(Qt::RightButton) && !event->buttons().testFlag(Qt::LeftButton)) {
    instrument.panCamera(delta.x, delta.y, static_cast<double>(height()));
    return;
  }
  if (!event->buttons().testFlag(Qt::LeftButton)) return;

  const glm::dvec2 at = location(event->position());
  // didDrag latches: once the pointer has been more than 2 points from the press, coming back
  // closer never makes the press a click again.
  if (glm::distance(at, dragOrigin) > dragThreshold) didDrag = true;
  if (!didDrag) return;

  // With no gesture, Shift-dragging pans and a plain drag rotates, both by this event's delta.
  if (!editing) {
    if (event->modifiers().testFlag(Qt::ShiftModifier))
      instrument.panCamera(delta.x, delta.y, static_cast<double>(height()));
    else
      instrument.rotateCamera(delta.x, delta.y);
    return;
  }
  if (const auto* relocate = std::get_if<Relocate>(&*editing)) {
    // start + q - grab moves the station by the pointer's travel on its height plane; if grabbed
    // 0.2 right of centre, the centre stays 0.2 left of the pointer. A move whose point is not
    // found leaves the station in place.
    if (const std::optional<glm::vec3> q = planePoint(at, relocate->start.y))
      instrument.moveLab(relocate->station, relocate->start + *q - relocate->grab);
  } else if (const auto* control = std::get_if<Control>(&*editing)) {
    // Each 100 points along view y changes the value by 1 from its value at the press. For
    // example, start 0.5 with 50 points of positive y gives 1.0.
    const double value = control->start + (at.y - dragOrigin.y) / 100.0;
    if (control->which == 1)
      instrument.setTrim(control->station, value);
    else
      instrument.setDrive(control->station, value);
  } else if (std::holds_alternative<Wire>(*editing)) {
    // A wire only follows the pointer here; the link is made on release.
    wireEnd = at;
  }
}

void InstrumentView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Every button's release is accepted, but only a left release finishes a gesture or click.
  if (event->button() == Qt::LeftButton) mouseUp(event);
}

void InstrumentView::mouseUp(QMouseEvent* event) {
  const glm::dvec2 at = location(event->position());
  // Read before the reset below, so a press that started a gesture but never dragged is not also
  // taken as a click.
  const bool hadGesture = editing.has_value();
  if (editing && didDrag) {
    if (const auto* wire = std::get_if<Wire>(&*editing)) {
      // The table is read as links[target][source]. Dropping on no station, or a wire that never
      // passed the threshold, makes no link.
      if (const std::optional<int64_t> t = pick(at)) {
        const MaterialLab& lab = instrument.lab();
        const float current = lab.links[static_cast<std::size_t>(*t)][static_cast<std::size_t>(wire->source)];
        // A second identical wire removes the link; the stored gain is single precision.
        const float strength = wire->negative ? -0.7f : 0.7f;
        // For example, a negative wire onto a link stored as -0.7f writes 0.0, while any other
        // stored value, including 0.7f, writes -0.7.
        const double gain = current == strength ? 0.0 : static_cast<double>(wire->negative ? -0.7 : 0.7);
        instrument.setLink(wire->source, *t, gain);
        instrument.stopMaterialTrace();
        instrument.labSelected = *t;
      }
    }
  }
  editing.reset();
  // The wire preview is hidden after every left release, whatever gesture ended.
  overlay->hideWire();
  if (didDrag || hadGesture) return;

  // pressClicks is 2 only when the press came through mouseDoubleClickEvent.
  const bool doubleClick = pressClicks == 2;
  if (instrument.labMode && doubleClick) {
    const std::optional<glm::dvec2> annex = project(OpticalAnnex::origin, currentMatrix());
    // A laboratory double click within 28 points of the optical annex's projected origin switches
    // workspace instead of selecting.
    if (annex && glm::distance(*annex, at) < 28.0) {
      instrument.switchWorkspace();
      return;
    }
  }
  // A click on nothing keeps the current selection.
  const std::optional<int64_t> picked = pick(at);
  if (!picked) return;
  if (instrument.labMode) {
    instrument.stopMaterialTrace();
    instrument.labSelected = *picked;
  } else {
    instrument.selected = *picked;
  }
  if (doubleClick) instrument.focus();
}

// A mouse notch of 120 dollies by 4.0, and a touchpad reporting 10 pixels dollies by 6.5; the sign
// follows the event's y.
void InstrumentView::wheelEvent(QWheelEvent* event) {
  event->accept();
  // A wheel that reports pixels scrolls precisely (a touchpad); one that reports only angles counts
  // notches of 120 eighths of a degree, one line each.
  if (!event->pixelDelta().isNull())
    instrument.dollyCamera(static_cast<float>(event->pixelDelta().y() * 0.65));
  else
    instrument.dollyCamera(static_cast<float>(event->angleDelta().y() / 120.0 * 4.0));
}

void InstrumentView::keyPressEvent(QKeyEvent* event) {
  const std::string key = keyName(*event);
  if (instrument.camera().flying && keys().count(key) != 0 &&
      !event->modifiers().testFlag(Qt::ControlModifier)) {
    // A key is held only while flying, if keys() lists it and Ctrl is up, so Ctrl shortcuts still
    // reach the base class.
    downKeys.insert(key);
    event->accept();
    return;
  }
  QOpenGLWidget::keyPressEvent(event);
}

void InstrumentView::keyReleaseEvent(QKeyEvent* event) {
  const std::string key = keyName(*event);
  // Release does not check flying, so a key still held when flight ends is let go.
  if (keys().count(key) != 0) {
    // X11 repeats a held key as release and press pairs; only the real release lets go.
    if (!event->isAutoRepeat()) downKeys.erase(key);
    event->accept();
    return;
  }
  QOpenGLWidget::keyReleaseEvent(event);
}

void InstrumentView::focusOutEvent(QFocusEvent* event) {
  // Held keys get no release once focus leaves, so all of them are dropped here.
  downKeys.clear();
  QOpenGLWidget::focusOutEvent(event);
}

void InstrumentView::updateCallout(const glm::mat4& matrix) {
  const bool laboratory = instrument.labMode;
  const int64_t index = laboratory ? instrument.labSelected.get() : instrument.selected.get();
  const VantorelCamera& camera = instrument.camera();
  const double viewWidth = width();
  const double viewHeight = height();

  // The selection indexes the tables of positions and names, so a value outside them shows nothing.
  std::optional<glm::vec3> position;
  std::string_view name;
  if (laboratory) {
    const MaterialLab& lab = instrument.lab();
    if (index >= 0 && static_cast<std::size_t>(index) < lab.positions.size() &&
        static_cast<std::size_t>(index) < MaterialLab::names.size()) {
      position = lab.positions[static_cast<std::size_t>(index)];
      name = MaterialLab::names[static_cast<std::size_t>(index)];
    }
  } else if (index >= 0 && static_cast<std::size_t>(index) < names.size()) {
    position = VantorelLayout::nodePositions()[static_cast<std::size_t>(index)];
    name = names[static_cast<std::size_t>(index)];
  }
  const std::optional<glm::dvec2> p = position ? project(*position, matrix) : std::nullopt;

  // The label shows only for a selection that projects, outside flight, tracing and material
  // tracking, and beyond a per-mode camera distance. It must also be at least 60 points in from
  // the left and right edges and 55 from the top and bottom.
  const bool shown = p && !camera.flying && !instrument.tracing && !instrument.trackedMaterialID.get() &&
                     camera.distance >= (laboratory ? 5.5f : 3.8f) && p->x >= 60.0 &&
                     p->x <= viewWidth - 60.0 && p->y >= 55.0 && p->y <= viewHeight - 55.0;
  if (!shown) {
    callout->hide();
    overlay->setLeader(ViewOverlay::Leader{});
  } else {
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // The label is re-measured only when its text changes, so a steady selection is not resized on
    // every call.
    if (callout->text() != text) {
      callout->setText(text);
      // The style sheet decides the font, so it is measured once the label is polished.
      callout->ensurePolished();
      const int fitted = callout->fontMetrics().horizontalAdvance(text);
      callout->resize(fitted + 12, 17);
    }
    // The label sits right of the point unless the point is in the rightmost 32 percent of the
    // view. For example, at width 1000 and p.x 500, side is 1, the elbow is at x 548 and the
    // leader ends at x 564.
    const double side = p->x < 0.68 * viewWidth ? 1.0 : -1.0;
    const glm::dvec2 e{p->x + 64.0 * side, p->y + 51.0};
    // View coordinates run up from the bottom; Qt's widgets down from the top.
    const auto widgetPoint = [&](double x, double y) { return QPointF(x, viewHeight - y); };
    overlay->setLeader(
        ViewOverlay::Leader{true,
                            {widgetPoint(p->x + 8.0 * side, p->y + 7.0),
                             widgetPoint(p->x + 48.0 * side, p->y + 51.0), widgetPoint(e.x, e.y)}});
    const double labelWidth = callout->width();
    const double labelHeight = callout->height();
    // On the left side, the label's right edge meets the leader's end. For example, with view
    // height 600, e.y 300 and a label 17 high, originY rounds 291.5 to 292 and the widget top is
    // 600 - 292 - 17 = 291.
    const double originX = side > 0 ? std::round(e.x) : std::round(e.x - labelWidth);
    const double originY = std::round(e.y - 0.5 * labelHeight);
    callout->move(static_cast<int>(originX), static_cast<int>(viewHeight - originY - labelHeight));
    callout->show();
  }

  // A wire preview runs from the source station's projection to wireEnd, orange when negative and
  // blue when positive. If the source does not project, the previous preview is left unchanged.
  if (editing) {
    if (const auto* wire = std::get_if<Wire>(&*editing)) {
      const MaterialLab& lab = instrument.lab();
      if (wire->source >= 0 && static_cast<std::size_t>(wire->source) < lab.positions.size()) {
        if (const std::optional<glm::dvec2> s =
                project(lab.positions[static_cast<std::size_t>(wire->source)], matrix))
          overlay->setWire(ViewOverlay::Wire{true, QPointF(s->x, viewHeight - s->y),
                                             QPointF(wireEnd.x, viewHeight - wireEnd.y),
                                             wire->negative ? QColor(255, 149, 0) : QColor(0, 122, 255)});
      }
    }
  }
}

} // namespace vantorel
