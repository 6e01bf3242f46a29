/*
 * Rejects a repeated key among the keys no record defines, one open object at a time. For each
 * object, UnknownKeys keeps a run of variable-length offset entries in one ByteStack and one hash
 * byte per later key in another. A new key is compared in full only against earlier keys whose tag
 * byte matches. Past `few` keys, an object's keys move into a ManyKeys, which buckets them by a
 * keyed hash from keyHash and splits buckets as they fill. Calls must nest: first() when an object
 * opens, later() for each further key, close() when it ends; close() restores the enclosing run.
 */
#include "instrument/UnknownKeys.hpp"

#include "instrument/JsonScanner.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include <sys/random.h>

namespace vantorel::CheckpointCodec::detail {

namespace {

struct SipKey {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
};

// Fills both key words from getrandom, resuming after a short read or EINTR and stopping on any
// other error. The fallbacks then replace both words.
SipKey drawKey() {
  uint64_t words[2] = {0, 0};
  auto* bytes = reinterpret_cast<unsigned char*>(words);
  std::size_t got = 0;
  while (got < sizeof words) {
    const ssize_t n = ::getrandom(bytes + got, sizeof words - got, 0);
    if (n > 0)
      got += std::size_t(n);
    else if (n < 0 && errno != EINTR)
      break;
  }
  if (got < sizeof words) {
    // Only a kernel older than getrandom gets here; what the library offers in its place will do.
    try {
      std::random_device device;
      words[0] = (uint64_t(device()) << 32) ^ device();
      words[1] = (uint64_t(device()) << 32) ^ device();
    } catch (...) {
      words[0] = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
      words[1] = uint64_t(reinterpret_cast<std::uintptr_t>(&got));
    }
  }
  return {words[0], words[1]};
}

struct SipState {
  uint64_t v0, v1, v2, v3;

  // One mixing round over the four state words. absorb() spends one round per eight-byte word, and
  // keyHash adds three finishing rounds.
  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  void absorb(uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  }
};

} // namespace

uint64_t keyHash(const char* written) {
  // Drawn on the first call and shared by every later one, so a key hashes alike for the whole
  // process. split() relies on this when it hashes keys again to place them.
  static const SipKey key = drawKey();
  SipState state{key.k0 ^ 0x736f6d6570736575u, key.k1 ^ 0x646f72616e646f6du, key.k0 ^ 0x6c7967656e657261u,
                 key.k1 ^ 0x7465646279746573u};
  JsonScanner::DecodedKey decoded(written);
  uint64_t word = 0;
  uint64_t length = 0;
  unsigned char byte = 0;
  // Decoded bytes are packed low byte first, eight to a word. For example, a 10-byte key absorbs
  // one full word; the final absorb then takes bytes 8 and 9 with 10 in the top byte.
  while (decoded.next(byte)) {
    word |= uint64_t(byte) << (8 * (length % 8));
    if (++length % 8 == 0) {
      state.absorb(word);
      word = 0;
    }
  }
  state.absorb(word | (length << 56));
  // Xoring 0xFF into v2 marks the end of input before the three finishing rounds; all four words
  // are folded into the result.
  state.v2 ^= 0xFF;
  state.round();
  state.round();
  state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

namespace {

// Numbers are written seven bits a byte, lowest first; the high bit of a byte marks that more follow.
// The bytes a number takes, into bytes.
unsigned encodeNumber(uint64_t value, unsigned char (&bytes)[10]) {
  // For example, 300 (0x12C) becomes 0xAC (its low seven bits 0x2C plus the high bit), then 0x02.
  // A 64-bit value needs at most ten bytes.
  unsigned n = 0;
  for (; value >= 0x80; value >>= 7) bytes[n++] = static_cast<unsigned char>(value | 0x80);
  bytes[n++] = static_cast<unsigned char>(value);
  return n;
}

// The number whose bytes nextByte() gives one after the other.
template <typename NextByte> uint64_t decodeNumber(NextByte nextByte) {
  // Reads up to the first byte with a clear high bit. The bytes 0xAC, 0x02 give 0x2C | 2<<7 = 300.
  uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const unsigned char byte = nextByte();
    value |= uint64_t(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return value;
  }
}

// Moves `at` past what it reads, so repeated calls walk a bucket's distances in order.
uint32_t decodeDistance(const unsigned char*& at) {
  return uint32_t(decodeNumber([&] { return *at++; }));
}

} // namespace

void ByteStack::push(unsigned char byte) {
  // A block is added only when every held byte is in use, so the spare block truncate() keeps gets
  // reused.
  if (length == blocks.size() * blockSize)
    blocks.push_back(std::make_unique_for_overwrite<unsigned char[]>(blockSize));
  blocks[length / blockSize][length % blockSize] = byte;
  ++length;
}

void ByteStack::pushNumber(uint64_t value) {
  unsigned char bytes[10];
  const unsigned n = encodeNumber(value, bytes);
  for (unsigned k = 0; k < n; ++k) push(bytes[k]);
}

uint64_t ByteStack::numberAt(std::size_t& at) const {
  return decodeNumber([&] { return (*this)[at++]; });
}

std::size_t ByteStack::startOfLastNumber(std::size_t end) const {
  // Steps back while the byte before has its high bit set. The byte before a number's first byte
  // ends the previous number, so its high bit is clear.
  std::size_t at = end - 1;
  while (at > 0 && ((*this)[at - 1] & 0x80)) --at;
  return at;
}

void ByteStack::truncate(std::size_t size) {
  length = size;
  // A block beyond those in use stays, so that an object that opens and closes at a block's edge does
  // not take and give back a block each time.
  const std::size_t keep = (size + blockSize - 1) / blockSize + 1;
  if (blocks.size() > keep) blocks.resize(keep);
}

std::size_t ByteStack::find(unsigned char byte, std::size_t from, std::size_t to) const {
  while (from < to) {
    // Each memchr call stays within one block, since blocks are not contiguous.
    const unsigned char* block = blocks[from / blockSize].get();
    const std::size_t within = from % blockSize;
    const std::size_t n = std::min(to - from, blockSize - within);
    if (const void* hit = std::memchr(block + within, byte, n))
      return from + std::size_t(static_cast<const unsigned char*>(hit) - (block + within));
    from += n;
  }
  return to;
}

// tags() and bytes() depend on tagCapacity, so the tags and the distances are copied into the new
// layout separately.
void ManyKeys::Bucket::reserve(uint32_t tagsWanted, uint32_t bytesWanted) {
  Bucket grown;
  grown.block = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(tagsWanted) + bytesWanted);
  grown.tagCapacity = tagsWanted;
  grown.byteCapacity = bytesWanted;
  if (count > 0) {
    std::memcpy(grown.tags(), tags(), count);
    std::memcpy(grown.bytes(), bytes(), used);
  }
  grown.count = count;
  grown.used = used;
  grown.last = last;
  *this = std::move(grown);
}

void ManyKeys::Bucket::push(uint32_t offset, unsigned char tag) {
  unsigned char distance[10];
  // Offsets only grow within a bucket, so the distance is never negative. The first push measures
  // from 0.
  const unsigned n = encodeNumber(offset - last, distance);
  // Only a part that is short grows, by an eighth plus eight. For example, a full 64 tags grow to
  // 80.
  if (count == tagCapacity || used + n > byteCapacity)
    reserve(count == tagCapacity ? count + count / 8 + 8 : tagCapacity,
            used + n > byteCapacity ? used + n + used / 8 + 8 : byteCapacity);
  tags()[count++] = tag;
  std::memcpy(bytes() + used, distance, n);
  used += n;
  last = offset;
}

bool ManyKeys::insert(uint32_t offset) {
  const char* written = text + offset;
  const uint64_t hash = keyHash(written);
  const auto tag = static_cast<unsigned char>(hash);
  // The tag is the hash's low byte, and the bucket comes from its top `bits` bits. A shift by 64
  // is undefined, so bits 0 is handled apart.
  Bucket& bucket = buckets[bits == 0 ? 0 : hash >> (64 - bits)];
  // Keys whose tag agrees are compared, their offsets read on as far as each one.
  const unsigned char* tags = bucket.tags();
  const unsigned char* end = tags + bucket.count;
  const unsigned char* distances = bucket.bytes();
  uint32_t position = 0;
  uint32_t read = 0;
  for (auto* hit = bucket.count > 0 ? static_cast<const unsigned char*>(std::memchr(tags, tag, bucket.count))
                                    : nullptr;
       hit;
       hit = hit + 1 < end
                 ? static_cast<const unsigned char*>(std::memchr(hit + 1, tag, std::size_t(end - hit - 1)))
                 : nullptr) {
    // `read` counts the distances already summed into `position`. Each match decodes only up to
    // its own index, and each distance is decoded at most once per call.
    for (const auto index = uint32_t(hit - tags); read <= index; ++read)
      position += decodeDistance(distances);
    if (JsonScanner::sameKey(text + position, written)) return false;
  }
  bucket.push(offset, tag);
  // With one bucket, the 65th key splits it into two.
  if (++count > buckets.size() * perBucket && bits < 32) split();
  return true;
}

void ManyKeys::split() {
  std::vector<Bucket> halves(buckets.size() * 2);
  // Bucket k's keys go to 2k or 2k+1 by the next hash bit. With bits 0, the shift is 63: the top
  // bit.
  const unsigned shift = 63 - bits; // the bit after the first `bits`
  std::vector<uint32_t> offsets;    // of the bucket being split
  std::vector<bool> high;
  unsigned char scratch[10];
  for (std::size_t k = 0; k < buckets.size(); ++k) {
    Bucket& bucket = buckets[k];
    offsets.resize(bucket.count);
    const unsigned char* distances = bucket.bytes();
    uint32_t position = 0;
    for (uint32_t e = 0; e < bucket.count; ++e) {
      position += decodeDistance(distances);
      offsets[e] = position;
      // The keys lie anywhere in the text: all are asked for at once rather than waited for one by one.
      __builtin_prefetch(text + position);
    }
    // Which half each key goes to, and what each half then takes, so that each is made at its size.
    high.assign(bucket.count, false);
    uint32_t counts[2] = {0, 0};
    uint32_t bytes[2] = {0, 0};
    uint32_t lasts[2] = {0, 0};
    for (uint32_t e = 0; e < bucket.count; ++e) {
      const bool up = (keyHash(text + offsets[e]) >> shift) & 1;
      high[e] = up;
      counts[up] += 1;
      bytes[up] += encodeNumber(offsets[e] - lasts[up], scratch);
      lasts[up] = offsets[e];
    }
    Bucket* into[2] = {&halves[2 * k], &halves[2 * k + 1]};
    for (int h = 0; h < 2; ++h)
      if (counts[h] > 0) into[h]->reserve(counts[h], bytes[h]);
    // Keys are pushed in their stored order, so offsets still grow within each half.
    for (uint32_t e = 0; e < bucket.count; ++e) into[high[e]]->push(offsets[e], bucket.tags()[e]);
    bucket = Bucket();
  }
  buckets.swap(halves);
  ++bits;
}

std::size_t ManyKeys::largestBucket() const {
  std::size_t largest = 0;
  for (const Bucket& bucket : buckets) largest = std::max<std::size_t>(largest, bucket.count);
  return largest;
}

void UnknownKeys::first(uint32_t offset) {
  // The entry is the distance from the previous key, shifted past the flags. For example, with
  // offset 100, top 40 and firstFlag, the entry is 60<<3 | 1 = 481. A long run is saved so close()
  // need not walk back over it.
  uint64_t flags = firstFlag;
  if (!entries.empty() && !run.many && tags.size() - run.tagsAt >= longRun) {
    saved.push_back(run);
    flags |= savedFlag;
  }
  const auto at = uint32_t(entries.size());
  entries.pushNumber((uint64_t(offset - top) << flagBits) | flags);
  top = offset;
  run = Run{at, offset, uint32_t(tags.size()), false};
}

bool UnknownKeys::later(uint32_t offset) {
  if (run.many) return many.back().insert(offset);
  const char* written = text + offset;
  // The first key is compared as written: it may be long, and it is hashed at most once.
  if (JsonScanner::sameKey(text + run.first, written)) return false;
  const auto tag = static_cast<unsigned char>(keyHash(written));
  const std::size_t laterKeys = tags.size() - run.tagsAt;
  std::size_t cursor = run.at;
  // Skipping the first entry leaves cursor on the first later key; positions are summed from
  // run.first.
  entries.numberAt(cursor); // past the first key
  uint32_t position = run.first;
  std::size_t read = 0;
  for (std::size_t hit = tags.find(tag, run.tagsAt, tags.size()); hit < tags.size();
       hit = tags.find(tag, hit + 1, tags.size())) {
    for (const std::size_t index = hit - run.tagsAt; read <= index; ++read)
      position += uint32_t(entries.numberAt(cursor) >> flagBits);
    if (JsonScanner::sameKey(text + position, written)) return false;
  }
  // The run takes keys while it holds at most 128 in all, counting the first. The 129th key moves
  // them all.
  if (laterKeys + 1 < few) {
    entries.pushNumber(uint64_t(offset - top) << flagBits);
    tags.push(tag);
    top = offset;
    return true;
  }
  // The object's keys move into a set of their own; its run keeps its first entry, marked.
  ManyKeys& keys = many.emplace_back(text);
  keys.insert(run.first);
  cursor = run.at;
  entries.numberAt(cursor);
  const std::size_t afterFirst = cursor;
  position = run.first;
  for (std::size_t k = 0; k < laterKeys; ++k) {
    position += uint32_t(entries.numberAt(cursor) >> flagBits);
    keys.insert(position);
  }
  keys.insert(offset);
  // manyFlag is below 0x80, so setting it leaves the continuation bit and the entry's length
  // unchanged.
  entries[run.at] |= static_cast<unsigned char>(manyFlag); // the flags are the first byte's lowest bits
  entries.truncate(afterFirst);
  tags.truncate(run.tagsAt);
  // Later entries are dropped, so the next nested object's distance is taken from the first key.
  top = run.first;
  run.many = true;
  return true;
}

void UnknownKeys::close() {
  if (run.many) many.pop_back();
  std::size_t cursor = run.at;
  // The first entry's distance leads back to the previous run's last key, which becomes `top`
  // again.
  const uint64_t entry = entries.numberAt(cursor);
  entries.truncate(run.at);
  tags.truncate(run.tagsAt);
  top = run.first - uint32_t(entry >> flagBits);
  if (entries.empty()) {
    run = Run{};
  } else if (entry & savedFlag) {
    run = saved.back();
    saved.pop_back();
  } else {
    findRun();
  }
}

void UnknownKeys::findRun() {
  // Walks entries backward, subtracting each later key's distance from `top` until a first entry.
  // For example, with top 500 and distances 30 and 20 before it, the first key lies at 450. Each
  // later key passed has one tag, so tags start two back.
  std::size_t end = entries.size();
  uint32_t position = top;
  std::size_t laterKeys = 0;
  for (;;) {
    const std::size_t at = entries.startOfLastNumber(end);
    std::size_t cursor = at;
    const uint64_t entry = entries.numberAt(cursor);
    if (entry & firstFlag) {
      run = Run{uint32_t(at), position, uint32_t(tags.size() - laterKeys), (entry & manyFlag) != 0};
      return;
    }
    position -= uint32_t(entry >> flagBits);
    ++laterKeys;
    end = at;
  }
}

} // namespace vantorel::CheckpointCodec::detail
