#pragma once

#include "platform/LinkedViewport.hpp"
#include "scene/SceneBatch.hpp"
#include "viewport/ViewGeometry.hpp"

#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

class QLabel;

namespace vantorel {

class Dialogs;
class Instrument;
class VantorelGPU;
struct FrameOutput;
class ViewOverlay;

// The drawing surface of the 3-D scene and the program's only clock: every 1/60 s it steps the
// Instrument by the elapsed time, flies the camera, builds the active workspace's scene and has the
// renderer draw it. Mouse, wheel, pinch and keys steer the camera and edit the laboratory's stations.
class InstrumentView final : public QOpenGLWidget, public LinkedViewport {
  Q_OBJECT
public:
  // A gesture under way between a press and its release.
  struct Relocate {
    int64_t station = 0;
    glm::vec3 start{0.0f}; // the station's position at the press
    glm::vec3 grab{0.0f};  // where the press met the plane through the station's height
  };
  struct Control {
    int64_t station = 0;
    int64_t which = 0; // 0 drive, 1 trim
    double start = 0;  // the value at the grab
  };
  struct Wire {
    int64_t source = 0;
    bool negative = false; // Shift was held at the press
  };
  using EditGesture = std::variant<Relocate, Control, Wire>;

  // The flight keys, as lower-case one-character strings.
  static const std::set<std::string>& keys();
  // The callout's names of the six optical nodes, in node order.
  static constexpr std::array<std::string_view, 6> names{"Emitter",       "Central prism", "Amber receiver",
                                                         "Cyan receiver", "Return relay",  "Return mirror"};

  // The OpenGL 3.3 core surface the view draws on, with no wait for vertical sync (the timer paces the
  // frames). The program sets it as the default before the first window, so the composition agrees.
  static QSurfaceFormat surfaceFormat();
  // Why this system cannot run the view, found once from a context of that format made away from any
  // window: none could be made, or it is older than 3.3. Nothing when the view can run.
  static std::optional<QString> openGLFailure();
  // The name assistive technology knows the scene by, in the laboratory or on the optical bench.
  static QString accessibleTitle(bool laboratory);

  explicit InstrumentView(Instrument& instrument, QWidget* parent = nullptr);
  ~InstrumentView() override;
  InstrumentView(const InstrumentView&) = delete;
  InstrumentView& operator=(const InstrumentView&) = delete;

  // What the Instrument reaches of the view.
  PresentationCounter* presentationCounter() override;
  void makeFirstResponder() override;
  // Asks for a file and saves the current view as a 2560-pixel-wide PNG; failures are shown in an alert.
  void exportImage() override;

  // This frame's scene, built afresh from the models.
  SceneBatch buildScene() const;
  // The same into `batch`, emptied first; its buckets keep their capacity, so a frame that reuses one
  // batch allocates nothing once the scene has reached its size.
  void buildScene(SceneBatch& batch) const;

  // The panels and alerts of the picture export (the Qt ones unless replaced, as tests do).
  void setDialogs(Dialogs& replacement) { dialogs = &replacement; }

  bool hasRenderer() const { return renderer != nullptr; }
  // The capped pixel size the scene is rendered at.
  glm::ivec2 drawable() const { return drawableSize; }
  const std::set<std::string>& heldKeys() const { return downKeys; }
  const std::optional<EditGesture>& gesture() const { return editing; }

  // In view coordinates (points, origin at the bottom left), with the given view-projection matrix.
  std::optional<glm::dvec2> project(glm::vec3 point, const glm::mat4& matrix) const;
  // The station (laboratory) or node (optical bench) under a location.
  std::optional<int64_t> pick(glm::dvec2 location) const;
  // Where the pointer's ray meets the plane y = height.
  std::optional<glm::vec3> planePoint(glm::dvec2 location, float height) const;

protected:
  void showEvent(QShowEvent* event) override;
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

private:
  ViewGeometry::Bounds bounds() const;
  // Qt's event position (top-left origin) in view coordinates.
  glm::dvec2 location(const QPointF& position) const;
  // The current camera's matrix for the view's aspect, as every handler computes it.
  glm::mat4 currentMatrix() const;

  void startClock();
  void scheduleTick();
  void tick();
  void drawFrame();
  // The widget's framebuffer at its device-pixel size, which every frame ends in.
  FrameOutput output();
  void adjustResolution();
  void showSetupFailure(const QString& description);
  void checkContext();
  void releaseRenderer();

  void mouseDown(QMouseEvent* event, int clicks);
  void mouseUp(QMouseEvent* event);
  bool grabKnob(glm::dvec2 at);
  void updateCallout(const glm::mat4& matrix);

  Instrument& instrument;
  std::unique_ptr<VantorelGPU> renderer; // none until set up, and when set-up failed
  bool contextReady = false;             // Qt has made the widget's context and set it up once
  QTimer frameTimer;
  double nextTick = 0;      // clock time the next tick is due
  double previousFrame = 0; // clock time of the last frame or pause
  glm::dvec2 dragOrigin{0.0};
  bool didDrag = false;
  std::optional<EditGesture> editing;
  glm::dvec2 wireEnd{0.0};
  glm::dvec2 lastPointer{0.0}; // Qt coordinates of the previous press or drag event, for drag deltas
  int pressClicks = 1;         // 2 when the press was the second of a double click
  std::set<std::string> downKeys;
  double lastScale = 0;
  glm::ivec2 drawableSize{1, 1};
  bool framebufferRenewed = false; // Qt made the widget's framebuffer anew since the last frame
  SceneBatch frameScene;           // reused by every frame
  QLabel* callout = nullptr;
  QLabel* failureLabel = nullptr;
  ViewOverlay* overlay = nullptr; // the callout's leader and the link wire
  Dialogs* dialogs = nullptr;
};

// Stands where the 3-D view would be when the system cannot run it, with the view's failure label.
// Qt composes a window that holds an OpenGL widget through OpenGL as a whole, which on such a system
// can leave the whole window black; this one needs no OpenGL.
class ViewSetupFailure final : public QWidget {
  Q_OBJECT
public:
  // Known to assistive technology by the view's name in that workspace, with the failure as its
  // description.
  ViewSetupFailure(bool laboratory, const QString& description, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QLabel* label;
};

// Places an InstrumentView in a console's layout, or, where the system cannot run one, the label that
// says why. Each console makes its own, so a workspace switch makes a new view and a new renderer.
class VantorelViewport : public QWidget {
  Q_OBJECT
public:
  explicit VantorelViewport(Instrument& instrument, QWidget* parent = nullptr);

  // None where the system cannot run the view.
  InstrumentView* view() { return instrumentView; }

private:
  InstrumentView* instrumentView = nullptr;
};

} // namespace vantorel
