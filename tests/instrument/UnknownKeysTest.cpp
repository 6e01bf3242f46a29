#include "instrument/UnknownKeys.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel::testing {
namespace {

using CheckpointCodec::detail::UnknownKeys;

// The first bits of an unkeyed hash of the kind a reader might use (FNV-1a with a fixed mix): anyone can
// find keys that share them.
uint32_t unkeyedHash(const std::string& key) {
  uint64_t hash = 14695981039346656037u;
  for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDu;
  hash ^= hash >> 33;
  return uint32_t(hash >> 32);
}

// An object's text and where each of its keys is written.
struct Object {
  std::string text = "{";
  std::vector<uint32_t> offsets;

  void add(const std::string& key) {
    text += '"';
    offsets.push_back(uint32_t(text.size()));
    text += key + "\":0,";
  }
};

// Keys made to share the first bits of that hash go to buckets as evenly as any others, and each one
// given again is still found.
TEST(UnknownKeys, KeysThatShareTheFirstBitsOfAKnownHashSpreadEvenly) {
  Object crafted;
  Object ordinary;
  char key[16];
  for (uint32_t candidate = 0; crafted.offsets.size() < 16384; ++candidate) {
    std::snprintf(key, sizeof key, "c%08x", candidate);
    if (unkeyedHash(key) >> 24 == 0) crafted.add(key);
  }
  for (uint32_t k = 0; k < 16384; ++k) {
    std::snprintf(key, sizeof key, "k%08x", k);
    ordinary.add(key);
  }
  for (Object* object : {&crafted, &ordinary}) {
    // A repeat of the first key, one of the middle and the last follow, written anew.
    const std::vector<uint32_t> keys = object->offsets;
    for (const std::size_t again : {std::size_t(0), keys.size() / 2, keys.size() - 1})
      object->add(object->text.substr(keys[again], 9));
    UnknownKeys unknown(object->text.c_str());
    unknown.first(keys[0]);
    for (std::size_t k = 1; k < keys.size(); ++k) ASSERT_TRUE(unknown.later(keys[k])) << k;
    // 16384 keys lie in 64 buckets of about 256.
    EXPECT_LE(unknown.largestBucket(), 512u) << (object == &crafted ? "crafted" : "ordinary");
    for (std::size_t k = keys.size(); k < object->offsets.size(); ++k)
      EXPECT_FALSE(unknown.later(object->offsets[k])) << k;
    unknown.close();
  }
}

} // namespace
} // namespace vantorel::testing
