/*
 * Tests that decoding a patch refuses any text that is not strict JSON, even inside a value whose
 * key is ignored, and that it does so with a short message. They also check that keys are compared
 * after their escapes are decoded, that a byte order mark is accepted only at the very start, and
 * that very deep nesting is matched. patchWith puts the raw text under "note", ahead of four
 * well-formed patch fields. refusal runs the decode and returns the DecodingError message, or
 * nullopt when the decode succeeds.
 */
#include "instrument/JsonScanner.hpp"

#include "instrument/CheckpointCodec.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel::testing {
namespace {

// The patch's fields after an ignored key holding raw text, which may be anything.
std::string patchWith(const std::string& raw) {
  return "{\"note\":" + raw + ",\"prismAmber\":4,\"prismCyan\":3,\"relayOut\":5,\"mirrorOut\":1}";
}

// Only DecodingError is caught, so any other exception thrown by the decode fails the test instead
// of counting as a refusal.
std::optional<std::string> refusal(const std::string& text) {
  try {
    CheckpointCodec::decode<VantorelPatch>(text);
    return std::nullopt;
  } catch (const CheckpointCodec::DecodingError& error) {
    return std::string(error.what());
  }
}

} // namespace

// What JSON allows is read, even where its value is ignored; what it does not is refused as no JSON,
// with a short message.
TEST(JsonScanner, IgnoredValuesAreStillStrictJson) {
  struct Case {
    std::string raw;
    bool valid;
  };
  // Numbers beyond the 64-bit integer ranges are accepted, and so is the underflowing 1e-400.
  // Numbers whose magnitude overflows a double are refused, such as 1.8e308, 1e400 and a 1
  // followed by 400 zeros. Unescaped control characters, unknown or short escapes, unpaired
  // surrogate escapes and malformed raw UTF-8 are refused.
  const std::vector<Case> cases{
      {R"("plain")", true},
      {R"("\"\\\/\b\f\n\r\t")", true},
      {R"("\u00e9\uD83D\uDE00")", true},
      {"\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\"", true},
      {R"([1,-0,0.5,-2.5e-3,1E+2,18446744073709551616,-9223372036854775809,1e-400])", true},
      {R"({"a":{"b":[[],{}]},"c":null,"d":true,"e":false})", true},
      {"1.7976931348623157e308", true},
      {"-1e308", true},
      {"1.8e308", false},
      {"1e400", false},
      {"-1" + std::string(400, '0'), false},
      {"01", false},
      {"1.", false},
      {".5", false},
      {"+1", false},
      {"1e", false},
      {"-", false},
      {"tru", false},
      {"nulll", false},
      {"\"\x01\"", false},
      {"\"\t\"", false},
      {R"("\x")", false},
      {R"("\u12")", false},
      {R"("\uDE00")", false},
      {R"("\uD83D")", false},
      {R"("\uD83Dx")", false},
      {R"("\uD83D\u0041")", false},
      {"\"\x80\"", false},
      {"\"\xC0\xAF\"", false},
      {"\"\xE0\x80\xAF\"", false},
      {"\"\xED\xA0\x80\"", false},
      {"\"\xF4\x90\x80\x80\"", false},
      {"\"\xF5\x80\x80\x80\"", false},
      {"\"\xC3\"", false},
      {"[1,]", false},
      {"[1 2]", false},
      {"{\"a\"1}", false},
      {"{\"a\":1,}", false},
      {"{1:2}", false},
      {"[}", false},
      {"{]", false},
      {"[[[[", false},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> error = refusal(patchWith(c.raw));
    if (c.valid) {
      EXPECT_FALSE(error) << c.raw << ": " << error.value_or("");
    } else {
      ASSERT_TRUE(error) << c.raw;
      // rfind(prefix, 0) == 0 is a starts-with check. The size bound keeps the message short even
      // when the bad input, such as the 401-digit number, is long.
      EXPECT_EQ(error->rfind("The file is not valid JSON", 0), 0u) << *error;
      EXPECT_LT(error->size(), 400u) << *error;
    }
  }
}

TEST(JsonScanner, KeysAreComparedAsDecodedTextAndTheTextMayStartWithAByteOrderMark) {
  const std::string escaped = "{\"pri\\u0073mAmber\":4,\"prismCyan\":3,\"relayOut\":5,\"mirrorOut\":1}";
  EXPECT_EQ(CheckpointCodec::decode<VantorelPatch>(escaped).prismAmber, 4);
  EXPECT_EQ(
      refusal("{\"prismAmber\":4,\"pri\\u0073mAmber\":4,\"prismCyan\":3,\"relayOut\":5,\"mirrorOut\":1}"),
      "The experiment has the key “prismAmber” more than once.");
  // The three-byte mark is skipped only as the first bytes of the text. Two of its bytes, or a
  // space before it, make the text fail.
  EXPECT_EQ(CheckpointCodec::decode<VantorelPatch>("\xEF\xBB\xBF" + patchWith("1")).prismAmber, 4);
  EXPECT_TRUE(refusal("\xEF\xBB" + patchWith("1")));
  EXPECT_TRUE(refusal(" \xEF\xBB\xBF" + patchWith("1")));
}

// Deep nesting costs a bit per level: far deeper than any experiment, and it is still matched.
TEST(JsonScanner, DeepNestingIsMatchedLevelByLevel) {
  // 2^20 levels, 1048576 of '[' and as many of ']'.
  const std::size_t depth = 1 << 20;
  std::string nested(depth, '[');
  nested += std::string(depth, ']');
  EXPECT_FALSE(refusal(patchWith(nested)));
  // This index falls among the closers. One ']' becomes '}', which then faces an open '[' and must
  // be refused.
  nested[depth + 1000] = '}';
  EXPECT_TRUE(refusal(patchWith(nested)));
  std::string mixed;
  // This nests 5000 objects, each holding an array, for 10000 levels of alternating kinds.
  for (int k = 0; k < 5000; ++k) mixed += "{\"a\":[";
  for (int k = 0; k < 5000; ++k) mixed += "]}";
  EXPECT_FALSE(refusal(patchWith(mixed)));
}

} // namespace vantorel::testing
