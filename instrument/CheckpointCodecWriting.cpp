#include "instrument/CheckpointCodec.hpp"
#include "instrument/CheckpointCodecFields.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vantorel::CheckpointCodec {

namespace {

using namespace detail;

// Thrown while writing a number that is not finite; each enclosing level adds its key to the path.
struct NonFinite {
  std::string path;
};

void prefix(NonFinite& error, std::string_view label) {
  if (error.path.empty() || error.path.front() == '[')
    error.path.insert(0, label);
  else
    error.path.insert(0, std::string(label) + ".");
}

template <typename Number> void putNumber(std::string& out, Number value) {
  std::array<char, 32> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

template <typename Floating> void putFloating(std::string& out, Floating value) {
  if (!std::isfinite(value)) throw NonFinite{};
  // "-0" would read back as the integer 0 and lose the sign.
  if (value == 0 && std::signbit(value)) {
    out += "-0.0";
    return;
  }
  // The shortest decimal that reads back to the same value of this precision.
  putNumber(out, value);
}

void put(std::string& out, bool value) {
  out += value ? "true" : "false";
}
void put(std::string& out, int64_t value) {
  putNumber(out, value);
}
void put(std::string& out, uint64_t value) {
  putNumber(out, value);
}
void put(std::string& out, float value) {
  putFloating(out, value);
}
void put(std::string& out, double value) {
  putFloating(out, value);
}

template <Record T> void put(std::string& out, const T& record);
void put(std::string& out, const glm::vec3& value);
template <typename E, std::size_t N> void put(std::string& out, const std::array<E, N>& values);
template <typename E> void put(std::string& out, const std::vector<E>& values);

template <typename Sequence> void putSequence(std::string& out, const Sequence& values) {
  out += '[';
  std::size_t index = 0;
  for (const auto& value : values) {
    if (index > 0) out += ',';
    try {
      put(out, value);
    } catch (NonFinite& error) {
      prefix(error, "[" + std::to_string(index) + "]");
      throw;
    }
    ++index;
  }
  out += ']';
}

void put(std::string& out, const glm::vec3& value) {
  putSequence(out, std::array<float, 3>{value.x, value.y, value.z});
}
template <typename E, std::size_t N> void put(std::string& out, const std::array<E, N>& values) {
  putSequence(out, values);
}
template <typename E> void put(std::string& out, const std::vector<E>& values) {
  putSequence(out, values);
}

template <Record T> void put(std::string& out, const T& record) {
  out += '{';
  bool first = true;
  Fields<T>::each(record, [&](std::string_view key, const auto& member, auto...) {
    using Member = std::remove_cvref_t<decltype(member)>;
    if constexpr (IsOptional<Member>::value) {
      if (!member) return;
    }
    if (!first) out += ',';
    first = false;
    out += '"';
    out += key;
    out += "\":";
    try {
      if constexpr (IsOptional<Member>::value)
        put(out, *member);
      else
        put(out, member);
    } catch (NonFinite& error) {
      prefix(error, key);
      throw;
    }
  });
  out += '}';
}

} // namespace

template <typename R> std::string encode(const R& record) {
  std::string out;
  try {
    put(out, record);
  } catch (const NonFinite& error) {
    throw EncodingError("“" + error.path + "” is not a finite number, which the file cannot hold.");
  }
  return out;
}

#define VANTOREL_CHECKPOINT_DEFINE(Record) template std::string encode<Record>(const Record&);
VANTOREL_CHECKPOINT_RECORDS(VANTOREL_CHECKPOINT_DEFINE)
#undef VANTOREL_CHECKPOINT_DEFINE

} // namespace vantorel::CheckpointCodec
