// Peak memory of opening an experiment file, each measured in a fresh process: the largest valid
// experiments (the largest laboratory; the same with packets up to the size limit) and files of exactly
// 512 MiB that are refused (by validation after decoding them whole, at the end of one long string, of
// one long key written with an escape, of deep nesting of arrays and of objects under a key no record
// defines, of one such object of many distinct keys, and of such objects nested and never closed, of one
// empty key or of the 129 shortest keys each).
//
//   bench_store_peak            writes the files to a temporary folder and measures each in a child
//   bench_store_peak open FILE  opens one file through Instrument::restore and reports
#include "bench/StoreFixtures.hpp"
#include "instrument/CheckpointCodec.hpp"
#include "platform/AtomicFile.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace vantorel;
namespace fs = std::filesystem;

constexpr std::size_t limit = VantorelCheckpoint::maximumFileSize;

// The high-water mark of this process's resident memory. Unlike getrusage's ru_maxrss it starts afresh
// with exec, so the parent that made the files does not count.
double peakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0; // in kB
  return 0;
}

int openOne(const fs::path& path) {
  storebench::Services services;
  Instrument instrument(services.bundle());
  const double before = peakMiB();
  const auto start = std::chrono::steady_clock::now();
  instrument.restore(path);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double peak = peakMiB();
  const double size = double(fs::file_size(path)) / 1048576.0;
  std::string result = "opened";
  if (!services.dialogs.alerts.empty()) result = "refused: " + services.dialogs.alerts.back().text;
  std::printf("%-32s %8.1f MiB %8.1f MiB %8.1f MiB %8.2f %8.2f s  %s\n", path.filename().c_str(), size, peak,
              before, (peak - before) / size, seconds, result.c_str());
  return 0;
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A file of exactly the size limit: prefix, filler repeated, suffix, and spaces to make up the rest.
void writeFilled(const fs::path& path, const std::string& prefix, char filler, const std::string& suffix) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << prefix;
  const std::string chunk(1 << 20, filler);
  std::size_t left = limit - prefix.size() - suffix.size();
  while (left > 0) {
    const std::size_t n = std::min(left, chunk.size());
    out.write(chunk.data(), std::streamsize(n));
    left -= n;
  }
  out << suffix;
}

// A file of exactly the size limit: prefix, then part repeated, never closed, and spaces to make up the
// rest.
void writeFilledWith(const fs::path& path, const std::string& prefix, const std::string& part) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << prefix;
  std::string chunk;
  while (chunk.size() + part.size() <= (1 << 20)) chunk += part;
  std::size_t left = limit - prefix.size();
  for (; left >= chunk.size(); left -= chunk.size()) out << chunk;
  for (; left >= part.size(); left -= part.size()) out << part;
  out << std::string(left, ' ');
}

// The 128 shortest distinct keys after the empty one, each with its value: those of one printable byte,
// then some of two.
std::string shortestKeys() {
  std::string keys;
  for (char c = ' '; c <= '~'; ++c)
    if (c != '"' && c != '\\') keys += std::string("\"") + c + "\":0,";
  for (char c = 'a'; c <= 'z'; ++c) keys += std::string("\"") + c + c + "\":0,";
  for (char c = 'A'; c <= 'I'; ++c) keys += std::string("\"") + c + c + "\":0,";
  return keys;
}

// A file of exactly the size limit: prefix, n times open, middle, n times close, suffix, and spaces.
void writeNested(const fs::path& path, const std::string& prefix, const std::string& open,
                 const std::string& middle, const std::string& close, const std::string& suffix) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::size_t fixed = prefix.size() + middle.size() + suffix.size();
  const std::size_t n = (limit - fixed) / (open.size() + close.size());
  const auto repeat = [&](const std::string& part) {
    std::string chunk;
    for (std::size_t k = 0; k < (1 << 20) / part.size(); ++k) chunk += part;
    const std::size_t perChunk = chunk.size() / part.size();
    for (std::size_t left = n; left > 0;) {
      const std::size_t m = std::min(left, perChunk);
      out.write(chunk.data(), std::streamsize(m * part.size()));
      left -= m;
    }
  };
  out << prefix;
  repeat(open);
  out << middle;
  repeat(close);
  out << suffix << std::string(limit - fixed - n * (open.size() + close.size()), ' ');
}

// A file of exactly the size limit: one object of distinct keys "0000000":0, … under a key no record
// defines, and spaces to make up the rest.
void writeWide(const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string prefix = "{\"note\":{";
  const std::string suffix = "\"end\":0}}";
  constexpr std::size_t entry = 12; // "%07x":0,
  const std::size_t n = (limit - prefix.size() - suffix.size()) / entry;
  out << prefix;
  std::string chunk;
  char buffer[32];
  for (std::size_t k = 0; k < n; ++k) {
    std::snprintf(buffer, sizeof buffer, "\"%07zx\":0,", k);
    chunk += buffer;
    if (chunk.size() >= (1 << 20)) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk << suffix << std::string(limit - prefix.size() - suffix.size() - n * entry, ' ');
}

int measureAll(const char* self) {
  const fs::path folder = fs::temp_directory_path() / ("vantorel-store-peak-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::vector<fs::path> files;

  VantorelCheckpoint checkpoint;
  {
    storebench::Services services;
    const Instrument instrument(services.bundle());
    checkpoint = instrument.checkpoint();
  }
  checkpoint.material = storebench::largestLab();
  checkpoint.inspectedProductID.reset();
  std::string text = CheckpointCodec::encode(checkpoint);
  writeText(folder / "largest-laboratory.vantorel", text);
  files.push_back(folder / "largest-laboratory.vantorel");

  // Packets fill the rest up to the limit; the file stays valid. Their text grows with their ids, so
  // the count is corrected once from the first result.
  const VantorelSimulation machine = checkpoint.machine;
  const std::size_t base = text.size();
  uint64_t count = (limit - base) / 250;
  for (int attempt = 0; attempt < 3; ++attempt) {
    checkpoint.machine = machine;
    storebench::addPackets(checkpoint.machine, count);
    text = CheckpointCodec::encode(checkpoint);
    const double packetBytes = double(text.size() - base) / double(count);
    count = uint64_t(double(limit - base - (1 << 20)) / packetBytes);
  }
  if (text.size() > limit) {
    std::fprintf(stderr, "largest experiment came out at %zu bytes\n", text.size());
    return 1;
  }
  checkpoint.validate();
  writeText(folder / "largest-valid.vantorel", text);
  files.push_back(folder / "largest-valid.vantorel");

  // The same, refused after everything is decoded: the last packet repeats the first one's id.
  checkpoint.machine.particles.back().id = checkpoint.machine.particles.front().id;
  text = CheckpointCodec::encode(checkpoint);
  text.append(limit - text.size(), ' ');
  writeText(folder / "invalid-512MiB-packets.vantorel", text);
  files.push_back(folder / "invalid-512MiB-packets.vantorel");
  text.clear();
  text.shrink_to_fit();
  checkpoint = VantorelCheckpoint{};

  writeFilled(folder / "invalid-512MiB-string.vantorel", "{\"note\":\"", 'x', "\"}");
  files.push_back(folder / "invalid-512MiB-string.vantorel");
  writeFilled(folder / "invalid-512MiB-escaped-key.vantorel", "{\"\\u0078", 'x', "\":0}");
  files.push_back(folder / "invalid-512MiB-escaped-key.vantorel");
  writeFilled(folder / "invalid-512MiB-nesting.vantorel", "{\"note\":", '[', "}");
  files.push_back(folder / "invalid-512MiB-nesting.vantorel");
  writeNested(folder / "invalid-512MiB-objects.vantorel", "{\"note\":", "{\"a\":", "0", "}", "}");
  files.push_back(folder / "invalid-512MiB-objects.vantorel");
  writeWide(folder / "invalid-512MiB-wide-object.vantorel");
  files.push_back(folder / "invalid-512MiB-wide-object.vantorel");
  writeFilledWith(folder / "invalid-512MiB-empty-keys.vantorel", "{\"note\":", "{\"\":");
  files.push_back(folder / "invalid-512MiB-empty-keys.vantorel");
  writeFilledWith(folder / "invalid-512MiB-129-keys-a-level.vantorel",
                  "{\"note\":", "{" + shortestKeys() + "\"\":");
  files.push_back(folder / "invalid-512MiB-129-keys-a-level.vantorel");

  std::printf("%-32s %12s %12s %12s %8s %10s  %s\n", "file", "size", "peak", "before", "growth", "time",
              "result");
  // The children write to the same stream; what is buffered here would otherwise follow their rows.
  std::fflush(stdout);
  int status = 0;
  for (const fs::path& file : files) {
    std::string mode = "open";
    std::string name = file.string();
    char* arguments[] = {const_cast<char*>(self), mode.data(), name.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments, environ) != 0) return 1;
    int childStatus = 0;
    waitpid(child, &childStatus, 0);
    if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) status = 1;
  }
  fs::remove_all(folder);
  return status;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "open") return openOne(argv[2]);
  return measureAll(argv[0]);
}
