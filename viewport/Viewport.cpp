#include "viewport/Viewport.hpp"

#include "instrument/Instrument.hpp"
#include "platform/Uptime.hpp"
#include "render/VantorelGPU.hpp"
#include "viewport/ViewOverlay.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QOpenGLContext>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

namespace vantorel {

namespace {

constexpr double frameInterval = 1.0 / 60.0;
constexpr QSize smallestView(200, 150);
// What stands behind a set-up failure's label.
constexpr float backdrop[3] = {0.05f, 0.07f, 0.08f};

QString tooOld(const QSurfaceFormat& offered) {
  return QStringLiteral("OpenGL 3.3 is required to run the vantorel; this system offers OpenGL %1.%2.")
      .arg(offered.majorVersion())
      .arg(offered.minorVersion());
}

// The version of the context the driver makes when asked for nothing in particular. Where a 3.3 core
// context cannot be made at all (EGL does not fall back to an older one, as GLX does), this tells a
// driver that is too old from no driver.
std::optional<QSurfaceFormat> plainContextFormat() {
  QOpenGLContext context;
  context.setFormat(QSurfaceFormat()); // not the program's default, which asks for 3.3 core again
  if (!context.create() || !context.isValid()) return std::nullopt;
  return context.format();
}

// Why a context cannot run the renderer (none, or older than 3.3), or nothing when it can.
std::optional<QString> contextFailure(const QOpenGLContext* context) {
  if (context == nullptr || !context->isValid()) {
    // Once: the driver stays the same while the program runs.
    static const std::optional<QSurfaceFormat> plain = plainContextFormat();
    if (plain && plain->version() < qMakePair(3, 3)) return tooOld(*plain);
    return QString::fromUtf8(VantorelGPU::missingDevice().what());
  }
  // A driver that offers less than 3.3 core cannot run the shaders.
  const QSurfaceFormat made = context->format();
  if (made.version() < qMakePair(3, 3)) return tooOld(made);
  return std::nullopt;
}

// The wrapping label a set-up failure is shown in: white, 16 pixels of medium weight, centred.
QLabel* makeFailureLabel(const QString& description, QWidget* parent) {
  auto* label = new QLabel(description, parent);
  label->setObjectName(QStringLiteral("setupFailure"));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  QFont font = label->font();
  font.setPixelSize(16);
  font.setWeight(QFont::Medium);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
  return label;
}

// At most 0.8 of the area's width wide, centred in it both ways.
void placeFailureLabel(QLabel& label, const QWidget& area) {
  label.setFixedWidth(std::max(1, static_cast<int>(std::floor(area.width() * 0.8))));
  label.adjustSize();
  label.move((area.width() - label.width()) / 2, (area.height() - label.height()) / 2);
}

// The view and its stand-in are one element to assistive technology, the group the scene forms.
QAccessibleInterface* sceneGroup(const QString&, QObject* object) {
  if (qobject_cast<InstrumentView*>(object) == nullptr && qobject_cast<ViewSetupFailure*>(object) == nullptr)
    return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
}

void presentAsSceneGroup(QWidget& widget, bool laboratory) {
  static const bool installed = (QAccessible::installFactory(sceneGroup), true);
  (void)installed;
  widget.setAccessibleName(InstrumentView::accessibleTitle(laboratory));
}

} // namespace

QString InstrumentView::accessibleTitle(bool laboratory) {
  return laboratory ? QStringLiteral("Three-dimensional material laboratory")
                    : QStringLiteral("Three-dimensional optical workbench");
}

const std::set<std::string>& InstrumentView::keys() {
  static const std::set<std::string> flightKeys{"w", "a", "s", "d", "q", "e"};
  return flightKeys;
}

QSurfaceFormat InstrumentView::surfaceFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setSwapInterval(0);
  // The renderer draws into targets of its own; the widget's framebuffer only receives the picture.
  format.setDepthBufferSize(0);
  format.setStencilBufferSize(0);
  format.setSamples(0);
  return format;
}

std::optional<QString> InstrumentView::openGLFailure() {
  // Once: the driver stays the same while the program runs.
  static const std::optional<QString> failure = [] {
    QOpenGLContext context;
    context.setFormat(surfaceFormat());
    return contextFailure(context.create() ? &context : nullptr);
  }();
  return failure;
}

InstrumentView::InstrumentView(Instrument& instrument, QWidget* parent)
    : QOpenGLWidget(parent), instrument(instrument), previousFrame(uptime()) {
  setFormat(surfaceFormat());
  // The frame is drawn from the timer, outside paintGL; a paint that Qt asks for itself re-shows it.
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  setMinimumSize(smallestView);

  instrument.viewport.attach(*this);

  presentAsSceneGroup(*this, instrument.labMode);

  overlay = new ViewOverlay(this);
  callout = new QLabel(this);
  callout->setObjectName(QStringLiteral("callout"));
  callout->setAlignment(Qt::AlignCenter);
  callout->setTextInteractionFlags(Qt::NoTextInteraction);
  callout->setAttribute(Qt::WA_TransparentForMouseEvents);
  callout->setStyleSheet(QStringLiteral("QLabel { font-family: 'JetBrains Mono', monospace; font-size: 10px; "
                                        "font-weight: 500; color: rgba(214, 222, 209, 255); "
                                        "background: rgba(9, 17, 17, 209); border-radius: 3px; "
                                        "border: 0.6px solid rgba(255, 255, 255, 43); padding: 0px; }"));
  callout->hide();

  frameTimer.setSingleShot(true);
  frameTimer.setTimerType(Qt::PreciseTimer);
  connect(&frameTimer, &QTimer::timeout, this, &InstrumentView::tick);

  dialogs = &instrument.dialogService();
}

InstrumentView::~InstrumentView() {
  frameTimer.stop();
  instrument.viewport.detach(*this);
  releaseRenderer();
}

PresentationCounter* InstrumentView::presentationCounter() {
  // The Instrument only reads the counter (under its lock); the renderer owns and writes it.
  return renderer ? const_cast<PresentationCounter*>(&renderer->presentationCounter()) : nullptr;
}

void InstrumentView::makeFirstResponder() {
  if (window() != nullptr) setFocus(Qt::OtherFocusReason);
}

void InstrumentView::initializeGL() {
  // A context made again (the view moved to another window) gets a new renderer; the old one went with
  // the old context.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &InstrumentView::releaseRenderer,
          Qt::UniqueConnection);
  contextReady = true;
  if (failureLabel != nullptr) return;
  // The widget's context can differ from the one the viewport tried before making the view.
  if (const std::optional<QString> failure = contextFailure(context())) {
    showSetupFailure(*failure);
    return;
  }
  try {
    renderer = std::make_unique<VantorelGPU>();
  } catch (const std::exception& failure) {
    showSetupFailure(QString::fromUtf8(failure.what()));
    return;
  }
  adjustResolution();
  startClock();
}

void InstrumentView::showEvent(QShowEvent* event) {
  QOpenGLWidget::showEvent(event);
  checkContext();
}

// Qt makes the widget's context when the view is first shown at a real size, and calls initializeGL
// only when that worked. Where it cannot (EGL without a 3.3 core context has no fallback) the view
// says so instead of staying blank.
void InstrumentView::checkContext() {
  if (contextReady || failureLabel != nullptr || width() <= 0 || height() <= 0) return;
  if (const std::optional<QString> failure = contextFailure(context())) showSetupFailure(*failure);
}

void InstrumentView::releaseRenderer() {
  if (!renderer) return;
  frameTimer.stop();
  makeCurrent();
  renderer.reset();
  doneCurrent();
}

void InstrumentView::showSetupFailure(const QString& description) {
  callout->hide();
  overlay->hide();
  failureLabel = makeFailureLabel(description, this);
  failureLabel->show();
  QResizeEvent event(size(), size());
  resizeEvent(&event);
}

void InstrumentView::resizeGL(int, int) {
  framebufferRenewed = true;
}

void InstrumentView::paintGL() {
  // The widget's framebuffer keeps the last frame the timer drew (partial updates). One that Qt made
  // anew (a resize) shows that frame again, scaled; a paint never steps the simulation. A failed
  // set-up leaves the clear colour behind the label.
  if (!renderer) {
    glClearColor(backdrop[0], backdrop[1], backdrop[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  if (framebufferRenewed && renderer->present(output())) {
    framebufferRenewed = false;
    // Qt composes the window from this framebuffer in a context of its own, and on the drivers it trusts
    // to order shared contexts it only flushes first: a frame still being drawn there would leave the
    // new framebuffer's black on the screen until the next frame. Finished here on every driver.
    glFinish();
  }
}

FrameOutput InstrumentView::output() {
  const qreal ratio = devicePixelRatioF();
  return {defaultFramebufferObject(), std::max<int64_t>(1, std::lround(width() * ratio)),
          std::max<int64_t>(1, std::lround(height() * ratio))};
}

void InstrumentView::resizeEvent(QResizeEvent* event) {
  QOpenGLWidget::resizeEvent(event);
  overlay->setGeometry(rect());
  if (failureLabel != nullptr) placeFailureLabel(*failureLabel, *this);
  adjustResolution();
  // A view first shown at no size gets its context with its first real one.
  if (isVisible()) checkContext();
}

bool InstrumentView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      instrument.dollyCamera(static_cast<float>(gesture->value() * 85.0));
      return true;
    }
  }
  return QOpenGLWidget::event(event);
}

void InstrumentView::startClock() {
  previousFrame = uptime();
  nextTick = previousFrame;
  scheduleTick();
}

void InstrumentView::scheduleTick() {
  // Due times advance by exactly 1/60 s, so the rate holds at 60 although QTimer counts whole
  // milliseconds; a view that fell far behind (a slow frame) starts counting again from now.
  const double now = uptime();
  nextTick += frameInterval;
  if (nextTick < now - frameInterval) nextTick = now;
  const double wait = std::max(0.0, nextTick - now);
  frameTimer.start(static_cast<int>(std::lround(wait * 1000.0)));
}

void InstrumentView::tick() {
  if (!renderer) return;
  // Frames the GPU has finished since the last tick count now, whether or not this tick draws, and
  // before the step below reads the frame rate.
  makeCurrent();
  renderer->collectFinishedFrames();
  doneCurrent();
  QWidget* top = window();
  const bool shown =
      isVisible() && top != nullptr && !top->isMinimized() && !(top->windowState() & Qt::WindowMinimized);
  if (shown) {
    // The window loses key-up events while it is not active, so held keys would fly on forever.
    if (!top->isActiveWindow()) downKeys.clear();
    drawFrame();
  } else {
    // A short step after the pause, not the whole pause.
    previousFrame = uptime();
    downKeys.clear();
  }
  scheduleTick();
}

void InstrumentView::drawFrame() {
  if (!renderer || width() <= 0 || height() <= 0) return;
  if (devicePixelRatioF() != lastScale) adjustResolution();

  const double now = uptime();
  const double dt = now - previousFrame;
  previousFrame = now;
  instrument.frame(dt);

  const glm::vec3 movement{static_cast<float>(downKeys.count("d")) - static_cast<float>(downKeys.count("a")),
                           static_cast<float>(downKeys.count("e")) - static_cast<float>(downKeys.count("q")),
                           static_cast<float>(downKeys.count("w")) - static_cast<float>(downKeys.count("s"))};
  const bool fast = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
  instrument.advanceCamera(static_cast<float>(std::clamp(dt, 0.0, 0.08)), movement, fast);

  const VantorelCamera& camera = instrument.camera();
  const glm::mat4 matrix = camera.matrix(static_cast<float>(width()) / static_cast<float>(height()));
  buildScene(frameScene);
  const glm::vec3 eye = camera.eye();
  const float time = ViewGeometry::screenTime(instrument.model().tick);

  makeCurrent();
  renderer->draw(frameScene, matrix, eye, time, drawableSize.x, drawableSize.y, output());
  doneCurrent();
  update();

  updateCallout(matrix);
}

void InstrumentView::adjustResolution() {
  if (width() <= 0 || height() <= 0) return;
  const double scale = window() != nullptr ? devicePixelRatioF() : 1.0;
  const glm::ivec2 target = ViewGeometry::drawableSize(bounds(), scale, instrument.labMode);
  if (target != drawableSize || lastScale != scale) {
    lastScale = scale;
    drawableSize = target;
  }
}

ViewGeometry::Bounds InstrumentView::bounds() const {
  return ViewGeometry::Bounds{static_cast<double>(width()), static_cast<double>(height())};
}

glm::dvec2 InstrumentView::location(const QPointF& position) const {
  return {position.x(), static_cast<double>(height()) - position.y()};
}

glm::mat4 InstrumentView::currentMatrix() const {
  return instrument.camera().matrix(static_cast<float>(width()) / static_cast<float>(std::max(height(), 1)));
}

std::optional<glm::dvec2> InstrumentView::project(glm::vec3 point, const glm::mat4& matrix) const {
  return ViewGeometry::project(point, matrix, bounds());
}

std::optional<glm::vec3> InstrumentView::planePoint(glm::dvec2 at, float height) const {
  return ViewGeometry::planePoint(at, height, currentMatrix(), bounds());
}

ViewSetupFailure::ViewSetupFailure(bool laboratory, const QString& description, QWidget* parent)
    : QWidget(parent), label(makeFailureLabel(description, this)) {
  setMinimumSize(smallestView);
  presentAsSceneGroup(*this, laboratory);
  setAccessibleDescription(description);
}

void ViewSetupFailure::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), QColor::fromRgbF(backdrop[0], backdrop[1], backdrop[2]));
}

void ViewSetupFailure::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFailureLabel(*label, *this);
}

VantorelViewport::VantorelViewport(Instrument& instrument, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Without a view the window holds no OpenGL widget and Qt composes it without OpenGL, so the
  // consoles and the label show even where OpenGL is too old for the view. The view checks its own
  // context again for what this cannot tell.
  if (const std::optional<QString> failure = InstrumentView::openGLFailure()) {
    layout->addWidget(new ViewSetupFailure(instrument.labMode, *failure, this));
    return;
  }
  instrumentView = new InstrumentView(instrument, this);
  layout->addWidget(instrumentView);
  setFocusProxy(instrumentView);
}

} // namespace vantorel
