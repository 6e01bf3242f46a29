/*
 * Turns the optical model and the material lab into comma-separated rows of text, keeps recent
 * rows in two bounded tables, and writes one of those tables out as a CSV file. sample and
 * labSample each format the current state. recordOptical and recordLab append those rows through
 * record. exportRun joins a header, the stored rows and, when the state has changed, one fresh
 * row, then writes them through AtomicFile. Header names must list fields in the same order the
 * sample functions add them.
 */
#include "instrument/Instrument.hpp"
#include "instrument/MeasurementFormat.hpp"
#include "platform/AtomicFile.hpp"

#include <utility>

namespace vantorel {

namespace {

// Fields joined by commas; no field holds one, so nothing is quoted.
class Row {
public:
  // A comma goes before every field but the first, so a row of three fields holds two commas.
  void add(std::string field) {
    if (!text.empty()) text += ',';
    text += field;
  }
  // Moves the text out rather than copying it, so each Row is meant to be read once.
  std::string take() { return std::move(text); }

private:
  std::string text;
};

} // namespace

std::string Instrument::sample() const {
  using namespace MeasurementFormat;
  // Without a servo the trim is 0, so the trimmed cutoff column equals the nominal one.
  const int64_t trim = state.model.servo ? state.model.servo->trim : 0;
  const int64_t nominal = state.model.nominalCutoff();
  Row row;
  row.add(integer(state.model.tick));
  // The tick divided by 120 as a double, e.g. tick 300 gives 2.5.
  row.add(float64(static_cast<double>(state.model.tick) / 120.0));
  row.add(integer(topology));
  row.add(integer(nominal));
  row.add(integer(nominal + trim));
  row.add(float32(state.model.feedback));
  row.add(flag(servoOn));
  row.add(integer(trim));
  row.add(integer(state.model.patch.prismAmber));
  row.add(integer(state.model.patch.prismCyan));
  row.add(integer(state.model.patch.relayOut));
  row.add(integer(state.model.patch.mirrorOut));
  row.add(integer(state.model.emitted));
  row.add(integer(state.model.inFlight));
  row.add(integer(state.model.amberStored));
  row.add(integer(state.model.cyanStored));
  row.add(integer(state.model.dissipated));
  row.add(integer(state.model.correct));
  row.add(integer(state.model.loopPasses));
  return row.take();
}

std::string Instrument::labSample() const {
  using namespace MeasurementFormat;
  Row row;
  row.add(integer(state.lab.tick));
  row.add(float32(state.lab.opticalInput));
  // One column per stock entry, then four per station below; labColumns must name them in this
  // same order.
  for (const int64_t units : state.lab.stock) row.add(integer(units));
  row.add(integer(static_cast<int64_t>(state.lab.pieces.size())));
  row.add(integer(state.lab.assembledCount));
  row.add(flag(state.lab.installed.has_value()));
  for (std::size_t i = 0; i < static_cast<std::size_t>(MaterialLab::stationCount); ++i) {
    row.add(float32(state.lab.drive[i]));
    row.add(float32(state.lab.trim[i]));
    row.add(float32(state.lab.channels[i]));
    row.add(float32(state.lab.load[i]));
  }
  return row.take();
}

const std::string& Instrument::labColumns() {
  // Built on the first call only; every later call returns the same string.
  static const std::string columns = [] {
    Row row;
    for (const char* name : {"tick", "optical_receiver_supply", "stock_alloy", "stock_copper",
                             "stock_ceramic", "parts_in_cell", "assemblies_made", "coupling_in_service"})
      row.add(name);
    for (int64_t i = 0; i < MaterialLab::stationCount; ++i) {
      const std::string station = "station_" + std::to_string(i);
      for (const char* quantity : {"_drive", "_travel_stop", "_output", "_load"}) row.add(station + quantity);
    }
    return row.take();
  }();
  return columns;
}

void Instrument::record(std::vector<std::string>& table, std::string row) {
  // Drops the oldest row first, so the table keeps the most recent rows up to sampleLimit; each
  // drop shifts the remaining rows forward.
  if (table.size() >= sampleLimit) table.erase(table.begin());
  table.push_back(std::move(row));
}

void Instrument::recordOptical() {
  record(state.samples, sample());
}

void Instrument::recordLab() {
  record(state.labSamples, labSample());
}

void Instrument::exportRun() {
  const std::optional<std::filesystem::path> url =
      dialogs.chooseSaveLocation("Vantorel measurements.csv", FileType{"Comma-separated values", {"csv"}});
  // A cancelled dialog writes nothing.
  if (!url) return;

  // The workspace shown when the panel closes decides the table.
  const bool laboratory = labMode;
  const std::vector<std::string>& rows = laboratory ? state.labSamples : state.samples;
  const std::string fresh = laboratory ? labSample() : sample();

  std::string text = laboratory ? labColumns() : std::string(opticalColumns);
  text += '\n';
  for (const std::string& row : rows) {
    text += row;
    text += '\n';
  }
  // The state may have moved on since the last stored row; the file ends with the state of now.
  if (rows.empty() || rows.back() != fresh) {
    text += fresh;
    text += '\n';
  }

  // write returns an error text only on failure, and that text is shown in an alert; a successful
  // export is otherwise silent.
  if (const std::optional<std::string> error = AtomicFile::write(*url, text))
    alert("Couldn’t export measurements", *error);
}

} // namespace vantorel
