#include "instrument/CheckpointCodec.hpp"

#include "tests/instrument/CheckpointSupport.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Every allocation of the test program is counted, so that a test can see the most memory a decoding
// holds at once.
namespace {

std::atomic<std::size_t> allocatedNow{0};
std::atomic<std::size_t> allocatedPeak{0};
constexpr std::size_t allocationHeader = alignof(std::max_align_t);

} // namespace

// Kept out of line: GCC takes the block operator new returns for a whole object of its own, and once the
// header arithmetic is inlined into a caller it reports the step back to the header as out of bounds and
// the free() as mismatched with that new.
[[gnu::noinline]] void* operator new(std::size_t size) {
  void* block = std::malloc(size + allocationHeader);
  if (!block) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof size);
  const std::size_t now = allocatedNow.fetch_add(size) + size;
  std::size_t peak = allocatedPeak.load();
  while (now > peak && !allocatedPeak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + allocationHeader;
}

[[gnu::noinline]] void operator delete(void* pointer) noexcept {
  if (!pointer) return;
  char* block = static_cast<char*>(pointer) - allocationHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  allocatedNow.fetch_sub(size);
  std::free(block);
}

void operator delete(void* pointer, std::size_t) noexcept {
  operator delete(pointer);
}

namespace vantorel::testing {
namespace {

// The most memory that call held at once beyond what was held before it.
template <typename Call> std::size_t peakAllocation(Call&& call) {
  const std::size_t before = allocatedNow.load();
  allocatedPeak.store(before);
  call();
  return allocatedPeak.load() - before;
}

using CheckpointCodec::decode;
using CheckpointCodec::DecodingError;
using CheckpointCodec::encode;
using CheckpointCodec::EncodingError;
using nlohmann::json;

// The record's JSON with the value at pointer replaced by raw text (which may be anything, even
// invalid JSON). A pointer to a missing key adds it.
template <typename Record>
std::string withRaw(const Record& record, const std::string& pointer, const std::string& raw) {
  json document = json::parse(encode(record));
  document[json::json_pointer(pointer)] = "@@";
  std::string text = document.dump();
  text.replace(text.find("\"@@\""), 4, raw);
  return text;
}

template <typename Record>
std::string without(const Record& record, const std::string& parent, const std::string& key) {
  json document = json::parse(encode(record));
  document[json::json_pointer(parent)].erase(key);
  return document.dump();
}

// The message of the decoding error, or none when the text decodes.
template <typename Record> std::optional<std::string> decodingError(const std::string& text) {
  try {
    decode<Record>(text);
    return std::nullopt;
  } catch (const DecodingError& error) {
    return std::string(error.what());
  }
}

VantorelPacket samplePacket() {
  const VantorelSimulation model = workedModel();
  EXPECT_FALSE(model.particles.empty());
  return model.particles.front();
}

uint32_t bitsOf(float value) {
  return std::bit_cast<uint32_t>(value);
}

// A large record of many values drawn from a fixed sequence: packets and a workpiece's history whose
// numbers take every form a float or an integer can be written in.
VantorelCheckpoint drawnCheckpoint() {
  std::mt19937_64 draw(20251216);
  const auto anyFloat = [&] {
    for (;;) {
      const float value = std::bit_cast<float>(static_cast<uint32_t>(draw()));
      if (std::isfinite(value)) return value;
    }
  };
  // Short decimals too, the common case of saved files.
  const auto shortFloat = [&] { return float(int64_t(draw() % 2000001) - 1000000) / 1000.0f; };
  const auto value = [&] { return draw() % 2 ? anyFloat() : shortFloat(); };
  // Drawn one by one, last first: the arguments of a call are evaluated in no set order, and compilers
  // differ in it.
  const auto point = [&] {
    const float z = value();
    const float y = value();
    const float x = value();
    return glm::vec3(x, y, z);
  };
  VantorelCheckpoint checkpoint;
  for (int k = 0; k < 20000; ++k) {
    VantorelPacket packet;
    packet.id = draw();
    packet.isAmber = draw() % 2 == 1;
    packet.wavelength = static_cast<int64_t>(draw());
    packet.energy = static_cast<int64_t>(draw() % 9);
    packet.currentPosition = point();
    packet.previousPosition = point();
    packet.age = -static_cast<int64_t>(draw() >> 1);
    if (draw() % 2) packet.servoSampleNM = static_cast<int64_t>(draw() % 1000);
    checkpoint.machine.particles.push_back(packet);
  }
  MaterialPiece piece;
  for (int k = 0; k < 20000; ++k)
    piece.history.push_back(MaterialOperation{static_cast<int64_t>(draw() % 10), static_cast<int64_t>(draw()),
                                              value(), value(), draw() % 2 == 1});
  checkpoint.material = MaterialLab{};
  checkpoint.material->pieces.push_back(piece);
  return checkpoint;
}

// FNV-1a, 64 bits.
uint64_t digest(std::string_view text) {
  uint64_t hash = 14695981039346656037u;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return hash;
}

} // namespace

// Round trips

TEST(CheckpointCodec, EveryRecordSurvivesARoundTrip) {
  const VantorelCheckpoint checkpoint = workedCheckpoint();
  const std::string text = encode(checkpoint);
  const VantorelCheckpoint back = decode<VantorelCheckpoint>(text);
  EXPECT_EQ(back, checkpoint);
  // The same text again: equal floats with the same text are equal bit for bit.
  EXPECT_EQ(encode(back), text);

  const MaterialLab& lab = *checkpoint.material;
  EXPECT_EQ(decode<MaterialLab>(encode(lab)), lab);
  EXPECT_EQ(decode<MaterialProduct>(encode(lab.products.front())), lab.products.front());
  EXPECT_EQ(decode<MaterialPiece>(encode(lab.pieces.back())), lab.pieces.back());
  EXPECT_EQ(decode<MaterialOperation>(encode(lab.pieces.back().history.front())),
            lab.pieces.back().history.front());
  EXPECT_EQ(decode<MaterialPass>(encode(lab.pieces.back().priorPasses.front())),
            lab.pieces.back().priorPasses.front());
  EXPECT_EQ(decode<VantorelSimulation>(encode(checkpoint.machine)), checkpoint.machine);
  EXPECT_EQ(decode<VantorelPacket>(encode(checkpoint.machine.particles.back())),
            checkpoint.machine.particles.back());
  EXPECT_EQ(decode<VantorelPatch>(encode(VantorelPatch{5, 4, 1, 2})), (VantorelPatch{5, 4, 1, 2}));
  const VantorelSimulation::ServoState servo{-17, 9, -4};
  EXPECT_EQ(decode<VantorelSimulation::ServoState>(encode(servo)), servo);
}

TEST(CheckpointCodec, ALargeRecordIsWrittenAsAlwaysAndReadBackBitForBit) {
  // The text this format has always been written as, byte for byte: a change to the writer shows here.
  const VantorelCheckpoint checkpoint = drawnCheckpoint();
  const std::string text = encode(checkpoint);
  EXPECT_EQ(text.size(), 7408168u);
  EXPECT_EQ(digest(text), 10336171701680787869u);
  const VantorelCheckpoint back = decode<VantorelCheckpoint>(text);
  EXPECT_EQ(back, checkpoint);
  EXPECT_EQ(encode(back), text);
}

TEST(CheckpointCodec, EmptyOptionalsAreLeftOutAndTheTextIsCompact) {
  VantorelCheckpoint checkpoint;
  checkpoint.material = MaterialLab::init();
  checkpoint.materialStation = 4;
  VantorelPacket packet = samplePacket();
  packet.servoSampleNM.reset();
  checkpoint.machine.particles = {packet};
  const std::string text = encode(checkpoint);

  EXPECT_EQ(text.find_first_of(" \n\t\r"), std::string::npos);
  const json document = json::parse(text);
  for (const char* key : {"materialWorkspace", "returnFeed", "inspectedProductID"})
    EXPECT_FALSE(document.contains(key)) << key;
  EXPECT_FALSE(document["machine"].contains("servo"));
  EXPECT_FALSE(document["machine"]["particles"][0].contains("servoSampleNM"));
  EXPECT_FALSE(document["material"].contains("installed"));
  EXPECT_EQ(text.find("null"), std::string::npos);
  EXPECT_EQ(document["machine"].size(), 19u);
  EXPECT_EQ(document["material"].size(), 24u);
  EXPECT_EQ(document["machine"]["particles"][0].size(), 11u);
  EXPECT_EQ(decode<VantorelCheckpoint>(text), checkpoint);

  const json full = json::parse(encode(workedCheckpoint()));
  EXPECT_EQ(full.size(), 11u);
  EXPECT_EQ(full["machine"].size(), 20u);
  EXPECT_EQ(full["material"].size(), 25u);
  EXPECT_EQ(full["material"]["pieces"][0].size(), 25u);
  EXPECT_EQ(full["material"]["products"][0].size(), 6u);
  EXPECT_EQ(full["material"]["products"][0]["components"][0]["history"][0].size(), 5u);
}

TEST(CheckpointCodec, UnsignedFieldsKeepEveryBit) {
  VantorelSimulation model;
  for (const uint64_t value : {uint64_t(0), (uint64_t(1) << 53) + 1, (uint64_t(1) << 63) + 12345,
                               std::numeric_limits<uint64_t>::max()}) {
    model.seed = value;
    model.serial = value - 1;
    const VantorelSimulation back = decode<VantorelSimulation>(encode(model));
    EXPECT_EQ(back.seed, value);
    EXPECT_EQ(back.serial, value - 1);
  }
  VantorelPacket packet = samplePacket();
  packet.id = (uint64_t(1) << 53) + 1;
  EXPECT_EQ(decode<VantorelPacket>(encode(packet)).id, packet.id);
}

TEST(CheckpointCodec, FloatsAreWrittenAsDecimalsThatReadBackToTheSameBits) {
  std::mt19937 random(7);
  MaterialOperation operation;
  int tested = 0;
  while (tested < 200000) {
    const float value = std::bit_cast<float>(uint32_t(random()));
    if (!std::isfinite(value)) continue;
    operation.output = value;
    const MaterialOperation back = decode<MaterialOperation>(encode(operation));
    ASSERT_EQ(bitsOf(back.output), bitsOf(value)) << encode(operation);
    ++tested;
  }
  for (const float value :
       {-0.0f, 0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
        -std::numeric_limits<float>::max(), 16777216.0f, 0.62f}) {
    operation.output = value;
    EXPECT_EQ(bitsOf(decode<MaterialOperation>(encode(operation)).output), bitsOf(value)) << value;
  }
  EXPECT_NE(encode(MaterialOperation{0, 0, 0.62f, 0, false}).find("\"output\":0.62,"), std::string::npos);

  VantorelCheckpoint checkpoint;
  for (const double speed : {0.5, 1.0, 2.0, 0.1, -0.0, 1e300}) {
    checkpoint.speed = speed;
    const double back = decode<VantorelCheckpoint>(encode(checkpoint)).speed;
    EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(speed)) << speed;
  }
}

// Integers

TEST(CheckpointCodec, SignedIntegerFields) {
  struct Case {
    std::string text;
    std::optional<int64_t> value; // none: refused
  };
  const std::vector<Case> cases{
      {"3", 3},
      {"-3", -3},
      {"-0", 0},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"1e19", std::nullopt},
      // Integral values written with a fraction or an exponent are taken exactly.
      {"3.0", 3},
      {"3e0", 3},
      {"0.3e1", 3},
      {"30E-1", 3},
      {"-0.0", 0},
      {"0.0e-7", 0},
      {"9.223372036854775807e18", std::numeric_limits<int64_t>::max()},
      {"9.223372036854775808e18", std::nullopt},
      {"1.5", std::nullopt},
      {"25e-1", std::nullopt},
      {"1e-400", std::nullopt},
      {"1e400", std::nullopt},
      {"1e99999999999999999999", std::nullopt},
      {"true", std::nullopt},
      {"false", std::nullopt},
      {"null", std::nullopt},
      {"\"3\"", std::nullopt},
      {"[3]", std::nullopt},
      {"{}", std::nullopt},
  };
  const VantorelPacket packet = samplePacket();
  for (const Case& c : cases) {
    const std::string text = withRaw(packet, "/energy", c.text);
    if (c.value) {
      EXPECT_EQ(decode<VantorelPacket>(text).energy, *c.value) << c.text;
    } else {
      const std::optional<std::string> error = decodingError<VantorelPacket>(text);
      ASSERT_TRUE(error) << c.text;
      EXPECT_NE(error->find("energy"), std::string::npos) << *error;
    }
  }
}

TEST(CheckpointCodec, UnsignedIntegerFields) {
  struct Case {
    std::string text;
    std::optional<uint64_t> value;
  };
  const std::vector<Case> cases{
      {"18446744073709551615", std::numeric_limits<uint64_t>::max()},
      {"18446744073709551616", std::nullopt},
      {"9007199254740993", (uint64_t(1) << 53) + 1},
      // Through a double this would read 9007199254740992.
      {"9007199254740993.0", (uint64_t(1) << 53) + 1},
      {"1.8446744073709551615e19", std::numeric_limits<uint64_t>::max()},
      {"-0", 0},
      {"-1", std::nullopt},
      {"-1.0", std::nullopt},
      {"0.5", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
  };
  const VantorelSimulation model;
  for (const Case& c : cases) {
    for (const char* key : {"/seed", "/serial"}) {
      const std::string text = withRaw(model, key, c.text);
      if (c.value) {
        const VantorelSimulation back = decode<VantorelSimulation>(text);
        EXPECT_EQ(key == std::string("/seed") ? back.seed : back.serial, *c.value) << c.text;
      } else {
        const std::optional<std::string> error = decodingError<VantorelSimulation>(text);
        ASSERT_TRUE(error) << c.text;
        EXPECT_NE(error->find(key + 1), std::string::npos) << *error;
      }
    }
  }
  const VantorelPacket packet = samplePacket();
  EXPECT_EQ(decode<VantorelPacket>(withRaw(packet, "/id", "18446744073709551615")).id,
            std::numeric_limits<uint64_t>::max());
  EXPECT_TRUE(decodingError<VantorelPacket>(withRaw(packet, "/id", "-5")));
}

// Floats and booleans

TEST(CheckpointCodec, FloatFieldsTakeTheNearestFloat) {
  struct Case {
    std::string text;
    std::optional<float> value;
  };
  constexpr float max = std::numeric_limits<float>::max();
  const std::vector<Case> cases{
      {"0.1", 0.1f},
      {"1", 1.0f},
      {"-2", -2.0f},
      {"16777217", 16777216.0f},
      {"18446744073709551615", 18446744073709551616.0f},
      {"3.4028235e38", max},
      {"-3.4028235e38", -max},
      {"3.4028236e38", std::nullopt},
      {"-1e39", std::nullopt},
      {"1e-50", 0.0f},
      {"1.4e-45", std::numeric_limits<float>::denorm_min()},
      // Just below the midpoint of two floats: read through a double it would land on the midpoint and
      // round to the upper one.
      {"1.00000017881393432617187499", 1.00000011920928955078125f},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"\"0.5\"", std::nullopt},
      {"[0.5]", std::nullopt},
  };
  const MaterialOperation operation;
  for (const Case& c : cases) {
    const std::string text = withRaw(operation, "/output", c.text);
    if (c.value) {
      EXPECT_EQ(bitsOf(decode<MaterialOperation>(text).output), bitsOf(*c.value)) << c.text;
    } else {
      const std::optional<std::string> error = decodingError<MaterialOperation>(text);
      ASSERT_TRUE(error) << c.text;
      EXPECT_NE(error->find("output"), std::string::npos) << *error;
    }
  }
  // A JSON number beyond the double range is refused by the parser.
  EXPECT_TRUE(decodingError<MaterialOperation>(withRaw(operation, "/output", "1e400")));
  // The one double field.
  VantorelCheckpoint checkpoint;
  EXPECT_EQ(decode<VantorelCheckpoint>(withRaw(checkpoint, "/speed", "1")).speed, 1.0);
  EXPECT_EQ(decode<VantorelCheckpoint>(withRaw(checkpoint, "/speed", "1.0")).speed, 1.0);
  EXPECT_TRUE(decodingError<VantorelCheckpoint>(withRaw(checkpoint, "/speed", "true")));
}

// Every decimal a float or double field takes reads as std::from_chars reads it, to the bit, however it
// is written: short decimals near the limits of exact float arithmetic, long ones, exponents and signs.
TEST(CheckpointCodec, DecimalsReadAsFromCharsReadsThem) {
  std::vector<std::string> texts{
      "0",
      "-0",
      "0.0",
      "-0.0",
      "0e5",
      "-0e5",
      "-0E-0",
      "-0.000e+3",
      "1e0",
      "16777216",
      "16777217",
      "16777218",
      "16777216.5",
      "1677721.7",
      "167772.16e2",
      "1e10",
      "1e11",
      "1e-10",
      "1e-11",
      "16777216e10",
      "16777216e-10",
      "16777217e10",
      "0.0000000001",
      "0.00000000001",
      "99999999e-10",
      "0.1",
      "0.2",
      "0.3",
      "0.71",
      "-0.66",
      "3.4028235e38",
      "1.17549435e-38",
      "1.4e-45",
      "1e-45",
      "7e-46",
      "1.00000017881393432617187499",
      "0.1000000000000000000001",
      "1234567890123456789012345678901234567890e-30",
      "0.000000000000000000000000000000001e33",
      "1.0000000000000000000000000000000000000000000000000000000000000000000001",
      "9007199254740993",
      "9007199254740993.0",
      "2.2250738585072014e-308",
      "4.9e-324",
      "1.7976931348623157e308",
      "123456789012345678",
      "1234567890123456789",
      "0.5e1",
      "5E-1",
      "5e+1",
  };
  std::mt19937_64 random(20250325);
  for (int k = 0; k < 20000; ++k) {
    // Up to 12 digits with the point anywhere among them, an optional exponent and sign.
    const int digits = 1 + int(random() % 12);
    std::string text = random() % 2 ? "-" : "";
    std::string body;
    for (int d = 0; d < digits; ++d) body += char('0' + random() % 10);
    body = body.substr(std::min(body.find_first_not_of('0'), body.size() - 1)); // JSON: no leading zeros
    const std::size_t point = std::size_t(random() % (body.size() + 1));
    text += point == 0 ? std::string("0") : body.substr(0, point);
    if (point < body.size()) {
      text += '.';
      text += body.substr(point);
    }
    if (random() % 3 == 0) {
      text += 'e';
      text += std::to_string(int(random() % 41) - 20);
    }
    texts.push_back(text);
  }
  const MaterialOperation operation;
  const VantorelCheckpoint checkpoint;
  for (const std::string& text : texts) {
    float expectedFloat = 0;
    const auto readFloat = std::from_chars(text.data(), text.data() + text.size(), expectedFloat);
    ASSERT_EQ(readFloat.ptr, text.data() + text.size()) << text;
    if (readFloat.ec == std::errc()) {
      const float read = decode<MaterialOperation>(withRaw(operation, "/output", text)).output;
      EXPECT_EQ(bitsOf(read), bitsOf(expectedFloat)) << text;
    }
    double expectedDouble = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), expectedDouble).ec == std::errc()) {
      const double read = decode<VantorelCheckpoint>(withRaw(checkpoint, "/speed", text)).speed;
      EXPECT_EQ(std::bit_cast<uint64_t>(read), std::bit_cast<uint64_t>(expectedDouble)) << text;
    }
  }
}

TEST(CheckpointCodec, BooleanFieldsTakeOnlyBooleans) {
  const MaterialOperation operation;
  EXPECT_TRUE(decode<MaterialOperation>(withRaw(operation, "/bypassed", "true")).bypassed);
  EXPECT_FALSE(decode<MaterialOperation>(withRaw(operation, "/bypassed", "false")).bypassed);
  for (const char* text : {"1", "0", "null", "\"true\"", "[]", "{}"}) {
    const std::optional<std::string> error =
        decodingError<MaterialOperation>(withRaw(operation, "/bypassed", text));
    ASSERT_TRUE(error) << text;
    EXPECT_NE(error->find("bypassed"), std::string::npos) << *error;
  }
}

// Keys

TEST(CheckpointCodec, NullIsAbsentForOptionalKeysAndRefusedForRequiredOnes) {
  const VantorelCheckpoint checkpoint = workedCheckpoint();
  EXPECT_FALSE(
      decode<VantorelCheckpoint>(withRaw(checkpoint, "/material/installed", "null")).material->installed);
  EXPECT_FALSE(decode<VantorelCheckpoint>(withRaw(checkpoint, "/machine/servo", "null")).machine.servo);
  EXPECT_FALSE(
      decode<VantorelCheckpoint>(withRaw(checkpoint, "/inspectedProductID", "null")).inspectedProductID);
  EXPECT_FALSE(decode<VantorelCheckpoint>(withRaw(checkpoint, "/material", "null")).material);
  VantorelPacket packet = samplePacket();
  packet.servoSampleNM = 500;
  EXPECT_FALSE(decode<VantorelPacket>(withRaw(packet, "/servoSampleNM", "null")).servoSampleNM);
  EXPECT_EQ(decode<VantorelPacket>(withRaw(packet, "/servoSampleNM", "501")).servoSampleNM, 501);

  struct Case {
    std::string pointer;
    std::string text;
    std::string named; // the message names this path
  };
  const std::vector<Case> refused{
      {"/material/installed", "[]", "material.installed"},
      {"/material/installed", "3", "material.installed"},
      {"/machine/servo", "true", "machine.servo"},
      {"/materialWorkspace", "1", "materialWorkspace"},
      {"/returnFeed", "\"yes\"", "returnFeed"},
      {"/inspectedProductID", "1.5", "inspectedProductID"},
      {"/materialStation", "false", "materialStation"},
      {"/material", "[]", "material"},
      {"/machine/tick", "null", "machine.tick"},
      {"/machine/patch", "null", "machine.patch"},
      {"/material/pieces", "null", "material.pieces"},
      {"/format", "null", "format"},
      {"/machine/particles/0/servoSampleNM", "true", "machine.particles[0].servoSampleNM"},
      {"/material/products/1/components/2/history/0/tick", "null",
       "material.products[1].components[2].history[0].tick"},
  };
  for (const Case& c : refused) {
    const std::optional<std::string> error =
        decodingError<VantorelCheckpoint>(withRaw(checkpoint, c.pointer, c.text));
    ASSERT_TRUE(error) << c.pointer << " = " << c.text;
    EXPECT_NE(error->find("“" + c.named + "”"), std::string::npos) << *error;
  }
}

TEST(CheckpointCodec, MissingRequiredKeysAreNamed) {
  const VantorelCheckpoint checkpoint = workedCheckpoint();
  struct Case {
    std::string parent;
    std::string key;
    std::string message;
  };
  const std::vector<Case> cases{
      {"", "format", "The experiment has no key “format”."},
      {"", "machine", "The experiment has no key “machine”."},
      {"/machine/patch", "relayOut", "“machine.patch” has no key “relayOut”."},
      {"/machine/particles/2", "age", "“machine.particles[2]” has no key “age”."},
      {"/material/pieces/0", "priorPasses", "“material.pieces[0]” has no key “priorPasses”."},
      {"/material/installed", "flux", "“material.installed” has no key “flux”."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decodingError<VantorelCheckpoint>(without(checkpoint, c.parent, c.key)), c.message);
  // Optional keys may be missing.
  for (const char* key :
       {"material", "materialWorkspace", "materialStation", "returnFeed", "inspectedProductID"})
    EXPECT_FALSE(decodingError<VantorelCheckpoint>(without(checkpoint, "", key))) << key;
}

TEST(CheckpointCodec, UnknownKeysAreIgnoredAtEveryLevel) {
  const VantorelCheckpoint checkpoint = workedCheckpoint();
  json document = json::parse(encode(checkpoint));
  const json extra = json::parse(R"({"a":[1,{"b":"text","c":[null,true,-1.5e300]}],"d":{}})");
  for (const char* pointer :
       {"/extra", "/machine/Tuning", "/machine/patch/x", "/machine/servo/more", "/machine/particles/0/note",
        "/material/more", "/material/pieces/0/label", "/material/pieces/0/history/0/x",
        "/material/products/0/components/1/unknown", "/material/installed/components/0/history/0/extra"})
    document[json::json_pointer(pointer)] = extra;
  EXPECT_EQ(decode<VantorelCheckpoint>(document.dump()), checkpoint);

  // Deep nesting inside an ignored value costs neither stack nor frames.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  std::string text = encode(checkpoint);
  text.insert(1, "\"deep\":" + deep + ",");
  EXPECT_EQ(decode<VantorelCheckpoint>(text), checkpoint);
}

TEST(CheckpointCodec, AKeyTwiceIsRefused) {
  std::string text = encode(VantorelPatch{});
  text.insert(1, "\"relayOut\":2,");
  EXPECT_EQ(decodingError<VantorelPatch>(text), "The experiment has the key “relayOut” more than once.");
}

TEST(CheckpointCodec, AKeyTwiceIsRefusedInEveryObjectEvenWhereKeysAreIgnored) {
  const VantorelCheckpoint checkpoint = workedCheckpoint();
  struct Case {
    const char* pointer; // where the raw value goes
    const char* raw;
    const char* error; // none: the text opens
  };
  for (const Case& c : {
           Case{"/zz", R"(1,"zz":2)", "The experiment has the key “zz” more than once."},
           Case{"/zz", R"(1,"\u007a\u007A":2)", "The experiment has the key “zz” more than once."},
           Case{"/machine/patch/x", R"(1,"y":2,"x":3)", "“machine.patch” has the key “x” more than once."},
           Case{"/material/pieces/0/note", R"(1,"note":1)",
                "“material.pieces[0]” has the key “note” more than once."},
           Case{"/zz", R"({"a":1,"b":{"a":1},"a":2})", "The experiment has the key “a” more than once."},
           Case{"/zz", R"([{"a":1},{"a":1,"\"":0,"\"":1}])",
                "The experiment has the key “\"” more than once."},
           Case{"/zz", R"({"":1,"":2})", "The experiment has the key “” more than once."},
           // The same name in different objects, or in an object and one nested in it, is no repeat.
           Case{"/zz", R"({"a":{"a":{"a":1}},"b":[{"a":1},{"a":2}]},"yy":{"a":1})", nullptr},
           Case{"/machine/patch/zz", R"(1,"machine":{},"patch":[{"zz":1}])", nullptr},
       }) {
    const std::optional<std::string> error =
        decodingError<VantorelCheckpoint>(withRaw(checkpoint, c.pointer, c.raw));
    if (c.error)
      EXPECT_EQ(error, c.error) << c.pointer << " " << c.raw;
    else
      EXPECT_EQ(error, std::nullopt) << c.pointer << " " << c.raw;
  }

  // Many keys, all different, open; the last of them repeated does not.
  std::string many = "1";
  for (int k = 0; k < 5000; ++k) many += ",\"k" + std::to_string(k) + "\":" + std::to_string(k);
  EXPECT_EQ(decodingError<VantorelCheckpoint>(withRaw(checkpoint, "/machine/more", many)), std::nullopt);
  EXPECT_EQ(decodingError<VantorelCheckpoint>(withRaw(checkpoint, "/machine/more", many + ",\"k4999\":0")),
            "“machine” has the key “k4999” more than once.");
}

// A key given again is found however many keys come before it and wherever the two are written: as
// the first, second or a later key, after an object's first few keys and after many, nested, across
// 4096-byte boundaries, and spelled with escapes that stand for the same bytes.
TEST(CheckpointCodec, ARepeatedIgnoredKeyIsFoundWhereverItComesAndHoweverItIsWritten) {
  const auto objectOf = [](const std::vector<std::string>& keys) {
    std::string text = "{";
    for (const std::string& key : keys) text += "\"" + key + "\":0,";
    text.back() = '}';
    return text;
  };
  const auto refusal = [](const std::string& raw) {
    std::string text = encode(VantorelPatch{});
    text.insert(1, "\"note\":" + raw + ",");
    return decodingError<VantorelPatch>(text);
  };
  const auto repeatedKey = [](const std::string& shown) {
    return "The experiment has the key “" + shown + "” more than once.";
  };
  for (const std::size_t count : {1, 2, 3, 16, 127, 128, 129, 300, 20000}) {
    std::vector<std::string> keys;
    for (std::size_t k = 0; k < count; ++k) keys.push_back("key" + std::to_string(k));
    ASSERT_EQ(refusal(objectOf(keys)), std::nullopt) << count;
    for (const std::size_t again : {std::size_t(0), std::size_t(1), count / 2, count - 1}) {
      if (again >= count) continue;
      std::vector<std::string> twice = keys;
      twice.push_back(keys[again]);
      EXPECT_EQ(refusal(objectOf(twice)), repeatedKey(keys[again])) << count << " " << again;
      // Spelled otherwise, and the other way round.
      twice.back() = "\\u006B" + keys[again].substr(1);
      EXPECT_EQ(refusal(objectOf(twice)), repeatedKey(keys[again])) << count << " " << again;
      std::swap(twice[again], twice.back());
      EXPECT_EQ(refusal(objectOf(twice)), repeatedKey(keys[again])) << count << " " << again;
      // Nested in arrays and objects, also inside a record's own object.
      twice.back() = keys[again];
      EXPECT_EQ(refusal("[{\"a\":[" + objectOf(twice) + "]}]"), repeatedKey(keys[again])) << count;
      const std::string inner = objectOf(twice);
      EXPECT_EQ(decodingError<VantorelPatch>(
                    withRaw(VantorelPatch{}, "/x", "1," + inner.substr(1, inner.size() - 2))),
                repeatedKey(keys[again]))
          << count;
    }
  }

  struct Spelling {
    std::string first, second;
    bool same;
  };
  for (const Spelling& c : std::vector<Spelling>{
           {"ab", "a\\u0062", true},
           {"a\\/b", "a/b", true},
           {"\\u00e9", "\xC3\xA9", true},
           {"\\u00E9x", "\xC3\xA9x", true},
           {"\\ud83d\\ude00", "\xF0\x9F\x98\x80", true},
           {"\\\"\\\\\\b\\f\\n\\r\\t", "\\u0022\\u005C\\u0008\\u000C\\u000A\\u000D\\u0009", true},
           {"ab", "a\\u0062c", false},
           {"a\\u0062", "a\\u0062c", false},
           {"a\\u0062c", "a\\u0062", false},
           {"", "\\u0000", false},
           {"\\u00e9", "\xC3\xA8", false},
           {"\\ud83d\\ude00", "\\ud83d\\ude01", false},
       }) {
    // As the first two keys, and as two later ones of an object of many.
    std::vector<std::string> keys{c.first, c.second};
    // Not "k" + std::to_string(k): GCC 12 at -O3 reports a false overlap in that string's insert.
    for (int k = 0; k < 400; ++k) keys.push_back(std::string("k").append(std::to_string(k)));
    EXPECT_EQ(refusal(objectOf(keys)).has_value(), c.same) << c.first << " " << c.second;
    std::rotate(keys.begin(), keys.begin() + 2, keys.end() - 100);
    EXPECT_EQ(refusal(objectOf(keys)).has_value(), c.same) << c.first << " " << c.second;
  }

  // After objects inside an object have opened and closed, its keys are its own still, however many it
  // has and however deep the objects around it are; a key of an inner object is none of its.
  const std::string children = R"([{"a":0,"b":{"key0":0,"c":[{"d":0,"e":0}]}},{"a":0,"key1":{}}])";
  for (const std::size_t count : {1, 2, 31, 32, 33, 127, 128, 129, 300}) {
    const auto object = [&](std::size_t again) { // again == count: no key is repeated
      std::string text = "{";
      for (std::size_t k = 0; k < count; ++k)
        text += "\"key" + std::to_string(k) + "\":" + (k == count / 2 ? children : "0") + ",";
      text += "\"last\":" + children;
      if (again < count) text += ",\"key" + std::to_string(again) + "\":0";
      return text + "}";
    };
    EXPECT_EQ(refusal(object(count)), std::nullopt) << count;
    for (const std::size_t again : {std::size_t(0), count / 2, count - 1})
      EXPECT_EQ(refusal(object(again)), repeatedKey("key" + std::to_string(again))) << count << " " << again;
    for (const std::size_t around : {3, 40, 200}) {
      std::string outer = "{";
      for (std::size_t k = 0; k < around; ++k) outer += "\"o" + std::to_string(k) + "\":0,";
      EXPECT_EQ(refusal(outer + "\"inner\":" + object(count) + ",\"o" + std::to_string(around) + "\":0}"),
                std::nullopt)
          << count << " " << around;
      EXPECT_EQ(refusal(outer + "\"inner\":" + object(count) + ",\"o1\":0}"),
                repeatedKey(around > 1 ? "o1" : ""))
          << count << " " << around;
    }
  }

  // Deep enough that what is held of the objects around crosses the edges of the blocks it is held in,
  // at the inner object's keys and at those of the one around it once the inner one has closed.
  std::vector<std::string> hundred;
  for (int k = 0; k < 100; ++k) hundred.push_back("k" + std::to_string(k));
  std::vector<std::string> hundredTwice = hundred;
  hundredTwice.push_back("k50");
  for (const std::size_t depth : {1990, 2040, 2047, 2048, 4000, 4090, 4095, 4096, 4100}) {
    std::string around;
    for (std::size_t k = 0; k < depth; ++k) around += "{\"a\":0,\"b\":";
    const auto nested = [&](const std::string& inner, const std::string& after) {
      return around + inner + after + "}" + std::string(depth - 1, '}');
    };
    EXPECT_EQ(refusal(nested(objectOf(hundred), ",\"c\":0")), std::nullopt) << depth;
    EXPECT_EQ(refusal(nested(objectOf(hundredTwice), "")), repeatedKey("k50")) << depth;
    EXPECT_EQ(refusal(nested(objectOf(hundred), ",\"a\":0")), repeatedKey("a")) << depth;
  }

  // Long keys, the first of them escaped, across 4096-byte boundaries: compared where they are written.
  const std::string long1 = std::string(5000, 'x') + "1";
  for (std::size_t shift = 0; shift < 24; ++shift) {
    const std::string padding(4090 + shift, ' ');
    const std::vector<std::string> keys{"\\u0078" + long1.substr(1), long1.substr(0, 5000) + "2", long1};
    EXPECT_EQ(refusal(padding + objectOf(keys)), repeatedKey(std::string(64, 'x') + "…")) << shift;
    EXPECT_EQ(refusal(padding + objectOf({keys[0], keys[1], "k"})), std::nullopt) << shift;
  }
  // A long key among many, given again at the end and spelled otherwise.
  std::vector<std::string> withLong{long1};
  withLong.insert(withLong.end(), hundred.begin(), hundred.end());
  withLong.insert(withLong.end(), hundred.begin(), hundred.end());
  for (std::size_t k = 101; k < withLong.size(); ++k) withLong[k] += "x";
  EXPECT_EQ(refusal(objectOf(withLong)), std::nullopt);
  withLong.push_back("\\u0078" + long1.substr(1));
  EXPECT_EQ(refusal(objectOf(withLong)), repeatedKey(std::string(64, 'x') + "…"));
}

// Text of the file that a refusal quotes reaches the user's alert: it holds no NUL (which would end the
// message for a reader of C strings) nor any other control character as it is, and it is cut between
// characters, so that the message is valid UTF-8 and shows what the file holds.
TEST(CheckpointCodec, RefusalsQuoteTheFilesTextEscapedAndCutBetweenCharacters) {
  struct Case {
    std::string key; // as written in the file, given twice
    std::string shown;
  };
  const std::string x62(62, 'x');
  std::string tenDels;
  for (int k = 0; k < 10; ++k) tenDels += "\\u007F";
  const std::vector<Case> cases{
      {"\\u0000", "\\u0000"},
      {"a\\u0000b", "a\\u0000b"},
      {"two\\nlines", "two\\nlines"},
      {"\\b\\t\\f\\r", "\\b\\t\\f\\r"},
      {"\\u0001\\u001b\\u001F", "\\u0001\\u001B\\u001F"},
      {"del\x7F", "del\\u007F"},
      {"del\\u007f", "del\\u007F"},
      // A backslash of the key is shown as one too, so that "\n" above reads one way only.
      {"back\\\\nslash", "back\\\\nslash"},
      {"\\\"quoted\\\"", "\"quoted\""},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\\u00e9\\u20AC\\ud83d\\ude00", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      // At most 64 bytes are shown, of whole characters and whole escapes.
      {x62 + "\xC3\xA9", x62 + "\xC3\xA9"},
      {x62 + "\xC3\xA9y", x62 + "\xC3\xA9…"},
      {"x" + x62 + "\xC3\xA9", "x" + x62 + "…"},
      {x62 + "\xE2\x82\xAC", x62 + "…"},
      {"x" + x62 + "\\ud83d\\ude00", "x" + x62 + "…"},
      {"xx" + x62 + "\xF0\x9F\x98\x80", "xx" + x62 + "…"},
      {x62.substr(4) + "\\u0000", x62.substr(4) + "\\u0000"},
      {x62.substr(3) + "\\u0000", x62.substr(3) + "…"},
      {x62 + "\\n", x62 + "\\n"},
      {"x" + x62 + "\\n", "x" + x62 + "…"},
      {std::string(100, '\x7F'), tenDels + "…"},
  };
  for (const Case& c : cases) {
    std::string text = encode(VantorelPatch{});
    text.insert(1, "\"note\":{\"" + c.key + "\":0,\"" + c.key + "\":1},");
    EXPECT_EQ(decodingError<VantorelPatch>(text),
              "The experiment has the key “" + c.shown + "” more than once.")
        << c.key;
  }

  // Numbers are quoted through the same rule, cut with a mark where they are long.
  const std::string digits = "1" + std::string(99, '0');
  EXPECT_EQ(decodingError<VantorelPatch>(withRaw(VantorelPatch{}, "/relayOut", digits)),
            "“relayOut” must be a 64-bit integer; " + digits.substr(0, 64) + "… does not fit.");
  EXPECT_EQ(decodingError<VantorelPatch>(withRaw(VantorelPatch{}, "/relayOut", digits + ".5")),
            "“relayOut” must be a 64-bit integer; " + digits.substr(0, 64) + "… is not a whole number.");
  const std::optional<std::string> beyond =
      decodingError<VantorelPatch>(withRaw(VantorelPatch{}, "/note", "1" + std::string(400, '0')));
  ASSERT_TRUE(beyond);
  EXPECT_NE(
      beyond->find(": the number " + ("1" + std::string(63, '0')) + "… is beyond the range of a double"),
      std::string::npos)
      << *beyond;
}

// Ignored values of any shape are read, and their keys checked, within the text's own size again: the
// duplicate check costs only where an object really has keys, never a set per level.
TEST(CheckpointCodec, IgnoredValuesOfAnyShapeCostAtMostTheirTextAgain) {
  const auto repeated = [](const std::string& part, std::size_t n) {
    std::string text;
    text.reserve(part.size() * n);
    for (std::size_t k = 0; k < n; ++k) text += part;
    return text;
  };
  const auto keys = [](std::size_t n, const char* format) {
    std::string text;
    char key[32];
    for (std::size_t k = 0; k < n; ++k) {
      std::snprintf(key, sizeof key, format, k);
      text += key;
    }
    return text;
  };
  std::string letters; // sixteen one-letter keys
  for (char c = 'a'; c < 'q'; ++c) letters += std::string("\"") + c + "\":0,";
  // The 128 shortest distinct keys after the empty one: those of one printable byte, then some of two.
  std::string shortest;
  for (char c = ' '; c <= '~'; ++c)
    if (c != '"' && c != '\\') shortest += std::string("\"") + c + "\":0,";
  for (char c = 'a'; c <= 'z'; ++c) shortest += std::string("\"") + c + c + "\":0,";
  for (char c = 'A'; c <= 'I'; ++c) shortest += std::string("\"") + c + c + "\":0,";
  struct Case {
    const char* name;
    std::string raw; // the ignored value
    bool closed = true;
  };
  const std::size_t n = 200000;
  const std::vector<Case> cases{
      {"objects in objects", repeated("{\"a\":", n) + "0" + repeated("}", n)},
      {"objects of an empty key", repeated("{\"\":", n) + "0" + repeated("}", n)},
      {"objects of two keys", repeated("{\"a\":0,\"b\":", n) + "0" + repeated("}", n)},
      {"objects in arrays", repeated("[{\"a\":", n) + "0" + repeated("}]", n)},
      {"objects of seventeen keys", repeated("{" + letters + "\"z\":", n / 16) + "0" + repeated("}", n / 16)},
      {"an object of many keys", "{" + keys(n, "\"k%zu\":0,") + "\"end\":0}"},
      {"an object of many short keys", "{" + keys(n, "\"%zx\":0,") + "\"end\":0}"},
      {"an object of many escaped keys", "{" + keys(n, "\"\\u006b%zu\":0,") + "\"end\":0}"},
      {"one long escaped key", "{\"\\u0078" + std::string(2 << 20, 'x') + "\":0}"},
      {"objects of 129 short keys in objects",
       repeated("{" + keys(128, "\"%zx\":0,") + "\"zz\":", 1000) + "0" + repeated("}", 1000)},
      {"objects of many keys in objects",
       repeated("{" + keys(100, "\"k%zu\":0,") + "\"next\":", 2000) + "0" + repeated("}", 2000)},
      {"objects of an empty key, never closed", repeated("{\"\":", n), false},
      {"objects of 33 keys, never closed", repeated("{" + keys(32, "\"%zx\":0,") + "\"zz\":", n / 32), false},
      {"objects of the 129 shortest keys, never closed", repeated("{" + shortest + "\"\":", 1000), false},
  };
  for (const Case& c : cases) {
    std::string text = encode(VantorelPatch{});
    if (c.closed)
      text.insert(1, "\"note\":" + c.raw + ",");
    else
      text = "{\"note\":" + c.raw;
    VantorelPatch patch;
    const std::size_t peak = peakAllocation([&] {
      if (c.closed)
        patch = decode<VantorelPatch>(text);
      else
        EXPECT_THROW(patch = decode<VantorelPatch>(text), DecodingError) << c.name;
    });
    EXPECT_LE(peak, text.size()) << c.name << ": " << double(peak) / double(text.size()) << " times the text";
  }
}

TEST(CheckpointCodec, ArraysOfFixedLengthAreRefusedWithAnyOtherLength) {
  const VantorelCheckpoint checkpoint = workedCheckpoint();
  struct Case {
    std::string pointer;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases{
      {"/machine/stationVisits", "[1,0,0,0,0]", "“machine.stationVisits” must have 6 entries, not 5."},
      {"/machine/lastEvents", "[0,0,0,0,0,0,0]", "“machine.lastEvents” must have 6 entries, not more."},
      {"/machine/particles/0/currentPosition", "[0,0]",
       "“machine.particles[0].currentPosition” must have 3 entries, not 2."},
      {"/machine/particles/0/previousPosition", "[0,0,0,0]",
       "“machine.particles[0].previousPosition” must have 3 entries, not more."},
      {"/material/drive", "[0.5]", "“material.drive” must have 8 entries, not 1."},
      {"/material/links/3", "[0,0,0,0,0,0,0]", "“material.links[3]” must have 8 entries, not 7."},
      {"/material/routes", "[[0,7],[0,7]]", "“material.routes” must have 3 entries, not 2."},
      {"/material/products/0/components", "[]",
       "“material.products[0].components” must have 3 entries, not 0."},
      {"/material/positions/2", "{}",
       "“material.positions[2]” must be an array of 3 numbers, not an object."},
      {"/material/bypass/1", "0", "“material.bypass[1]” must be true or false, not a number."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decodingError<VantorelCheckpoint>(withRaw(checkpoint, c.pointer, c.text)), c.message)
        << c.pointer;
}

TEST(CheckpointCodec, OverlongArraysAreCutOneEntryPastTheValidLength) {
  MaterialPiece piece = workedLab().pieces.front();
  std::string marks = "[1";
  for (int k = 0; k < 99999; ++k) marks += ",2";
  marks += "]";
  const MaterialPiece back = decode<MaterialPiece>(withRaw(piece, "/marks", marks));
  EXPECT_EQ(back.marks.size(), 65u);
  EXPECT_EQ(
      decode<MaterialPiece>(withRaw(piece, "/itinerary", "[0,1,2,3,4,5,6,1,2,3,4,5,7]")).itinerary.size(),
      11u);
  // Entries past the cut are still read.
  EXPECT_EQ(
      decodingError<MaterialPiece>(withRaw(piece, "/marks", marks.substr(0, marks.size() - 1) + ",true]")),
      "“marks[100000]” must be an integer, not true.");

  // The laboratory's routes are cut alike, row by row.
  const MaterialLab lab = MaterialLab::init();
  std::string route = "[0";
  for (int k = 0; k < 99999; ++k) route += ",1";
  route += "]";
  const MaterialLab cut = decode<MaterialLab>(withRaw(lab, "/routes/1", route));
  EXPECT_EQ(cut.routes[1].size(), 11u);
  EXPECT_EQ(cut.routes[0], lab.routes[0]);
  EXPECT_EQ(cut.routes[2], lab.routes[2]);
  EXPECT_EQ(
      decodingError<MaterialLab>(withRaw(lab, "/routes/2", route.substr(0, route.size() - 1) + ",0.5]")),
      "“routes[2][100000]” must be a 64-bit integer; 0.5 is not a whole number.");
}

TEST(CheckpointCodec, TextThatIsNoObjectIsRefused) {
  for (const char* text : {"", " ", "{", "{\"format\":2", "nul", "{\"format\":2,}", "{'a':1}", "\xff"}) {
    const std::optional<std::string> error = decodingError<VantorelCheckpoint>(text);
    ASSERT_TRUE(error) << text;
    EXPECT_EQ(error->rfind("The file is not valid JSON", 0), 0u) << *error;
    EXPECT_LT(error->size(), 400u);
  }
  const std::string whole = encode(VantorelCheckpoint{});
  EXPECT_TRUE(decodingError<VantorelCheckpoint>(whole + " {}"));
  EXPECT_TRUE(decodingError<VantorelCheckpoint>(whole + "x"));
  // A NUL byte would end the parser's input early and hide what follows it.
  for (const std::string& text : {whole + std::string(1, '\0') + "not json {{{", whole + std::string(1, '\0'),
                                  std::string(1, '\0') + whole})
    EXPECT_EQ(
        decodingError<VantorelCheckpoint>(text).value_or("accepted").rfind("The file is not valid JSON", 0),
        0u);
  EXPECT_EQ(decode<VantorelCheckpoint>(" \n" + whole + "\t\r\n "), VantorelCheckpoint{});
  EXPECT_EQ(decodingError<VantorelCheckpoint>("[]"), "The experiment must be an object, not an array.");
  EXPECT_EQ(decodingError<VantorelCheckpoint>("2"), "The experiment must be an object, not a number.");
  EXPECT_EQ(decodingError<VantorelCheckpoint>("\"x\""), "The experiment must not be a string.");
  EXPECT_EQ(decodingError<VantorelCheckpoint>("null"), "The experiment must be an object, not null.");
  // A long broken token is not quoted whole.
  const std::string longString = "{\"a\":\"" + std::string(1 << 20, 'x');
  EXPECT_LT(decodingError<VantorelCheckpoint>(longString)->size(), 400u);
}

// Writing

TEST(CheckpointCodec, NonFiniteNumbersAreRefusedNamingTheirKey) {
  struct Case {
    std::function<void(VantorelCheckpoint&)> change;
    std::string named;
  };
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases{
      {[](auto& c) { c.machine.tuning = nan; }, "machine.tuning"},
      {[](auto& c) { c.speed = std::numeric_limits<double>::infinity(); }, "speed"},
      {[](auto& c) { c.machine.particles[1].previousPosition.y = -inf; },
       "machine.particles[1].previousPosition[1]"},
      {[](auto& c) { c.material->links[2][5] = nan; }, "material.links[2][5]"},
      {[](auto& c) { c.material->installed->components[2].history[0].fraction = inf; },
       "material.installed.components[2].history[0].fraction"},
  };
  for (const Case& c : cases) {
    VantorelCheckpoint checkpoint = workedCheckpoint();
    c.change(checkpoint);
    try {
      encode(checkpoint);
      ADD_FAILURE() << c.named << " was written";
    } catch (const EncodingError& error) {
      EXPECT_EQ(std::string(error.what()),
                "“" + c.named + "” is not a finite number, which the file cannot hold.");
    }
  }
}

} // namespace vantorel::testing
