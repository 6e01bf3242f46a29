#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// Whole-file writes that never leave a target half-written, and reads that cannot be made to block or
// to exhaust memory by what the path names.
namespace AtomicFile {

// Writes bytes to a temporary file in the target's folder, syncs it and renames it over the target, so
// the target is replaced whole or left as it was. Returns the system's description of the failure, or
// none on success; a failed write leaves no temporary file behind.
std::optional<std::string> write(const std::filesystem::path& target, std::string_view bytes);

struct ReadResult {
  std::optional<std::string> bytes; // the whole file, when it was read
  std::string error;                // the system's description of the failure, when it was not
};

// Reads a regular file of at most limit bytes. The path is opened once and checked through the open
// handle; anything but a regular file (a folder, a pipe, a device) is refused without reading, and so is
// a file whose size, as stated or as read, exceeds the limit. What has no size of its own (a pipe, a
// device) is refused like a file above the limit.
ReadResult read(const std::filesystem::path& path, std::uint64_t limit);

} // namespace AtomicFile

} // namespace vantorel
