// Saving and opening experiment files: the experiment the program starts with, and one with the largest
// laboratory that validates (4096 products whose components carry their longest records).
#include "bench/StoreFixtures.hpp"
#include "instrument/CheckpointCodec.hpp"
#include "platform/AtomicFile.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

namespace {

using namespace vantorel;
namespace fs = std::filesystem;

// Gives the memory freed so far back to the system, outside the timing, so that the next iteration
// touches fresh pages as a program that has just started does, rather than reusing the last one's.
void startAfresh(benchmark::State& state) {
  state.PauseTiming();
  ::malloc_trim(0);
  state.ResumeTiming();
}

fs::path scratchFile(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("vantorel-store-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  return folder / name;
}

const VantorelCheckpoint& startUpExperiment() {
  static const VantorelCheckpoint checkpoint = [] {
    storebench::Services services;
    const Instrument instrument(services.bundle());
    return instrument.checkpoint();
  }();
  return checkpoint;
}

const VantorelCheckpoint& largestExperiment() {
  static const VantorelCheckpoint checkpoint = [] {
    VantorelCheckpoint c = startUpExperiment();
    c.material = storebench::largestLab();
    c.inspectedProductID.reset();
    c.validate();
    return c;
  }();
  return checkpoint;
}

// Encode, then the atomic write (temporary file, sync, rename).
void save(benchmark::State& state, const VantorelCheckpoint& checkpoint, const std::string& name) {
  const fs::path path = scratchFile(name);
  std::size_t bytes = 0;
  for (auto _ : state) {
    {
      const std::string text = CheckpointCodec::encode(checkpoint);
      if (AtomicFile::write(path, text)) state.SkipWithError("write failed");
      bytes = text.size();
    }
    startAfresh(state);
  }
  state.counters["file_MB"] = double(bytes) / 1048576.0;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  fs::remove(path);
  fs::remove(path.parent_path()); // once empty
}

// The bounded read, decoding and validation.
void open(benchmark::State& state, const VantorelCheckpoint& checkpoint, const std::string& name) {
  const fs::path path = scratchFile(name);
  const std::string text = CheckpointCodec::encode(checkpoint);
  if (AtomicFile::write(path, text)) state.SkipWithError("write failed");
  for (auto _ : state) {
    {
      const AtomicFile::ReadResult read = AtomicFile::read(path, VantorelCheckpoint::maximumFileSize);
      VantorelCheckpoint back = CheckpointCodec::decode<VantorelCheckpoint>(*read.bytes);
      back.validate();
      benchmark::DoNotOptimize(back);
    }
    startAfresh(state);
  }
  state.counters["file_MB"] = double(text.size()) / 1048576.0;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  fs::remove(path);
  fs::remove(path.parent_path()); // once empty
}

void SaveStartUpExperiment(benchmark::State& state) {
  save(state, startUpExperiment(), "start-up.vantorel");
}
void OpenStartUpExperiment(benchmark::State& state) {
  open(state, startUpExperiment(), "start-up.vantorel");
}
void SaveLargestLaboratory(benchmark::State& state) {
  save(state, largestExperiment(), "largest.vantorel");
}
void OpenLargestLaboratory(benchmark::State& state) {
  open(state, largestExperiment(), "largest.vantorel");
}

// The bounded read of the largest laboratory's file alone: into memory of its own, then checked.
void ReadLargestLaboratory(benchmark::State& state) {
  const fs::path path = scratchFile("largest-read.vantorel");
  const std::string text = CheckpointCodec::encode(largestExperiment());
  if (AtomicFile::write(path, text)) state.SkipWithError("write failed");
  for (auto _ : state) {
    {
      const AtomicFile::ReadResult read = AtomicFile::read(path, VantorelCheckpoint::maximumFileSize);
      if (!read.bytes) state.SkipWithError("read failed");
      benchmark::DoNotOptimize(read.bytes->data());
    }
    startAfresh(state);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  fs::remove(path);
  fs::remove(path.parent_path()); // once empty
}

// The two halves of opening the largest laboratory, without the file system.
void DecodeLargestLaboratory(benchmark::State& state) {
  const std::string text = CheckpointCodec::encode(largestExperiment());
  for (auto _ : state) benchmark::DoNotOptimize(CheckpointCodec::decode<VantorelCheckpoint>(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
void EncodeLargestLaboratory(benchmark::State& state) {
  const VantorelCheckpoint& checkpoint = largestExperiment();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = CheckpointCodec::encode(checkpoint);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
void ValidateLargestLaboratory(benchmark::State& state) {
  const VantorelCheckpoint& checkpoint = largestExperiment();
  for (auto _ : state) checkpoint.validate();
}

BENCHMARK(SaveStartUpExperiment)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(OpenStartUpExperiment)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(SaveLargestLaboratory)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(OpenLargestLaboratory)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(ReadLargestLaboratory)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(DecodeLargestLaboratory)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(EncodeLargestLaboratory)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(ValidateLargestLaboratory)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
