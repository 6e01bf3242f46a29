#include "instrument/CheckpointCodec.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/VantorelCheckpoint.hpp"
#include "platform/AtomicFile.hpp"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

namespace vantorel {

namespace {

const FileType experimentType{"Vantorel experiment", {"vantorel"}};
const FileType jsonType{"JSON", {"json"}};

const std::string openFailure = "Couldn’t open this experiment";
const std::string saveFailure = "Couldn’t save this experiment";

// Why a file could not be opened: the description of the failure, and whether the file was read and
// found damaged (it does not decode or validate), rather than missing, unreadable or too large.
struct OpenFailure {
  std::string description;
  bool damaged = false;
};

// Why what check decodes and validates is no experiment that opens (it does not decode, or breaks the
// file's rules); none where it is one.
template <typename Check> std::optional<std::string> damageFound(Check check) {
  try {
    check();
  } catch (const CheckpointCodec::DecodingError& error) {
    return error.what();
  } catch (const CorruptFileError& error) {
    return error.what();
  }
  return std::nullopt;
}

// Reads, decodes and validates one file; the failure when any of it fails. Changes nothing.
std::optional<OpenFailure> readCheckpoint(const std::filesystem::path& url, VantorelCheckpoint& checkpoint) {
  try {
    // Opened once and checked through the open handle (a regular file of at most 512 MiB), and read
    // to at most one byte past the limit, so a pipe, a device or a growing file cannot slip past it.
    AtomicFile::ReadResult read = AtomicFile::read(url, VantorelCheckpoint::maximumFileSize);
    if (!read.bytes) return OpenFailure{std::move(read.error)};
    if (std::optional<std::string> damage = damageFound([&] {
          checkpoint = CheckpointCodec::decode<VantorelCheckpoint>(*read.bytes);
          read.bytes.reset();
          checkpoint.validate();
        }))
      return OpenFailure{*std::move(damage), true};
  } catch (const std::bad_alloc&) {
    return OpenFailure{std::generic_category().message(ENOMEM)};
  }
  return std::nullopt;
}

// Whether bytes hold an experiment that could be opened.
bool opens(std::string_view bytes) {
  return !damageFound([&] { CheckpointCodec::decode<VantorelCheckpoint>(bytes).validate(); });
}

// A moment as the user's local date and time, to the minute: "on 2026-12-17 at 04:35".
std::string dateAndTime(std::chrono::system_clock::time_point moment) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
  std::tm local{};
  char text[64];
  if (!::localtime_r(&seconds, &local) ||
      std::strftime(text, sizeof text, "on %Y-%m-%d at %H:%M", &local) == 0)
    return "on a date this system cannot show";
  return text;
}

// The text as a sentence that another can follow: with a full stop where it has no closing mark.
std::string asSentence(std::string text) {
  if (!text.empty() && !text.ends_with('.') && !text.ends_with('!') && !text.ends_with('?') &&
      !text.ends_with("…"))
    text += '.';
  return text;
}

} // namespace

VantorelCheckpoint Instrument::checkpoint() const {
  VantorelCheckpoint file;
  file.format = 2;
  file.machine = state.model;
  file.speed = speed;
  file.running = running;
  file.trails = trails;
  file.selected = selected;
  file.material = state.lab;
  file.materialWorkspace = labMode.get();
  file.materialStation = labSelected.get();
  file.returnFeed = returnFeed.get();
  if (const std::optional<int64_t> index = specimenIndex.get();
      index && *index >= 0 && *index < static_cast<int64_t>(state.lab.products.size()))
    file.inspectedProductID = state.lab.products[static_cast<std::size_t>(*index)].id;
  return file;
}

void Instrument::saveExperiment() {
  const std::optional<std::filesystem::path> url = dialogs.chooseSaveLocation(
      labMode ? "Material laboratory.vantorel" : "Optical experiment.vantorel", experimentType);
  if (!url) return;

  // The state is taken now, after the panel has closed, and encoded whole before anything is written.
  // The published settings take any value, and the patch reaches the model unchecked: a state the
  // reader would refuse is not written, since the file could never be opened again.
  const VantorelCheckpoint file = checkpoint();
  std::string bytes;
  try {
    bytes = CheckpointCodec::encode(file);
  } catch (const CheckpointCodec::EncodingError& error) {
    alert(saveFailure, error.what());
    return;
  } catch (const std::bad_alloc&) {
    alert(saveFailure, std::generic_category().message(ENOMEM));
    return;
  }
  if (const std::optional<std::string> reason = file.violation()) {
    alert(saveFailure, *reason + " A file of this state could not be opened again.");
    return;
  }
  // Written whole or not at all, keeping who may use the file (see AtomicFile::write).
  if (const std::optional<std::string> error = AtomicFile::write(*url, bytes)) alert(saveFailure, *error);
}

void Instrument::loadExperiment() {
  const std::optional<std::filesystem::path> url = dialogs.chooseFileToOpen({experimentType, jsonType});
  if (url) restore(*url);
}

void Instrument::restore(const std::filesystem::path& url) {
  VantorelCheckpoint file;
  if (const std::optional<OpenFailure> failure = readCheckpoint(url, file)) {
    // A save of the user's into the file that was killed midway may have left an earlier version of it
    // beside it, which the user is told of. Whether that save is why the file is damaged is not known:
    // the file may have been saved whole since, by a user whose saves do not remove that copy, and
    // damaged otherwise. Only a file that is there and damaged is one to recover, and only a copy that
    // opens as a file must is one to recover it from.
    std::optional<AtomicFile::KeptCopy> copy;
    if (failure->damaged) {
      try {
        copy = AtomicFile::keptCopy(url, VantorelCheckpoint::maximumFileSize, opens);
      } catch (const std::bad_alloc&) {
        // No room to look at the copies: the refusal alone.
      }
    }
    if (copy)
      alert(openFailure, asSentence(failure->description) +
                             " An earlier version of it, kept by a save of yours that did not finish (" +
                             dateAndTime(copy->made) + "), is in “" + copy->path.filename().string() +
                             "”: copy it into the file to recover it.");
    else
      alert(openFailure, failure->description);
    return;
  }

  // A validated file is applied unconditionally, in this order.
  stopTrace();
  stopMaterialTrace();
  if (file.material) state.lab = std::move(*file.material);
  labSelected = file.format == 2 && file.materialStation ? *file.materialStation : MaterialLab::formingPress;
  returnFeed = file.returnFeed.value_or(true);
  labMode = file.format == 2 && file.materialWorkspace.value_or(false);
  state.lastLabCamera.reset();
  state.lastOpticalCamera.reset();

  std::optional<int64_t> inspected;
  if (file.inspectedProductID) {
    for (std::size_t k = 0; k < state.lab.products.size(); ++k) {
      if (state.lab.products[k].id == *file.inspectedProductID) {
        inspected = static_cast<int64_t>(k);
        break;
      }
    }
  }
  specimenIndex = inspected;
  home();

  // The settings are written back through their setters, which leave a validated model unchanged.
  state.model = std::move(file.machine);
  tuning = static_cast<double>(state.model.tuning);
  feedback = static_cast<double>(state.model.feedback);
  topology = state.model.topology;
  patch = state.model.patch;
  servoOn = state.model.servo.has_value();
  powerOn = state.model.powerOn;

  speed = file.speed;
  running = file.running;
  selected = file.selected;
  trails = file.trails;
  state.remainder = 0;
  state.samples.clear();
  state.labSamples.clear();
  recordOptical();
  recordLab();
  republish();
}

} // namespace vantorel
