#pragma once

#include "platform/Dialogs.hpp"
#include "platform/MainQueue.hpp"
#include "platform/ObservableObject.hpp"
#include "platform/Published.hpp"
#include "platform/Uptime.hpp"
#include "platform/ViewportLink.hpp"
#include "simulation/MaterialLab.hpp"
#include "simulation/VantorelCamera.hpp"
#include "simulation/VantorelLayout.hpp"
#include "simulation/VantorelSimulation.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace vantorel {

struct VantorelCheckpoint;
namespace Characterization {
struct SweepResult;
}

// What the Instrument reaches of the platform. The application passes the real ones; tests pass fakes.
struct InstrumentServices {
  Dialogs& dialogs;
  MainQueue& mainQueue;
  ViewportLink& viewport;                            // the newest 3-D view registers itself here
  std::function<double()> uptime = vantorel::uptime; // seconds on a monotonic clock
};

// The one controller: owns both models, the camera and the measurement tables, runs the clock and
// applies every command. Main thread only.
class Instrument : public ObservableObject {
public:
  // A published property whose every write is then applied to the optical model. The published value is
  // stored as given; the model gets the clamped form.
  template <typename T> class ModelSetting {
  public:
    ModelSetting(Instrument& owner, T initial, void (Instrument::*apply)())
        : value(owner, std::move(initial)), owner(&owner), apply(apply) {}
    ModelSetting(const ModelSetting&) = delete;
    ModelSetting& operator=(const ModelSetting&) = delete;

    const T& get() const { return value.get(); }
    operator const T&() const { return value.get(); }

    void set(T newValue) {
      value.set(std::move(newValue));
      (owner->*apply)();
    }
    ModelSetting& operator=(T newValue) {
      set(std::move(newValue));
      return *this;
    }

  private:
    Published<T> value;
    Instrument* owner;
    void (Instrument::*apply)();
  };

  // The whole state, published and not, for comparing it before and after an operation.
  struct Snapshot;

  static constexpr int64_t sampleInterval = 120;   // ticks between measurement rows
  static constexpr std::size_t sampleLimit = 3600; // rows kept per table
  static constexpr std::string_view opticalColumns =
      "tick,sim_seconds,topology,nominal_cutoff_nm,effective_cutoff_nm,feedback,servo,trim_nm,"
      "prism_amber_to,prism_cyan_to,relay_to,mirror_to,emitted_q,in_flight_q,amber_q,cyan_q,"
      "dissipated_q,correct_q,loop_passes";

  // Sets the defaults (the laboratory workspace with its home camera) and runs the warm-up.
  explicit Instrument(InstrumentServices services);
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  // Published properties, in declaration order. Six are applied to the optical model when written.
  ModelSetting<bool> servoOn{*this, false, &Instrument::applyServoOn};
  Published<bool> running{*this, true};
  ModelSetting<double> tuning{*this, 0.5, &Instrument::applyTuning};
  ModelSetting<double> feedback{*this, 0.62, &Instrument::applyFeedback};
  ModelSetting<int64_t> topology{*this, 0, &Instrument::applyTopology};
  ModelSetting<VantorelPatch> patch{*this, VantorelPatch{}, &Instrument::applyPatch};
  ModelSetting<bool> powerOn{*this, true, &Instrument::applyPowerOn};
  Published<double> speed{*this, 1.0};                       // 0.5, 1 or 2 from the user interface
  Published<int64_t> selected{*this, VantorelLayout::prism}; // optical node 0…5
  Published<bool> trails{*this, true};
  Published<Readings> stats{*this, Readings(VantorelSimulation{}, 0.0)};
  Published<int64_t> cameraMode{*this, 0};                          // 0 orbit, 1 interior flight
  Published<bool> labMode{*this, true};                             // false: the optical bench is shown
  Published<bool> returnFeed{*this, true};                          // automatic rework of stored products
  Published<int64_t> labSelected{*this, MaterialLab::formingPress}; // laboratory station 0…7
  Published<int64_t> labRevision{*this, 0}; // incremented after every change the views must show
  Published<std::optional<int64_t>> specimenIndex{*this, std::nullopt}; // into lab.products
  Published<std::optional<int64_t>> trackedMaterialID{*this, std::nullopt};
  Published<std::string> materialTraceLabel{*this, std::string()};

  Published<bool> tracing{*this, false};
  Published<std::string> traceLabel{*this, std::string()}; // caption, or the end-of-trace notice

  ViewportLink& viewport;
  // The panels and alerts the Instrument shows; the 3-D view shows its picture export's through them too.
  Dialogs& dialogService() const { return dialogs; }

  // The models, the camera, the tables and the clock's bookkeeping: read here, written only by the
  // Instrument's own commands, so no change can bypass the notification.
  const MaterialLab& lab() const { return state.lab; }
  const VantorelSimulation& model() const { return state.model; }
  const VantorelCamera& camera() const { return state.camera; }
  const std::optional<VantorelPacket>& tracedPacket() const { return state.tracedPacket; }
  const std::vector<std::string>& samples() const { return state.samples; }
  const std::vector<std::string>& labSamples() const { return state.labSamples; }
  int64_t trackedMaterialStage() const { return state.trackedMaterialStage; }
  const std::optional<VantorelCamera>& lastLabCamera() const { return state.lastLabCamera; }
  const std::optional<VantorelCamera>& lastOpticalCamera() const { return state.lastOpticalCamera; }
  double traceNoticeUntil() const { return state.traceNoticeUntil; }
  double remainder() const { return state.remainder; }
  double telemetryClock() const { return state.telemetryClock; }
  double frameEstimate() const { return state.frameEstimate; }
  uint64_t gpuCount() const { return state.gpuCount; }
  double gpuClock() const { return state.gpuClock; }
  bool calibrating() const { return state.calibrating; }

  // Clock.
  void frame(double seconds);
  void stopTrace();
  void stopMaterialTrace();
  void updateTraceLabel(const VantorelPacket& packet);
  void alert(const std::string& title, const std::string& text);

  // Commands; input they cannot apply is ignored.
  void stepOnce();
  void pulse();
  void feedSet();
  void toggleFeeder();
  void reset();
  void toggleRunning(); // running = !running; the carried fraction of a tick is dropped
  void focus();
  void home();
  void switchCamera();
  // The camera's own operations, for the view's keys and gestures; the camera is not published.
  void advanceCamera(float step, glm::vec3 movement, bool fast);
  void rotateCamera(double dx, double dy);
  void panCamera(double dx, double dy, double height);
  void dollyCamera(float amount);
  void switchWorkspace();
  void followMaterial();
  void tracePulse();
  void setDrive(int64_t station, double value);
  void setTrim(int64_t station, double value);
  void setLink(int64_t source, int64_t target, double gain);
  void setRoute(int64_t kind, const std::vector<int64_t>& via);
  void setBypass(int64_t station, bool open);
  void moveLab(int64_t station, glm::vec3 position);
  void nudgeLab(float dx, float dz);
  void feedMaterial(int64_t kind);
  void replenishLab();
  void installProduct(int64_t index);
  void reworkProduct(int64_t index);
  void inspectProduct(int64_t index);

  // Measurements.
  std::string sample() const;
  std::string labSample() const;
  static const std::string& labColumns();
  void recordOptical();
  void recordLab();
  void exportRun();

  // Experiment file (InstrumentFile.cpp).
  VantorelCheckpoint checkpoint() const;
  void saveExperiment();
  void loadExperiment();
  void restore(const std::filesystem::path& url);

  // Cutoff calibration (InstrumentCalibration.cpp).
  void calibrate();

  Snapshot snapshot() const;
  // Expires when the Instrument is destroyed; work handed back to the main queue checks it there.
  std::weak_ptr<Instrument> weakReference() const { return selfReference; }

private:
  friend struct InstrumentTestAccess;

  // Everything the Instrument holds besides its published properties.
  struct State {
    MaterialLab lab = MaterialLab::init();
    std::vector<std::string> labSamples;
    int64_t trackedMaterialStage = -1;               // the station the followed workpiece was last heading to
    std::optional<VantorelCamera> lastLabCamera;     // saved while the bench is shown
    std::optional<VantorelCamera> lastOpticalCamera; // saved while the laboratory is shown
    std::optional<VantorelPacket> tracedPacket;      // last seen state of the traced packet
    double traceNoticeUntil = 0;                     // uptime (s) that clears the notice; 0 = no notice
    VantorelSimulation model;
    VantorelCamera camera = VantorelCamera::laboratoryHome();
    double remainder = 0;      // fraction of a tick carried to the next frame
    double telemetryClock = 0; // wall seconds since stats was republished
    double frameEstimate = 0;  // presented frames per second
    uint64_t gpuCount = 0;     // presented frames at the last counter reading
    double gpuClock = 0;       // renderer uptime (s) at the last reading; 0 = none yet
    std::vector<std::string> samples;
    bool calibrating = false; // a cutoff calibration is under way

    bool operator==(const State&) const = default;
  };

  // Every published value, in declaration order; the one list of them.
  auto publishedValues() const {
    return std::tuple(servoOn.get(), running.get(), tuning.get(), feedback.get(), topology.get(), patch.get(),
                      powerOn.get(), speed.get(), selected.get(), trails.get(), stats.get(), cameraMode.get(),
                      labMode.get(), returnFeed.get(), labSelected.get(), labRevision.get(),
                      specimenIndex.get(), trackedMaterialID.get(), materialTraceLabel.get(), tracing.get(),
                      traceLabel.get());
  }

  void advance();
  void stepMachines();
  // stats from the model, then labRevision += 1.
  void republish();

  void applyServoOn();
  void applyTuning();
  void applyFeedback();
  void applyTopology();
  void applyPatch();
  void applyPowerOn();

  void stopBothTraces();
  // Leaves flight and glides to point with distance.
  void aim(glm::vec3 point, float distance);
  // While following: the same, keeping a goal distance already set.
  void aimFollowing(glm::vec3 point);
  std::string materialCaption(const MaterialPiece& piece) const;
  // Puts product index into the coupler; a product installed before goes to the end of the list.
  void installFromList(std::size_t index);
  static void record(std::vector<std::string>& table, std::string row);
  // Clears the calibration flag and offers the sweep's best cutoff, unless the circuit has changed.
  void reportCalibration(const Characterization::SweepResult& result, const VantorelSimulation& snapshot);

  State state;
  Dialogs& dialogs;
  MainQueue& mainQueue;
  std::function<double()> uptime;
  // The running sweep, if any; destroying the Instrument waits for it, so it never outlives mainQueue.
  std::future<void> calibrationTask;

  // Declared last so that it expires before any other member is destroyed.
  std::shared_ptr<Instrument> selfReference{this, [](Instrument*) {}};
};

struct Instrument::Snapshot {
  decltype(std::declval<const Instrument&>().publishedValues()) published;
  State state;

  bool operator==(const Snapshot&) const = default;
};

} // namespace vantorel
