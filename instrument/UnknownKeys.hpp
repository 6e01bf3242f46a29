#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// The reader's check that no object of a file gives a key twice, for the keys that no record defines;
// not for use outside the codec.
namespace vantorel::CheckpointCodec::detail {

// A 64-bit hash of the bytes a key stands for, however it is written (SipHash-1-3 under a key drawn once
// per process from the system's random source), so that no file can choose keys that share their hash.
uint64_t keyHash(const char* written);

// Bytes pushed and popped at one end, held in blocks so that the whole is never copied as it grows.
class ByteStack {
public:
  std::size_t size() const { return length; }
  bool empty() const { return length == 0; }
  unsigned char& operator[](std::size_t at) { return blocks[at / blockSize][at % blockSize]; }
  unsigned char operator[](std::size_t at) const { return blocks[at / blockSize][at % blockSize]; }
  void push(unsigned char byte);
  void pushNumber(uint64_t value); // seven bits a byte, lowest first; the high bit marks that more follow
  uint64_t numberAt(std::size_t& at) const;             // reads the number starting at `at` and moves past it
  std::size_t startOfLastNumber(std::size_t end) const; // where the number that ends at `end` starts
  void truncate(std::size_t size);
  // The first position in [from, to) that holds byte, or to.
  std::size_t find(unsigned char byte, std::size_t from, std::size_t to) const;

private:
  static constexpr std::size_t blockSize = 4096;
  std::vector<std::unique_ptr<unsigned char[]>> blocks;
  std::size_t length = 0;
};

// The keys of one object of many keys: in buckets by the first bits of their hash, each bucket a byte
// of each key's hash and, in the order they came, where each is written (as the distance from the one
// before it in the bucket, in as few bytes as it takes). The buckets are split in two, one after the
// other, as the object grows; since the hash is one no file can foresee, the keys spread evenly.
class ManyKeys {
public:
  explicit ManyKeys(const char* text) : text(text), buckets(1) {}

  // Adds the key written at offset, which lies beyond every key added so far; false when the object
  // holds it already.
  bool insert(uint32_t offset);
  std::size_t largestBucket() const;

private:
  struct Bucket {
    std::unique_ptr<unsigned char[]> block; // tags, then the offsets' distances
    uint32_t count = 0;                     // keys
    uint32_t tagCapacity = 0;
    uint32_t used = 0; // bytes of distances
    uint32_t byteCapacity = 0;
    uint32_t last = 0; // offset of the last key

    unsigned char* tags() const { return block.get(); }
    unsigned char* bytes() const { return block.get() + tagCapacity; }
    void reserve(uint32_t tagsWanted, uint32_t bytesWanted);
    void push(uint32_t offset, unsigned char tag);
  };
  static constexpr std::size_t perBucket = 64; // on average, before the buckets are split

  void split();

  const char* text;
  std::vector<Bucket> buckets; // 2^bits, by the hash's first bits
  unsigned bits = 0;
  std::size_t count = 0;
};

// The keys that no record defines of the open objects: those of a record being read and every key inside
// a value that is skipped, so that one given twice is refused as a defined one is. An open object that
// has such keys has a run of entries here, innermost last: where each of its keys is written, each as
// its distance from the entry before in as few bytes as it takes, so that an object costs about a byte
// a key; and for each key after the first a byte of its hash, which a later key is compared with first.
// Beyond its first few keys, an object's keys move into a ManyKeys of its own.
class UnknownKeys {
public:
  // The longest text whose offsets the entries hold.
  static constexpr std::size_t longestText = (std::size_t(1) << 30) - 1;

  explicit UnknownKeys(const char* text) : text(text) {}

  // The first key of an object that opens inside the innermost one with keys here.
  void first(uint32_t offset);
  // A later key of the innermost open object that has keys here; false when it has the key already.
  bool later(uint32_t offset);
  // The innermost open object that has keys here ends.
  void close();

  // For tests: the largest bucket of the innermost object's keys, when they are many.
  std::size_t largestBucket() const { return run.many ? many.back().largestBucket() : 0; }

private:
  // An entry is its distance from the entry before it, shifted past these flags.
  static constexpr uint64_t firstFlag = 1; // the first key of its object
  static constexpr uint64_t manyFlag = 2;  // the object's keys are in a ManyKeys
  static constexpr uint64_t savedFlag = 4; // the object around it was put aside in `saved`
  static constexpr unsigned flagBits = 3;
  static constexpr std::size_t few = 128;    // keys of an object held in its run
  static constexpr std::size_t longRun = 32; // later keys from which a run is put aside, rather than
                                             // sought again, while an object inside it is open

  // The innermost run.
  struct Run {
    uint32_t at = 0;     // where its first entry starts
    uint32_t first = 0;  // where its first key is written
    uint32_t tagsAt = 0; // where its keys' tags start
    bool many = false;
  };

  void findRun(); // makes `run` the run that ends the entries, as `top` is its last key

  const char* text;
  ByteStack entries;
  ByteStack tags;
  uint32_t top = 0; // where the key of the last entry is written
  Run run;
  std::deque<Run> saved;     // long runs with an object inside them open, innermost last
  std::deque<ManyKeys> many; // of the objects whose run is one entry, innermost last
};

} // namespace vantorel::CheckpointCodec::detail
