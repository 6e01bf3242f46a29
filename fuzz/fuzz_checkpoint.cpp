// Decodes and validates arbitrary bytes as an experiment file. Besides crashes and sanitizer reports it
// stops on a broken round trip: whatever decodes must encode and decode to the same record.
#include "instrument/CheckpointCodec.hpp"
#include "instrument/VantorelCheckpoint.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vantorel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  VantorelCheckpoint checkpoint;
  try {
    checkpoint = CheckpointCodec::decode<VantorelCheckpoint>(text);
  } catch (const CheckpointCodec::DecodingError&) {
    return 0;
  }

  // Both model checks run on every decoded file, not only as far as validate() gets.
  checkpoint.machine.validateCheckpoint();
  if (checkpoint.material) checkpoint.material->validateCheckpoint();
  try {
    checkpoint.validate();
  } catch (const CorruptFileError&) {
  }

  // A decoded file holds only finite numbers, so encoding cannot fail.
  const std::string again = CheckpointCodec::encode(checkpoint);
  if (!(CheckpointCodec::decode<VantorelCheckpoint>(again) == checkpoint)) std::abort();
  if (CheckpointCodec::encode(CheckpointCodec::decode<VantorelCheckpoint>(again)) != again) std::abort();
  return 0;
}
