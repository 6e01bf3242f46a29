#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// A strict single-pass JSON reader (RFC 8259) that hands each value to a handler as it is read, without
// copying the text: numbers as their written text (integers that fit 64 bits also as values), strings
// validated (escapes, UTF-8) but only keys passed on, as they are written. Memory beyond the text is one
// bit per open container, however deep the nesting. A leading UTF-8 byte order mark is skipped.
//
// The handler provides:
//   const KeyText* expectedKey(); // the key it expects next in the open object, if any: when the text
//                                 // holds just it, expectedKeyRead() is called instead of key(...)
//   void expectedKeyRead();
//   void null(); void boolean(bool); void negative(int64_t); void nonNegative(uint64_t);
//   void floating(std::string_view text, Decimal decimal); // fraction, exponent, an integer beyond
//                                                          // 64 bits, or -0; finite
//   void string();
//   void key(std::string_view written, bool escaped); // the text between the quotes, which follows
//                                                     // in the text; escaped: it holds a backslash
//                                                     // (DecodedKey reads it)
//   void startObject(); void endObject(); void startArray(); void endArray();
//   [[noreturn]] void syntaxError(std::size_t offset, const std::string& what);
class JsonScanner {
public:
  // A number's value as its digits, all of them, read as an integer times a power of ten, when that
  // integer fits 64 bits (exact); the text is the number's full account either way.
  struct Decimal {
    bool exact = false;
    uint64_t significand = 0;
    int64_t exponent = 0;
  };

  explicit JsonScanner(std::string_view text)
      : begin(text.data()), p(text.data()), end(text.data() + text.size()) {}

  // A key as the bytes after its opening quote, its plain text and the closing quote, in two words, so
  // that it is found in the text with two comparisons. Only keys of at most 15 plain ASCII bytes fit.
  class KeyText {
  public:
    explicit KeyText(std::string_view name) {
      fits = name.size() < 16 && std::all_of(name.begin(), name.end(), [](char c) {
               return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80 &&
                      c != '"' && c != '\\';
             });
      if (!fits) return;
      length = name.size() + 1;
      char bytes[16] = {};
      unsigned char covered[16] = {};
      std::memcpy(bytes, name.data(), name.size());
      bytes[name.size()] = '"';
      std::memset(covered, 0xFF, length);
      std::memcpy(words, bytes, 16);
      std::memcpy(masks, covered, 16);
    }
    bool usable() const { return fits; }
    // Whether the 16 bytes at at start with the key and its closing quote.
    bool startsAt(const char* at) const {
      uint64_t read[2];
      std::memcpy(read, at, 16);
      return ((read[0] & masks[0]) == words[0]) & ((read[1] & masks[1]) == words[1]);
    }
    std::size_t size() const { return length; } // with the closing quote

  private:
    uint64_t words[2] = {0, 0};
    uint64_t masks[2] = {0, 0};
    std::size_t length = 0;
    bool fits = false;
  };

  // The bytes a key stands for, read one by one from its written text as the scanner passed it on (the
  // closing quote ends it), so that keys are hashed and compared without decoding one whole.
  class DecodedKey {
  public:
    explicit DecodedKey(const char* written) : p(written) {}
    // The next byte, or false at the closing quote.
    bool next(unsigned char& byte) {
      if (held < heldCount) {
        byte = static_cast<unsigned char>(bytes[held++]);
        return true;
      }
      if (*p == '"') return false;
      if (*p != '\\') {
        byte = static_cast<unsigned char>(*p++);
        return true;
      }
      const char escape = p[1];
      p += 2;
      uint32_t code = 0;
      switch (escape) {
      case 'b':
        code = '\b';
        break;
      case 'f':
        code = '\f';
        break;
      case 'n':
        code = '\n';
        break;
      case 'r':
        code = '\r';
        break;
      case 't':
        code = '\t';
        break;
      case 'u':
        code = hex(p);
        p += 4;
        if (code >= 0xD800 && code <= 0xDBFF) { // the scanner has checked that the low half follows
          code = 0x10000 + ((code - 0xD800) << 10) + (hex(p + 2) - 0xDC00);
          p += 6;
        }
        break;
      default:
        code = uint32_t(static_cast<unsigned char>(escape)); // '"', '\\' or '/'
      }
      held = 0;
      heldCount = 0;
      if (code < 0x80) {
        bytes[heldCount++] = char(code);
      } else if (code < 0x800) {
        bytes[heldCount++] = char(0xC0 | (code >> 6));
        bytes[heldCount++] = char(0x80 | (code & 0x3F));
      } else if (code < 0x10000) {
        bytes[heldCount++] = char(0xE0 | (code >> 12));
        bytes[heldCount++] = char(0x80 | ((code >> 6) & 0x3F));
        bytes[heldCount++] = char(0x80 | (code & 0x3F));
      } else {
        bytes[heldCount++] = char(0xF0 | (code >> 18));
        bytes[heldCount++] = char(0x80 | ((code >> 12) & 0x3F));
        bytes[heldCount++] = char(0x80 | ((code >> 6) & 0x3F));
        bytes[heldCount++] = char(0x80 | (code & 0x3F));
      }
      byte = static_cast<unsigned char>(bytes[held++]);
      return true;
    }

  private:
    static uint32_t hex(const char* at) {
      uint32_t value = 0;
      for (int k = 0; k < 4; ++k) {
        const char c = at[k];
        value = value * 16 + uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
      }
      return value;
    }

    const char* p;
    char bytes[4] = {};
    int held = 0;
    int heldCount = 0;
  };

  // Whether two keys, each as the scanner passed it on, stand for the same bytes. Plain text is compared
  // as it is; only from a backslash on are the bytes decoded.
  static bool sameKey(const char* a, const char* b) {
    while (*a == *b && *a != '"' && *a != '\\') {
      ++a;
      ++b;
    }
    if (*a == '"' && *b == '"') return true;
    if (*a != '\\' && *b != '\\') return false;
    DecodedKey x(a), y(b);
    for (;;) {
      unsigned char u = 0, v = 0;
      const bool more = x.next(u);
      if (more != y.next(v)) return false;
      if (!more) return true;
      if (u != v) return false;
    }
  }

  // Up to limit bytes of what a key stands for, and whether there are more.
  static std::string decodedPrefix(const char* written, std::size_t limit, bool& more) {
    std::string prefix;
    DecodedKey key(written);
    unsigned char byte = 0;
    more = false;
    while (key.next(byte)) {
      if (prefix.size() == limit) {
        more = true;
        break;
      }
      prefix += char(byte);
    }
    return prefix;
  }

  // Text of a file as a message quotes it, the one form for every such quote: control characters and
  // DEL escaped as JSON writes them (\n, \t, \u0000, \u007F, ...), and a backslash as \\ so that each
  // escape reads one way; all else as it is. Whole characters, up to limit bytes of the quoted form, then
  // "…" when some are left out, so that the message holds no NUL, nothing that moves its lines, and
  // stays valid UTF-8. The text is valid UTF-8 (the scanner has checked it), though it may end inside
  // a character: that character is left out.
  [[gnu::cold]] static std::string quotedText(std::string_view text, std::size_t limit) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
      const auto byte = static_cast<unsigned char>(text[at]);
      char letter = 0; // of the escape, for the characters JSON has one for
      switch (byte) {
      case '\b':
        letter = 'b';
        break;
      case '\f':
        letter = 'f';
        break;
      case '\n':
        letter = 'n';
        break;
      case '\r':
        letter = 'r';
        break;
      case '\t':
        letter = 't';
        break;
      case '\\':
        letter = '\\';
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) letter = 'u';
      }
      const char escape[6] = {'\\', letter, '0', '0', digits[byte >> 4], digits[byte & 15]};
      // What the character is shown as, and its bytes in the text.
      std::string_view piece(escape, letter == 'u' ? 6 : 2);
      std::size_t length = 1;
      if (!letter) {
        length = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        piece = text.substr(at, length);
      }
      if (at + length > text.size() || shown.size() + piece.size() > limit) return shown + "…";
      shown += piece;
      at += length;
    }
    return shown;
  }
  // The same for a key as the scanner passed it on. Only the first limit + 1 bytes it stands for are
  // decoded: a character's quoted form is never shorter than its bytes.
  [[gnu::cold]] static std::string quotedKey(const char* written, std::size_t limit) {
    bool more = false;
    return quotedText(decodedPrefix(written, limit + 1, more), limit);
  }

  template <typename Handler> void scan(Handler& handler);

private:
  template <typename Handler> [[noreturn]] void fail(Handler& handler, const std::string& what) const;
  template <typename Handler> [[noreturn]] void unexpected(Handler& handler, const char* expected) const;
  [[gnu::always_inline]] void skipSpace() {
    // Compact text has none: any byte above the space ends it at once.
    if (p != end && static_cast<unsigned char>(*p) > ' ') return;
    skipAnySpace();
  }
  void skipAnySpace() {
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
  }
  template <typename Handler> void literal(Handler& handler, std::string_view word);
  // A short integer, nearly every number of a file, is read here; any other by anyNumber.
  template <typename Handler> [[gnu::always_inline]] void number(Handler& handler) {
    const char* q = p;
    const bool negative = *q == '-';
    q += negative;
    const char* const first = q;
    const char* const limit = first + std::min<std::ptrdiff_t>(18, end - first); // 18 digits always fit
    uint64_t value = 0;
    while (q < limit && static_cast<unsigned char>(*q - '0') < 10) value = value * 10 + uint64_t(*q++ - '0');
    // -0 is no integer: it keeps its sign as a decimal.
    const bool shortest = (q - first == 1 && !(negative && value == 0)) || (q > first && *first != '0');
    if (shortest &&
        (q == end || (static_cast<unsigned char>(*q - '0') >= 10 && *q != '.' && *q != 'e' && *q != 'E'))) {
      p = q;
      if (negative)
        handler.negative(-int64_t(value));
      else
        handler.nonNegative(value);
      return;
    }
    anyNumber(handler);
  }
  template <typename Handler> [[gnu::noinline]] void anyNumber(Handler& handler);
  // Reads a string from its opening quote and returns its written text; escaped says whether it holds a
  // backslash. A plain string, the common case, is taken at once; any other is read by anyString.
  template <typename Handler> std::string_view string(Handler& handler) {
    const char* q = p + 1;
    while (end - q >= 8) {
      uint64_t word = 0;
      std::memcpy(&word, q, 8);
      if (const uint64_t special = plainRunEnd(word); special != 0) {
        q += (std::endian::native == std::endian::little ? std::countr_zero(special)
                                                         : std::countl_zero(special)) /
             8;
        if (*q != '"') break;
        const char* start = p + 1;
        p = q + 1;
        escaped = false;
        return std::string_view(start, std::size_t(q - start));
      }
      q += 8;
    }
    return anyString(handler);
  }
  template <typename Handler> std::string_view anyString(Handler& handler);
  template <typename Handler> uint32_t hex4(Handler& handler);
  // Reads a key from its opening quote.
  template <typename Handler> [[gnu::always_inline]] void key(Handler& handler) {
    if (const KeyText* expected = handler.expectedKey();
        expected && end - p > 16 && expected->startsAt(p + 1)) {
      p += 1 + expected->size();
      handler.expectedKeyRead();
      return;
    }
    const std::string_view written = string(handler);
    handler.key(written, escaped);
  }

  [[gnu::always_inline]] void push(bool object) {
    if (depth % 64 == 0 && depth / 64 == kinds.size()) kinds.push_back(0);
    const uint64_t bit = uint64_t(1) << (depth % 64);
    if (object)
      kinds[depth / 64] |= bit;
    else
      kinds[depth / 64] &= ~bit;
    ++depth;
    innermostIsObject = object;
  }
  void pop() {
    --depth;
    innermostIsObject = depth > 0 && (kinds[(depth - 1) / 64] >> ((depth - 1) % 64)) & 1;
  }
  bool inObject() const { return innermostIsObject; }
  // The high bit set in each byte of the word that ends a plain run of a string (a control character, a
  // quote, a backslash or a byte of a UTF-8 sequence). Bytes after the first such one may be marked
  // wrongly (a borrow carries), never the first one or those before it.
  static uint64_t plainRunEnd(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t highs = 0x8080808080808080u;
    const uint64_t quote = word ^ (ones * '"');
    const uint64_t backslash = word ^ (ones * '\\');
    const uint64_t control = (word - ones * 0x20) & ~word;
    const uint64_t quotes = (quote - ones) & ~quote;
    const uint64_t backslashes = (backslash - ones) & ~backslash;
    return (control | quotes | backslashes | word) & highs;
  }

  const char* begin;
  const char* p;
  const char* end;
  std::vector<uint64_t> kinds; // a bit per open container: 1 object, 0 array
  std::size_t depth = 0;
  bool innermostIsObject = false; // the bit of the innermost open container, read after every value
  bool escaped = false;           // the string read last holds a backslash
};

template <typename Handler> void JsonScanner::fail(Handler& handler, const std::string& what) const {
  handler.syntaxError(std::size_t(p - begin), what);
  __builtin_unreachable();
}

template <typename Handler> void JsonScanner::unexpected(Handler& handler, const char* expected) const {
  if (p >= end) fail(handler, std::string("unexpected end of the text; expected ") + expected);
  const unsigned char c = static_cast<unsigned char>(*p);
  std::string found;
  if (c >= 0x20 && c < 0x7f) {
    found = std::string("'") + char(c) + "'";
  } else {
    static constexpr char digits[] = "0123456789ABCDEF";
    found = std::string("byte 0x") + digits[c >> 4] + digits[c & 15];
  }
  fail(handler, "unexpected " + found + "; expected " + expected);
}

template <typename Handler> void JsonScanner::literal(Handler& handler, std::string_view word) {
  if (std::size_t(end - p) >= word.size() && std::memcmp(p, word.data(), word.size()) == 0) {
    p += word.size();
    return;
  }
  for (const char c : word) {
    if (p >= end || *p != c) unexpected(handler, word == "null" ? "null" : word == "true" ? "true" : "false");
    ++p;
  }
}

template <typename Handler> void JsonScanner::anyNumber(Handler& handler) {
  // Read through a local cursor: the member would be stored back at every digit, as the text's chars
  // may alias it.
  const auto digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  const char* const start = p;
  const char* const stop = end;
  const char* q = p;
  const bool negative = *q == '-';
  if (negative) ++q;
  const auto expect = [&](const char* what) {
    p = q;
    unexpected(handler, what);
  };
  if (q >= stop || !digit(*q)) expect("a digit");
  // The digits of the integer part and then of the fraction, as long as they fit: nineteen always do.
  uint64_t significand = 0;
  bool overflow = false;
  int64_t leading = 0; // significant integer digits, for the range check below
  if (*q == '0') {
    ++q;
  } else {
    const char* first = q;
    const char* unchecked = q + std::min<std::ptrdiff_t>(19, stop - q);
    while (q < unchecked && digit(*q)) significand = significand * 10 + uint64_t(*q++ - '0');
    while (q < stop && digit(*q)) {
      overflow = overflow || __builtin_mul_overflow(significand, uint64_t(10), &significand) ||
                 __builtin_add_overflow(significand, uint64_t(*q - '0'), &significand);
      ++q;
    }
    leading = q - first;
  }
  // Integers as written, the common case.
  if (q == stop || (*q != '.' && *q != 'e' && *q != 'E')) {
    p = q;
    if (!overflow) {
      if (!negative) {
        handler.nonNegative(significand);
        return;
      }
      if (significand == 0) {
        handler.floating(std::string_view(start, std::size_t(q - start)), Decimal{true, 0, 0});
        return;
      }
      if (significand <= uint64_t(1) << 63) {
        handler.negative(int64_t(uint64_t(0) - significand));
        return;
      }
    }
    if (leading <= 308) {
      handler.floating(std::string_view(start, std::size_t(q - start)), Decimal{});
      return;
    }
  }
  const char* fraction = nullptr;
  const char* fractionEnd = nullptr;
  if (q < stop && *q == '.') {
    ++q;
    if (q >= stop || !digit(*q)) expect("a digit after the decimal point");
    fraction = q;
    while (q < stop && digit(*q)) {
      overflow = overflow || __builtin_mul_overflow(significand, uint64_t(10), &significand) ||
                 __builtin_add_overflow(significand, uint64_t(*q - '0'), &significand);
      ++q;
    }
    fractionEnd = q;
  }
  int64_t exponent = 0;
  if (q < stop && (*q == 'e' || *q == 'E')) {
    ++q;
    bool negativeExponent = false;
    if (q < stop && (*q == '+' || *q == '-')) negativeExponent = *q++ == '-';
    if (q >= stop || !digit(*q)) expect("a digit in the exponent");
    while (q < stop && digit(*q)) {
      exponent = std::min<int64_t>(exponent * 10 + (*q - '0'), int64_t(1) << 40);
      ++q;
    }
    if (negativeExponent) exponent = -exponent;
  }
  p = q;
  const std::string_view text(start, std::size_t(q - start));
  // The position of the first nonzero fraction digit when the integer part is 0.
  int64_t firstFraction = 0;
  if (leading == 0 && fraction) {
    for (const char* f = fraction; f < fractionEnd; ++f) {
      if (*f != '0') {
        firstFraction = -(f - fraction) - 1;
        break;
      }
    }
  }
  // The decimal order of the value: numbers of order 308 and below are finite doubles, those above 309
  // none (unless zero); between, the value decides.
  const int64_t order = (leading > 0 ? leading : firstFraction + 1) + exponent;
  const bool zero = leading == 0 && firstFraction == 0;
  if (!zero && order > 308) {
    bool finite = false;
    if (order <= 310) {
      double value = 0;
      finite = std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
    }
    if (!finite) {
      p = start;
      fail(handler, "the number " + quotedText(text, 64) + " is beyond the range of a double");
    }
  }
  Decimal decimal;
  if (!overflow) {
    decimal.exact = true;
    decimal.significand = significand;
    decimal.exponent = exponent - (fraction ? fractionEnd - fraction : 0);
  }
  handler.floating(text, decimal);
}

template <typename Handler> uint32_t JsonScanner::hex4(Handler& handler) {
  uint32_t value = 0;
  for (int k = 0; k < 4; ++k) {
    if (p >= end) unexpected(handler, "four hexadecimal digits after \\u");
    const char c = *p;
    uint32_t digit = 0;
    if (c >= '0' && c <= '9')
      digit = uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = uint32_t(c - 'A' + 10);
    else
      unexpected(handler, "four hexadecimal digits after \\u");
    value = value * 16 + digit;
    ++p;
  }
  return value;
}

template <typename Handler> std::string_view JsonScanner::anyString(Handler& handler) {
  ++p; // the opening quote
  const char* start = p;
  escaped = false;
  for (;;) {
    // Plain ASCII runs are the common case: eight bytes at a time while eight remain, then one by one.
    while (end - p >= 8) {
      uint64_t word = 0;
      std::memcpy(&word, p, 8);
      const uint64_t special = plainRunEnd(word);
      if (special == 0) {
        p += 8;
        continue;
      }
      p += (std::endian::native == std::endian::little ? std::countr_zero(special)
                                                       : std::countl_zero(special)) /
           8;
      break;
    }
    while (p < end) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++p;
    }
    if (p >= end) fail(handler, "unexpected end of the text inside a string");
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') {
      ++p;
      return std::string_view(start, std::size_t(p - 1 - start));
    }
    if (c < 0x20) fail(handler, "a control character must be escaped inside a string");
    if (c == '\\') {
      escaped = true;
      ++p;
      if (p >= end) fail(handler, "unexpected end of the text inside a string");
      switch (*p) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        break;
      case 'u': {
        ++p;
        const uint32_t code = hex4(handler);
        if (code >= 0xDC00 && code <= 0xDFFF) fail(handler, "a low surrogate \\u escape without a high one");
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
            fail(handler, "a high surrogate \\u escape must be followed by a low one");
          p += 2;
          const uint32_t low = hex4(handler);
          if (low < 0xDC00 || low > 0xDFFF)
            fail(handler, "a high surrogate \\u escape must be followed by a low one");
        }
        --p; // back onto the last digit, stepped over below
        break;
      }
      default:
        unexpected(handler, "an escape character");
      }
      ++p;
      continue;
    }
    // A UTF-8 sequence of two to four bytes, shortest form, no surrogates, at most U+10FFFF.
    int more = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      fail(handler, "invalid UTF-8 inside a string");
    }
    ++p;
    for (int k = 0; k < more; ++k) {
      if (p >= end) fail(handler, "invalid UTF-8 inside a string");
      const unsigned char next = static_cast<unsigned char>(*p);
      if (next < (k == 0 ? low : 0x80) || next > (k == 0 ? high : 0xBF))
        fail(handler, "invalid UTF-8 inside a string");
      ++p;
    }
  }
}

template <typename Handler> void JsonScanner::scan(Handler& handler) {
  if (end - p >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
      static_cast<unsigned char>(p[2]) == 0xBF)
    p += 3;
  skipSpace();
  for (;;) {
    // A value starts here.
    if (p >= end) unexpected(handler, "a value");
    switch (*p) {
    case '{':
      ++p;
      handler.startObject();
      push(true);
      skipSpace();
      if (p < end && *p == '}') {
        ++p;
        pop();
        handler.endObject();
        break;
      }
      if (p >= end || *p != '"') unexpected(handler, "a key or '}'");
      key(handler);
      skipSpace();
      if (p >= end || *p != ':') unexpected(handler, "':'");
      ++p;
      skipSpace();
      continue;
    case '[':
      ++p;
      handler.startArray();
      push(false);
      skipSpace();
      if (p < end && *p == ']') {
        ++p;
        pop();
        handler.endArray();
        break;
      }
      continue;
    case '"':
      string(handler);
      handler.string();
      break;
    case 't':
      literal(handler, "true");
      handler.boolean(true);
      break;
    case 'f':
      literal(handler, "false");
      handler.boolean(false);
      break;
    case 'n':
      literal(handler, "null");
      handler.null();
      break;
    default:
      if (*p == '-' || (*p >= '0' && *p <= '9')) {
        number(handler);
        break;
      }
      unexpected(handler, "a value");
    }

    // After a value: the next one in its container, the container's end, or the end of the text.
    for (;;) {
      skipSpace();
      if (depth == 0) {
        if (p != end) unexpected(handler, "the end of the text");
        return;
      }
      if (inObject()) {
        if (p < end && *p == ',') {
          ++p;
          // Compact text has no space around the key: the two bytes after a key say so at a glance.
          if (p >= end || *p != '"') {
            skipSpace();
            if (p >= end || *p != '"') unexpected(handler, "a key");
          }
          key(handler);
          if (end - p >= 2 && p[0] == ':' && static_cast<unsigned char>(p[1]) > ' ') {
            ++p;
            break;
          }
          skipSpace();
          if (p >= end || *p != ':') unexpected(handler, "':'");
          ++p;
          skipSpace();
          break;
        }
        if (p < end && *p == '}') {
          ++p;
          pop();
          handler.endObject();
          continue;
        }
        unexpected(handler, "',' or '}'");
      }
      if (p < end && *p == ',') {
        ++p;
        skipSpace();
        break;
      }
      if (p < end && *p == ']') {
        ++p;
        pop();
        handler.endArray();
        continue;
      }
      unexpected(handler, "',' or ']'");
    }
  }
}

} // namespace vantorel
