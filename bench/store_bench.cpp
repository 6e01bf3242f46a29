// Saving and opening experiment files: the experiment the program starts with, and one with the largest
// laboratory that validates (4096 products whose components carry their longest records).
#include "bench/StoreFixtures.hpp"
#include "instrument/CheckpointCodec.hpp"
#include "platform/AtomicFile.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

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

// The first bits of an unkeyed hash (FNV-1a with a fixed mix), which anyone can find keys to share.
uint32_t unkeyedHash(const char* key) {
  uint64_t hash = 14695981039346656037u;
  for (; *key; ++key) hash = (hash ^ static_cast<unsigned char>(*key)) * 1099511628211u;
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDu;
  hash ^= hash >> 33;
  return uint32_t(hash >> 32);
}

// The start-up experiment with an object of `count` distinct keys under a key no record defines: keys
// that share the first 11 bits of that hash (found by trying, on every core), or ordinary ones.
const std::string& manyKeysExperiment(std::size_t count, bool crafted) {
  static std::map<std::pair<std::size_t, bool>, std::string> made;
  std::string& text = made[{count, crafted}];
  if (!text.empty()) return text;
  std::vector<std::string> keys(count);
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&, w] {
      char key[16];
      uint64_t candidate = w;
      for (std::size_t k = w; k < count; k += workers) {
        do {
          std::snprintf(key, sizeof key, "%010llx", static_cast<unsigned long long>(candidate));
          candidate += workers;
        } while (crafted && unkeyedHash(key) >> 21 != 0);
        keys[k] = key;
      }
    });
  for (std::thread& thread : threads) thread.join();
  std::string object = "\"note\":{";
  for (const std::string& key : keys) object += "\"" + key + "\":0,";
  object.back() = '}';
  text = CheckpointCodec::encode(startUpExperiment());
  text.insert(1, object + ",");
  return text;
}

// Decoding (without the file system) an experiment with many ignored keys.
void DecodeManyKeys(benchmark::State& state, bool crafted) {
  const std::string& text = manyKeysExperiment(std::size_t(state.range(0)), crafted);
  for (auto _ : state) benchmark::DoNotOptimize(CheckpointCodec::decode<VantorelCheckpoint>(text));
  state.counters["file_MB"] = double(text.size()) / 1048576.0;
}
void DecodeOrdinaryKeys(benchmark::State& state) {
  DecodeManyKeys(state, false);
}
void DecodeKeysSharingAnUnkeyedHash(benchmark::State& state) {
  DecodeManyKeys(state, true);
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
BENCHMARK(DecodeOrdinaryKeys)
    ->Arg(131072)
    ->Arg(1310720)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(DecodeKeysSharingAnUnkeyedHash)
    ->Arg(131072)
    ->Arg(1310720)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
