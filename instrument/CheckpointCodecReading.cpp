#include "instrument/CheckpointCodec.hpp"
#include "instrument/CheckpointCodecFields.hpp"
#include "instrument/JsonScanner.hpp"
#include "instrument/UnknownKeys.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vantorel::CheckpointCodec {

namespace {

using namespace detail;

// The exact value of a JSON number's text when it is an integer: the digits and the decimal exponent
// are combined without rounding, so "1.0" is 1, "25e-1" is no integer and "1e30" does not fit.
struct ExactInteger {
  enum class Status { integer, fraction, tooLarge } status = Status::integer;
  bool negative = false;
  uint64_t magnitude = 0;
};

ExactInteger exactInteger(std::string_view text) {
  ExactInteger result;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    result.negative = true;
    ++i;
  }
  std::string digits; // significant digits, without leading zeros
  int64_t exponent = 0;
  bool fractional = false;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      fractional = true;
      continue;
    }
    if (fractional) exponent -= 1;
    if (digits.empty() && text[i] == '0') continue;
    digits += text[i];
  }
  if (i < text.size()) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    int64_t written = 0;
    for (; i < text.size(); ++i)
      written = std::min<int64_t>(written * 10 + (text[i] - '0'), int64_t(1) << 40);
    exponent += negativeExponent ? -written : written;
  }
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    exponent += 1;
  }
  if (digits.empty()) return result; // zero
  if (exponent < 0) {
    result.status = ExactInteger::Status::fraction;
    return result;
  }
  if (int64_t(digits.size()) + exponent > 20) {
    result.status = ExactInteger::Status::tooLarge;
    return result;
  }
  uint64_t value = 0;
  for (const char digit : digits) {
    if (__builtin_mul_overflow(value, uint64_t(10), &value) ||
        __builtin_add_overflow(value, uint64_t(digit - '0'), &value)) {
      result.status = ExactInteger::Status::tooLarge;
      return result;
    }
  }
  for (int64_t k = 0; k < exponent; ++k) {
    if (__builtin_mul_overflow(value, uint64_t(10), &value)) {
      result.status = ExactInteger::Status::tooLarge;
      return result;
    }
  }
  result.magnitude = value;
  return result;
}

struct Number {
  enum class Kind { negative, unsigned_, floating } kind;
  int64_t negative = 0;         // kind negative: a JSON integer below 0
  uint64_t unsigned_ = 0;       // kind unsigned_: a JSON integer of at least 0
  std::string_view text;        // kind floating: as written (a fraction, an exponent, or beyond 64 bits)
  JsonScanner::Decimal decimal; // kind floating: its digits and power of ten, when they fit

  // The nearest double of a floating number; the scanner has refused those beyond the double range, so
  // a value out of range is one too small for any double other than zero.
  double floating() const {
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc()) return text.starts_with('-') ? -0.0 : 0.0;
    return value;
  }

  std::string written() const {
    if (kind == Kind::negative) return std::to_string(negative);
    if (kind == Kind::unsigned_) return std::to_string(unsigned_);
    return JsonScanner::quotedText(text, 64);
  }
};

class Decoder;
struct Frame;

// Where the next value goes. No operations: the value is skipped (a key the record does not define).
struct SlotOps;
struct Slot {
  const SlotOps* ops = nullptr;
  void* target = nullptr;
};

struct SlotOps {
  void (*null)(void* target, Decoder& decoder);
  void (*boolean)(void* target, bool value, Decoder& decoder);
  void (*number)(void* target, const Number& value, Decoder& decoder);
  // The same for an integer as written, the common case, with its kind known where the value is read.
  void (*nonNegative)(void* target, uint64_t value, Decoder& decoder);
  void (*negative)(void* target, int64_t value, Decoder& decoder);
  void (*object)(void* target, Decoder& decoder); // pushes the frame that reads the object
  void (*array)(void* target, Decoder& decoder);  // pushes the frame that reads the array
};

// An object or array being read.
struct FrameOps {
  Slot (*element)(Frame& frame, Decoder& decoder); // arrays: the slot of the next entry
  void (*close)(Frame& frame, Decoder& decoder);
};

// A record's fields: each one's key, how its value is read and where it sits in the record, in the
// record's order.
struct RecordField {
  std::string_view name;
  JsonScanner::KeyText text; // the name again, as the scanner finds it in the text
  const SlotOps* ops;
  std::ptrdiff_t offset;
};
struct RecordTable {
  std::vector<RecordField> fields;
  uint64_t required = 0; // a bit per field that is not optional
};

struct Frame {
  const FrameOps* ops = nullptr;
  void* target = nullptr;
  bool isObject = false;
  uint64_t seen = 0;                   // objects: a bit per field read
  std::size_t count = 0;               // arrays: entries read
  std::size_t next = 0;                // objects: the field expected next
  void* scratch = nullptr;             // growing arrays: where their entries are gathered, while they are
  const RecordTable* table = nullptr;  // records: their fields
  const RecordField* fields = nullptr; // records: the table's fields, at hand
  std::size_t fieldCount = 0;
  std::string_view key;          // objects: the field being read, for messages
  bool holdsUnknownKeys = false; // records: keys it does not define have come, held in UnknownKeys
};

// Receives the parser's events and routes each value into the record being filled. Memory beyond the
// records is one frame per open object or array of the format, whose depth is fixed, and where the keys
// it does not define lie (UnknownKeys); a subtree under an unknown key is skipped by counting its depth.
class Decoder {
public:
  Decoder(Slot root, std::string_view text) : root(root), text(text), unknownKeys(text.data()) {
    frames.reserve(16); // deeper than the format nests
  }

  [[noreturn]] void fail(const std::string& what) { failAt(frames.size(), what); }
  // A message about the value at the path of the first depth frames.
  [[noreturn]] void failAt(std::size_t depth, const std::string& what) {
    const std::string at = path(depth);
    throw DecodingError(at.empty() ? "The experiment " + what : "“" + at + "” " + what);
  }
  [[noreturn]] void mismatch(const char* expected, const char* found) {
    fail(std::string("must be ") + expected + ", not " + found + ".");
  }

  // Where the value being read sits, from the first depth frames: "machine.particles[2].energy".
  std::string path(std::size_t depth) const {
    std::string path;
    for (std::size_t k = 0; k < depth && k < frames.size(); ++k) {
      const Frame& frame = frames[k];
      if (frame.isObject) {
        if (frame.key.empty()) continue;
        if (!path.empty()) path += '.';
        path += frame.key;
      } else {
        path += '[' + std::to_string(frame.count - 1) + ']';
      }
    }
    return path;
  }

  void push(const FrameOps* ops, void* target, bool isObject) {
    Frame& frame = frames.emplace_back();
    frame.ops = ops;
    frame.target = target;
    frame.isObject = isObject;
  }
  std::size_t depth() const { return frames.size(); }
  // The whole text, which a key may be read on into.
  std::string_view wholeText() const { return text; }
  Frame& top() { return frames.back(); }

  // Storage to gather the entries of an array of E in, so that its vector is made once at its final
  // size rather than grown entry by entry; one per open array of E, reused from array to array.
  template <typename E> std::vector<E>* openScratch() {
    Scratch<E>& scratch = scratchOf<E>();
    if (scratch.open == scratch.levels.size()) scratch.levels.emplace_back();
    return &scratch.levels[scratch.open++];
  }
  template <typename E> void closeScratch() { scratchOf<E>().open -= 1; }

  // The scanner's interface.
  void null() {
    if (const Slot slot = next(); slot.ops) slot.ops->null(slot.target, *this);
  }
  void boolean(bool value) {
    if (const Slot slot = next(); slot.ops) slot.ops->boolean(slot.target, value, *this);
  }
  void negative(int64_t value) {
    if (const Slot slot = next(); slot.ops) slot.ops->negative(slot.target, value, *this);
  }
  void nonNegative(uint64_t value) {
    if (const Slot slot = next(); slot.ops) slot.ops->nonNegative(slot.target, value, *this);
  }
  void floating(std::string_view text, JsonScanner::Decimal decimal) {
    number(Number{Number::Kind::floating, 0, 0, text, decimal});
  }
  void string() {
    if (const Slot slot = next(); slot.ops) fail("must not be a string.");
  }
  void startObject() {
    keyless = true;
    if (skipping > 0) {
      ++skipping;
      return;
    }
    const Slot slot = next();
    if (slot.ops)
      slot.ops->object(slot.target, *this);
    else
      skipping = 1;
  }
  void startArray() {
    if (skipping > 0) {
      ++skipping;
      return;
    }
    const Slot slot = next();
    if (slot.ops)
      slot.ops->array(slot.target, *this);
    else
      skipping = 1;
  }
  void key(std::string_view written, bool escaped) {
    const bool firstKey = keyless;
    keyless = false;
    const auto offset = uint32_t(written.data() - text.data());
    if (skipping == 0) {
      Frame& frame = frames.back();
      pending = recordKey(frame, written, escaped);
      if (pending.ops) return;
      if (!frame.holdsUnknownKeys) {
        frame.holdsUnknownKeys = true;
        unknownKeys.first(offset);
        return;
      }
    } else if (firstKey) {
      unknownKeys.first(offset);
      return;
    }
    if (!unknownKeys.later(offset)) repeatedUnknown(written);
  }
  // Files are written in the record's order: the field after the last one read is looked for first.
  const JsonScanner::KeyText* expectedKey() const {
    if (skipping > 0) return nullptr;
    const Frame& frame = frames.back();
    if (frame.next >= frame.fieldCount || !frame.fields[frame.next].text.usable()) return nullptr;
    return &frame.fields[frame.next].text;
  }
  void expectedKeyRead() {
    keyless = false;
    Frame& frame = frames.back();
    pending = fieldSlot(frame, frame.next);
  }
  void endObject() { close(true); }
  void endArray() { close(false); }
  [[noreturn]] void syntaxError(std::size_t offset, const std::string& what) {
    std::string message = what;
    if (message.size() > 240) message = message.substr(0, 240) + "…";
    const std::string near = path(frames.size());
    throw DecodingError("The file is not valid JSON" + (near.empty() ? "" : " near “" + near + "”") + ": " +
                        message + " (at byte " + std::to_string(offset) + ").");
  }

private:
  void number(const Number& value) {
    if (const Slot slot = next(); slot.ops) slot.ops->number(slot.target, value, *this);
  }

  void close(bool object) {
    // Only the innermost open object can have no key yet; the one around it, if any, has one.
    const bool hadKeys = object && !keyless;
    keyless = false;
    if (skipping > 0) {
      if (hadKeys) unknownKeys.close();
      --skipping;
      return;
    }
    Frame& frame = frames.back();
    if (frame.holdsUnknownKeys) unknownKeys.close();
    frame.ops->close(frame, *this);
    frames.pop_back();
  }

  // The slot of the value under a key of the record being read; none for a key it does not define.
  Slot recordKey(Frame& frame, std::string_view written, bool escaped) {
    const std::vector<RecordField>& fields = frame.table->fields;
    std::string decoded;
    std::string_view name = written;
    if (escaped) {
      // No field's name is longer: a key that stands for more is none of them.
      constexpr std::size_t longestName = 32;
      bool more = false;
      decoded = JsonScanner::decodedPrefix(written.data(), longestName, more);
      if (more) return Slot{};
      name = decoded;
    }
    // Files are written in the record's order, so the field after the last one read is tried first.
    std::size_t found = fields.size();
    if (frame.next < fields.size() && fields[frame.next].name == name) {
      found = frame.next;
    } else {
      for (std::size_t k = 0; k < fields.size(); ++k) {
        if (fields[k].name == name) {
          found = k;
          break;
        }
      }
    }
    if (found == fields.size()) return Slot{};
    return fieldSlot(frame, found);
  }

  // The slot of the record's field found under its key, which it must not have been given before.
  [[gnu::always_inline]] Slot fieldSlot(Frame& frame, std::size_t found) {
    const RecordField& field = frame.fields[found];
    const uint64_t bit = uint64_t(1) << found;
    if (frame.seen & bit) [[unlikely]]
      repeated(field.name);
    frame.seen |= bit;
    frame.key = field.name;
    frame.next = found + 1;
    return Slot{field.ops, static_cast<char*>(frame.target) + field.offset};
  }

  [[noreturn, gnu::noinline]] void repeated(std::string_view name) {
    failAt(frames.size() - 1, "has the key “" + std::string(name) + "” more than once.");
  }
  [[noreturn, gnu::noinline]] void repeatedUnknown(std::string_view written) {
    repeated(JsonScanner::quotedKey(written.data(), 64));
  }

  // The slot of the value that starts now.
  Slot next() {
    if (skipping > 0) return Slot{};
    if (frames.empty()) return root;
    Frame& frame = frames.back();
    if (frame.isObject) return pending;
    return frame.ops->element(frame, *this);
  }

  struct AnyScratch {
    virtual ~AnyScratch() = default;
  };
  template <typename E> struct Scratch : AnyScratch {
    std::deque<std::vector<E>> levels; // a deque keeps them in place as it grows
    std::size_t open = 0;
  };
  static std::size_t nextScratchIndex() {
    static std::atomic<std::size_t> count{0};
    return count++;
  }
  template <typename E> Scratch<E>& scratchOf() {
    static const std::size_t index = nextScratchIndex();
    if (index >= scratches.size()) scratches.resize(index + 1);
    if (!scratches[index]) scratches[index] = std::make_unique<Scratch<E>>();
    return static_cast<Scratch<E>&>(*scratches[index]);
  }

  Slot root;
  std::string_view text;
  std::vector<std::unique_ptr<AnyScratch>> scratches; // by entry type
  Slot pending;
  std::vector<Frame> frames;
  std::size_t skipping = 0; // depth inside a skipped value
  bool keyless = false;     // the innermost open object has no key yet
  UnknownKeys unknownKeys;
};

// How a value of type T is read; each specialisation defines what it accepts, everything else is a type
// mismatch naming `expected`.
template <typename T> struct Value;

template <typename T> const SlotOps* opsFor() {
  using Target = typename Value<T>::Target;
  static constexpr SlotOps ops{
      [](void* target, Decoder& decoder) {
        if constexpr (requires(Target & t, Decoder & d) { Value<T>::null(t, d); })
          Value<T>::null(*static_cast<Target*>(target), decoder);
        else
          decoder.mismatch(Value<T>::expected, "null");
      },
      [](void* target, bool value, Decoder& decoder) {
        if constexpr (requires(Target & t, Decoder & d) { Value<T>::boolean(t, true, d); })
          Value<T>::boolean(*static_cast<Target*>(target), value, decoder);
        else
          decoder.mismatch(Value<T>::expected, value ? "true" : "false");
      },
      [](void* target, const Number& value, Decoder& decoder) {
        if constexpr (requires(Target & t, const Number& n, Decoder& d) { Value<T>::number(t, n, d); })
          Value<T>::number(*static_cast<Target*>(target), value, decoder);
        else
          decoder.mismatch(Value<T>::expected, "a number");
      },
      [](void* target, uint64_t value, Decoder& decoder) {
        if constexpr (requires(Target & t, Decoder & d) { Value<T>::nonNegative(t, uint64_t(0), d); })
          Value<T>::nonNegative(*static_cast<Target*>(target), value, decoder);
        else if constexpr (requires(Target & t, const Number& n, Decoder& d) { Value<T>::number(t, n, d); })
          Value<T>::number(*static_cast<Target*>(target), Number{Number::Kind::unsigned_, 0, value, {}, {}},
                           decoder);
        else
          decoder.mismatch(Value<T>::expected, "a number");
      },
      [](void* target, int64_t value, Decoder& decoder) {
        if constexpr (requires(Target & t, Decoder & d) { Value<T>::negative(t, int64_t(0), d); })
          Value<T>::negative(*static_cast<Target*>(target), value, decoder);
        else if constexpr (requires(Target & t, const Number& n, Decoder& d) { Value<T>::number(t, n, d); })
          Value<T>::number(*static_cast<Target*>(target), Number{Number::Kind::negative, value, 0, {}, {}},
                           decoder);
        else
          decoder.mismatch(Value<T>::expected, "a number");
      },
      [](void* target, Decoder& decoder) {
        if constexpr (requires(Target & t, Decoder & d) { Value<T>::object(t, d); })
          Value<T>::object(*static_cast<Target*>(target), decoder);
        else
          decoder.mismatch(Value<T>::expected, "an object");
      },
      [](void* target, Decoder& decoder) {
        if constexpr (requires(Target & t, Decoder & d) { Value<T>::array(t, d); })
          Value<T>::array(*static_cast<Target*>(target), decoder);
        else
          decoder.mismatch(Value<T>::expected, "an array");
      },
  };
  return &ops;
}

template <typename T> Slot slotOf(T& target) {
  return Slot{opsFor<T>(), &target};
}

template <typename E, std::size_t N> struct KeptVector {};

template <typename E, std::size_t N> Slot slotOf(std::vector<E>& target, Keep<N>) {
  return Slot{opsFor<KeptVector<E, N>>(), &target};
}

template <> struct Value<bool> {
  using Target = bool;
  static constexpr const char* expected = "true or false";
  static void boolean(bool& target, bool value, Decoder&) { target = value; }
};

// Integer fields: see the file comment for what is accepted.
uint64_t integerMagnitude(const Number& value, Decoder& decoder, const char* type, bool& negative) {
  if (value.kind == Number::Kind::negative) {
    negative = value.negative < 0;
    return negative ? uint64_t(0) - uint64_t(value.negative) : 0;
  }
  if (value.kind == Number::Kind::unsigned_) {
    negative = false;
    return value.unsigned_;
  }
  const ExactInteger exact = exactInteger(value.text);
  if (exact.status == ExactInteger::Status::fraction)
    decoder.fail("must be " + std::string(type) + "; " + value.written() + " is not a whole number.");
  if (exact.status == ExactInteger::Status::tooLarge)
    decoder.fail("must be " + std::string(type) + "; " + value.written() + " does not fit.");
  negative = exact.negative && exact.magnitude != 0;
  return exact.magnitude;
}

template <> struct Value<int64_t> {
  using Target = int64_t;
  static constexpr const char* expected = "an integer";
  // Integers as written, the common case; the scanner gives negative ones only when they fit.
  static void negative(int64_t& target, int64_t value, Decoder&) { target = value; }
  static void nonNegative(int64_t& target, uint64_t value, Decoder& decoder) {
    if (value <= uint64_t(std::numeric_limits<int64_t>::max()))
      target = int64_t(value);
    else
      number(target, Number{Number::Kind::unsigned_, 0, value, {}, {}}, decoder);
  }
  // Any other number: one beyond 63 bits, or written with a fraction or an exponent.
  static void number(int64_t& target, const Number& value, Decoder& decoder) {
    constexpr const char* type = "a 64-bit integer";
    bool negative = false;
    const uint64_t magnitude = integerMagnitude(value, decoder, type, negative);
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    if (magnitude > limit)
      decoder.fail("must be " + std::string(type) + "; " + value.written() + " does not fit.");
    target = negative ? int64_t(uint64_t(0) - magnitude) : int64_t(magnitude);
  }
};

template <> struct Value<uint64_t> {
  using Target = uint64_t;
  static constexpr const char* expected = "an unsigned integer";
  static void nonNegative(uint64_t& target, uint64_t value, Decoder&) { target = value; }
  static void number(uint64_t& target, const Number& value, Decoder& decoder) {
    constexpr const char* type = "an unsigned 64-bit integer";
    bool negative = false;
    const uint64_t magnitude = integerMagnitude(value, decoder, type, negative);
    if (negative) decoder.fail("must be " + std::string(type) + "; " + value.written() + " is negative.");
    target = magnitude;
  }
};

// The float nearest to a decimal whose digits make an integer of at most 2^24 and whose power of ten
// is at most 10 either way, or none for any other decimal. Both are floats exactly then, so one float
// multiplication or division rounds the value once, to the nearest float (what the written numbers of
// the program's own files are, nearly all).
std::optional<float> exactFloat(const Number& value) {
  static constexpr float powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const JsonScanner::Decimal& decimal = value.decimal;
  if (!decimal.exact || decimal.significand > uint64_t(1) << 24 || decimal.exponent < -10 ||
      decimal.exponent > 10)
    return std::nullopt;
  float result = float(decimal.significand);
  result = decimal.exponent < 0 ? result / powers[-decimal.exponent] : result * powers[decimal.exponent];
  return value.text.starts_with('-') ? -result : result;
}

template <> struct Value<float> {
  using Target = float;
  static constexpr const char* expected = "a number";
  static void negative(float& target, int64_t value, Decoder&) { target = float(value); }
  static void nonNegative(float& target, uint64_t value, Decoder&) { target = float(value); }
  static void number(float& target, const Number& value, Decoder& decoder) {
    // Integers convert to the nearest float; decimals are rounded once, from the text.
    if (value.kind == Number::Kind::negative) return negative(target, value.negative, decoder);
    if (value.kind == Number::Kind::unsigned_) return nonNegative(target, value.unsigned_, decoder);
    if (const std::optional<float> exact = exactFloat(value)) {
      target = *exact;
      return;
    }
    float parsed = 0;
    const auto result = std::from_chars(value.text.data(), value.text.data() + value.text.size(), parsed);
    if (result.ec == std::errc::result_out_of_range) {
      // Below the smallest float the nearest value is a tiny one or zero; above the largest there is none.
      if (std::fabs(value.floating()) >= 1.0)
        decoder.fail("must be a 32-bit number; " + value.written() + " is out of its range.");
      parsed = float(value.floating());
    } else if (result.ec != std::errc() || result.ptr != value.text.data() + value.text.size()) {
      decoder.fail("must be a number; " + value.written() + " cannot be read.");
    }
    target = parsed;
  }
};

template <> struct Value<double> {
  using Target = double;
  static constexpr const char* expected = "a number";
  static void negative(double& target, int64_t value, Decoder&) { target = double(value); }
  static void nonNegative(double& target, uint64_t value, Decoder&) { target = double(value); }
  static void number(double& target, const Number& value, Decoder& decoder) {
    if (value.kind == Number::Kind::negative)
      negative(target, value.negative, decoder);
    else if (value.kind == Number::Kind::unsigned_)
      nonNegative(target, value.unsigned_, decoder);
    else
      target = value.floating(); // the scanner has already refused a number beyond the double range
  }
};

template <typename E> struct Value<std::optional<E>> {
  using Target = std::optional<E>;
  static constexpr const char* expected = Value<E>::expected;
  // Emplaced from a value: clang judges a nested record with member initialisers (ServoState) not
  // default-constructible inside std::optional.
  static E* fresh(Target& target) { return &target.emplace(E{}); }
  static void null(Target& target, Decoder&) { target.reset(); }
  static void boolean(Target& target, bool value, Decoder& decoder) {
    opsFor<E>()->boolean(fresh(target), value, decoder);
  }
  static void number(Target& target, const Number& value, Decoder& decoder) {
    opsFor<E>()->number(fresh(target), value, decoder);
  }
  static void object(Target& target, Decoder& decoder) { opsFor<E>()->object(fresh(target), decoder); }
  static void array(Target& target, Decoder& decoder) { opsFor<E>()->array(fresh(target), decoder); }
};

// A fixed number of entries: std::array and the three coordinates of a vector. Extra is passed on to
// each entry's slot (a Keep for rows that are kept short).
template <typename Container, typename E, std::size_t N, typename... Extra> struct FixedArray {
  static E& at(Container& c, std::size_t k) {
    if constexpr (std::is_same_v<Container, glm::vec3>)
      return c[glm::length_t(k)];
    else
      return c[k];
  }
  static Slot element(Frame& frame, Decoder& decoder) {
    if (frame.count == N) {
      frame.count += 1;
      decoder.failAt(decoder.depth() - 1, "must have " + std::to_string(N) + " entries, not more.");
    }
    frame.count += 1;
    return slotOf(at(*static_cast<Container*>(frame.target), frame.count - 1), Extra{}...);
  }
  static void close(Frame& frame, Decoder& decoder) {
    if (frame.count != N)
      decoder.failAt(decoder.depth() - 1,
                     "must have " + std::to_string(N) + " entries, not " + std::to_string(frame.count) + ".");
  }
  static constexpr FrameOps ops{&element, &close};
  static void array(Container& target, Decoder& decoder) { decoder.push(&ops, &target, false); }
};

template <> struct Value<glm::vec3> : FixedArray<glm::vec3, float, 3> {
  using Target = glm::vec3;
  static constexpr const char* expected = "an array of 3 numbers";
};

template <typename E, std::size_t N> struct Value<std::array<E, N>> : FixedArray<std::array<E, N>, E, N> {
  using Target = std::array<E, N>;
  static constexpr const char* expected = "an array";
};

// A fixed number of rows, each kept to at most Limit entries (the laboratory's routes).
template <typename E, std::size_t N, std::size_t Limit> struct KeptRows {};

template <typename E, std::size_t N, std::size_t Limit>
Slot slotOf(std::array<std::vector<E>, N>& target, Keep<Limit>) {
  return Slot{opsFor<KeptRows<E, N, Limit>>(), &target};
}

template <typename E, std::size_t N, std::size_t Limit>
struct Value<KeptRows<E, N, Limit>>
    : FixedArray<std::array<std::vector<E>, N>, std::vector<E>, N, Keep<Limit>> {
  using Target = std::array<std::vector<E>, N>;
  static constexpr const char* expected = "an array";
};

// The entries of an array are gathered first and moved into a vector of the final size at its end. A
// long array (packets by the million) moves what it has gathered early and then grows its own vector,
// so the gathering never holds more than a few entries.
constexpr std::size_t entriesGathered = 256;

template <typename E, std::size_t Limit> struct GrowingArray {
  static Slot element(Frame& frame, Decoder& decoder) {
    frame.count += 1;
    if (frame.scratch && static_cast<std::vector<E>*>(frame.scratch)->size() == entriesGathered)
      release(frame, decoder);
    auto& values = *static_cast<std::vector<E>*>(frame.scratch ? frame.scratch : frame.target);
    // Past the limit each entry is read into the last one kept.
    if (values.size() < Limit) values.emplace_back();
    return slotOf(values.back());
  }
  // Moves the gathered entries into the array's vector, which takes any further entries itself.
  static void release(Frame& frame, Decoder& decoder) {
    auto& gathered = *static_cast<std::vector<E>*>(frame.scratch);
    auto& values = *static_cast<std::vector<E>*>(frame.target);
    values.reserve(values.size() + gathered.size());
    values.insert(values.end(), std::make_move_iterator(gathered.begin()),
                  std::make_move_iterator(gathered.end()));
    gathered.clear();
    frame.scratch = nullptr;
    decoder.closeScratch<E>();
  }
  static void close(Frame& frame, Decoder& decoder) {
    if (frame.scratch) release(frame, decoder);
  }
  static constexpr FrameOps ops{&element, &close};
  static void array(std::vector<E>& target, Decoder& decoder) {
    target.clear();
    decoder.push(&ops, &target, false);
    decoder.top().scratch = decoder.openScratch<E>();
  }
};

template <typename E>
struct Value<std::vector<E>> : GrowingArray<E, std::numeric_limits<std::size_t>::max()> {
  using Target = std::vector<E>;
  static constexpr const char* expected = "an array";
};

template <typename E, std::size_t N> struct Value<KeptVector<E, N>> : GrowingArray<E, N> {
  using Target = std::vector<E>;
  static constexpr const char* expected = "an array";
};

template <Record T> struct Value<T> {
  using Target = T;
  static constexpr const char* expected = "an object";

  static const RecordTable& table() {
    static const RecordTable table = [] {
      RecordTable result;
      T record{};
      char* const base = reinterpret_cast<char*>(&record);
      Fields<T>::each(record, [&](std::string_view name, auto& member, auto... keep) {
        const Slot slot = slotOf(member, keep...);
        if (!IsOptional<std::remove_cvref_t<decltype(member)>>::value)
          result.required |= uint64_t(1) << result.fields.size();
        result.fields.push_back(
            RecordField{name, JsonScanner::KeyText(name), slot.ops, static_cast<char*>(slot.target) - base});
      });
      return result;
    }();
    return table;
  }

  static void close(Frame& frame, Decoder& decoder) {
    const RecordTable& fields = *frame.table;
    if ((frame.seen & fields.required) == fields.required) return;
    for (std::size_t k = 0; k < fields.fields.size(); ++k)
      if ((fields.required >> k) & 1 && !(frame.seen & (uint64_t(1) << k)))
        decoder.failAt(decoder.depth() - 1, "has no key “" + std::string(fields.fields[k].name) + "”.");
  }

  static constexpr FrameOps ops{nullptr, &close};
  static void object(T& target, Decoder& decoder) {
    decoder.push(&ops, &target, true);
    Frame& frame = decoder.top();
    frame.table = &table();
    frame.fields = frame.table->fields.data();
    frame.fieldCount = frame.table->fields.size();
  }
};

} // namespace

template <typename R> R decode(std::string_view json) {
  R record{};
  // Far beyond the largest file that is read: where keys lie is held in 30 bits.
  if (json.size() > UnknownKeys::longestText) throw DecodingError("The text is too long to be read.");
  try {
    Decoder decoder(slotOf(record), json);
    JsonScanner(json).scan(decoder);
  } catch (const DecodingError&) {
    // JSON has no place for a raw NUL anywhere, so a text holding one is refused somewhere; the NUL is
    // named rather than whatever was read wrong first. Looked for only then: a text that reads has none.
    if (const std::size_t nul = json.find('\0'); nul != json.npos)
      throw DecodingError("The file is not valid JSON: byte " + std::to_string(nul) + " is a NUL character.");
    throw;
  }
  return record;
}

#define VANTOREL_CHECKPOINT_DEFINE(Record) template Record decode<Record>(std::string_view);
VANTOREL_CHECKPOINT_RECORDS(VANTOREL_CHECKPOINT_DEFINE)
#undef VANTOREL_CHECKPOINT_DEFINE

} // namespace vantorel::CheckpointCodec
