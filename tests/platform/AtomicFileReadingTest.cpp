// The read (AtomicFileReading.cpp): a regular file read whole, with writers held off by a lease where
// one is had, and changes made meanwhile seen, whatever else the process and other programs do.

#include "platform/AtomicFile.hpp"

#include "tests/platform/AtomicFileSupport.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantorel::testing {

namespace {

// A limit far above every file these tests read.
constexpr std::uint64_t limit = std::uint64_t(1) << 29;

} // namespace

TEST_F(AtomicFileTest, ReadsARegularFileWholeUpToTheLimit) {
  const fs::path path = folder / "experiment.vantorel";
  const std::string text = "{\"format\":2}";
  put(path, text);

  const auto read = AtomicFile::read(path, limit);
  ASSERT_TRUE(read.bytes.has_value()) << read.error;
  EXPECT_EQ(*read.bytes, text);

  // The limit itself is allowed; one byte more is refused.
  EXPECT_TRUE(AtomicFile::read(path, text.size()).bytes.has_value());
  const auto over = AtomicFile::read(path, text.size() - 1);
  EXPECT_FALSE(over.bytes.has_value());
  EXPECT_EQ(over.error, "File too large");

  put(path, "");
  const auto empty = AtomicFile::read(path, limit);
  ASSERT_TRUE(empty.bytes.has_value());
  EXPECT_EQ(*empty.bytes, "");
}

TEST_F(AtomicFileTest, WhatWasReadStaysAsItWasWhenAnotherProgramShrinksTheFile) {
  const fs::path path = folder / "shrinking.vantorel";
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  put(path, std::string(3 * page, 'x'));
  const AtomicFile::ReadResult read = AtomicFile::read(path, limit);
  ASSERT_TRUE(read.bytes.has_value()) << read.error;
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(page)), 0);
  put(path, std::string(page, 'y'));
  EXPECT_EQ(*read.bytes, std::string(3 * page, 'x'));
}

namespace {

// Puts a file through a cycle of writes in place on a thread of its own, counting the writes begun and
// done, so that what the file held between any two of them is known. A write gives part of the file
// new bytes, or cuts the file to a length.
class Rewriter {
public:
  struct Write {
    std::size_t at;
    std::string bytes;
    std::optional<std::size_t> cutTo; // instead of bytes
  };

  Rewriter(const fs::path& path, const std::string& initial, std::vector<Write> cycle)
      : cycle(std::move(cycle)) {
    std::string text = initial;
    for (const Write& write : this->cycle) {
      states.push_back(text);
      if (write.cutTo) {
        text.resize(*write.cutTo);
      } else {
        if (text.size() < write.at + write.bytes.size()) text.resize(write.at + write.bytes.size());
        text.replace(write.at, write.bytes.size(), write.bytes);
      }
    }
    EXPECT_EQ(text, initial) << "a cycle ends where it began";
    std::ofstream(path, std::ios::binary) << initial;
    fd = ::open(path.c_str(), O_WRONLY);
    EXPECT_GE(fd, 0);
    thread = std::thread([this] { run(); });
  }
  ~Rewriter() {
    stop = true;
    thread.join();
    ::close(fd);
  }

  std::uint64_t begun() const { return started.load(); }
  std::uint64_t done() const { return completed.load(); }
  bool failedToWrite() const { return failed.load(); }

  // Whether text is what the file held once some number of its writes from `from` to `to` were done.
  bool heldBetween(std::string_view text, std::uint64_t from, std::uint64_t to) const {
    for (std::uint64_t k = from; k <= to && k < from + states.size(); ++k)
      if (states[k % states.size()] == text) return true;
    return false;
  }

private:
  void run() {
    for (std::uint64_t k = 0, rested = 0; !stop; ++k) {
      const Write& write = cycle[k % cycle.size()];
      started.fetch_add(1);
      const bool written =
          write.cutTo ? ::ftruncate(fd, static_cast<off_t>(*write.cutTo)) == 0
                      : ::pwrite(fd, write.bytes.data(), write.bytes.size(), static_cast<off_t>(write.at)) ==
                            static_cast<ssize_t>(write.bytes.size());
      if (!written) failed = true;
      completed.fetch_add(1);
      // Now and then, at the end of a cycle, the file is left alone for a moment, so that some opens
      // find it at rest.
      if ((k + 1) % cycle.size() == 0 && k + 1 - rested >= 32) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        rested = k + 1;
      }
    }
  }

  std::vector<Write> cycle;
  std::vector<std::string> states; // before each write of the cycle
  int fd = -1;
  std::atomic<std::uint64_t> started{0}, completed{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  std::thread thread;
};

// Two texts of one length that differ at every byte, so that any mix of them shows.
std::string version(char first, std::size_t size) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(first + i % 10);
  return text;
}

// The writes that put text `to` over a file of its length, chunk by chunk, from its start or its end.
std::vector<Rewriter::Write> chunkwise(const std::string& to, std::size_t chunk, bool backwards) {
  std::vector<Rewriter::Write> writes;
  for (std::size_t at = 0; at < to.size(); at += chunk) writes.push_back({at, to.substr(at, chunk), {}});
  if (backwards) std::reverse(writes.begin(), writes.end());
  return writes;
}

} // namespace

TEST_F(AtomicFileTest, AFileAnotherProgramChangesWhileItIsReadIsReadAsItWasBetweenTwoWritesOrRefused) {
  // Whatever a read gives must be what the file held at one moment between two of the other program's
  // writes, and must stay so while its caller takes its time with it (as the decoder does); otherwise
  // the read is refused, and says why.
  const fs::path path = folder / "shared.vantorel";
  const std::size_t size = 70001; // not a whole number of pages, nor of chunks
  const std::string a = version('0', size), b = version('A', size);
  const std::string shortText = a.substr(0, 40000);
  const auto join = [](std::initializer_list<std::vector<Rewriter::Write>> parts) {
    std::vector<Rewriter::Write> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const std::vector<Rewriter::Write> cut{{0, {}, 0}};
  struct Case {
    std::string name;
    std::string initial;
    std::vector<std::string> versions; // the file's states at rest
    std::vector<Rewriter::Write> cycle;
  };
  const std::vector<Case> cases{
      {"two versions of one length written over each other in chunks, forwards and backwards",
       a,
       {a, b},
       join({chunkwise(b, 5000, false), chunkwise(a, 5000, false), chunkwise(b, 5000, true),
             chunkwise(a, 5000, true)})},
      {"each version written over the other at once",
       a,
       {a, b},
       join({chunkwise(b, size, false), chunkwise(a, size, false)})},
      {"a version that grows and shrinks",
       shortText,
       {shortText, a},
       {{shortText.size(), a.substr(shortText.size()), {}}, {0, {}, shortText.size()}}},
      {"a version cut to nothing and written again",
       a,
       {a, b, ""},
       join({cut, chunkwise(b, 16384, false), cut, chunkwise(a, 16384, false)})},
  };
  const std::string refusal =
      "“shared.vantorel” changed while it was being read; try again once no other program is writing to it.";
  for (const Case& c : cases) {
    Rewriter writer(path, c.initial, c.cycle);
    int atRest = 0, betweenWrites = 0, refused = 0, mixed = 0;
    for (int open = 0; open < 400; ++open) {
      const std::uint64_t from = writer.done();
      const AtomicFile::ReadResult read = AtomicFile::read(path, limit);
      const std::uint64_t to = writer.begun();
      if (!read.bytes) {
        EXPECT_EQ(read.error, refusal) << c.name;
        ++refused;
        continue;
      }
      // The writer goes on before the bytes are looked at.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (writer.done() < to + 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      const std::string got(read.bytes->view());
      if (!writer.heldBetween(got, from, to))
        ++mixed;
      else if (std::find(c.versions.begin(), c.versions.end(), got) != c.versions.end())
        ++atRest;
      else
        ++betweenWrites;
    }
    EXPECT_FALSE(writer.failedToWrite()) << c.name;
    EXPECT_EQ(mixed, 0) << c.name << ": " << atRest << " at rest, " << betweenWrites << " between writes, "
                        << refused << " refused";
    RecordProperty(c.name, std::to_string(atRest) + " at rest, " + std::to_string(betweenWrites) +
                               " between writes, " + std::to_string(refused) + " refused, " +
                               std::to_string(mixed) + " mixed");
  }
}

TEST_F(AtomicFileTest, RefusesAFileStatedAboveTheLimitBeforeReading) {
  const fs::path path = folder / "huge.vantorel";
  put(path, "");
  fs::resize_file(path, limit + 1); // sparse: takes no room on disk
  const auto read = AtomicFile::read(path, limit);
  EXPECT_FALSE(read.bytes.has_value());
  EXPECT_EQ(read.error, "File too large");
}

TEST_F(AtomicFileTest, RefusesMoreBytesThanTheStatedSizeAllowed) {
  // /proc files state a size of 0 and then deliver their text: the bytes read, not the stated size,
  // decide.
  const fs::path status = "/proc/self/status";
  if (!fs::exists(status)) GTEST_SKIP() << "no /proc";
  const auto small = AtomicFile::read(status, 16);
  EXPECT_FALSE(small.bytes.has_value());
  EXPECT_EQ(small.error, "File too large");

  const auto whole = AtomicFile::read(status, limit);
  ASSERT_TRUE(whole.bytes.has_value()) << whole.error;
  EXPECT_GT(whole.bytes->size(), 16u);
}

TEST_F(AtomicFileTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
  const fs::path fifo = folder / "pipe.vantorel";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    fs::path path;
    std::string error;
  };
  const std::vector<Case> cases = {
      // No size can be determined: refused as too large. No writer: a blocking open would never return.
      {fifo, "File too large"},
      {"/dev/null", "File too large"},
      {"/dev/zero", "File too large"},
      {folder, "Is a directory"},
      {folder / "missing.vantorel", "No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto read = AtomicFile::read(c.path, limit);
    EXPECT_FALSE(read.bytes.has_value()) << c.path;
    EXPECT_EQ(read.error, c.error) << c.path;
  }
}

namespace {

// Another process that writes to a file through a shared mapping while the file is read: it waits for
// a read to take the file's first bytes, then opens and maps the file and changes its first and last
// bytes back and forth until that read is done. The first byte turns to 'b' before the last and back to
// 'a' after it, so the file never holds its first byte at 'a' with its last at 'b'; a read that gives
// that has mixed two moments.
class MappingWriter {
public:
  MappingWriter(const fs::path& path, std::size_t size) : path(path) {
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(memory, MAP_FAILED);
    shared = new (memory) Shared{};
    std::string text(size, '.');
    text.front() = text.back() = 'a';
    std::ofstream(path, std::ios::binary) << text;
    const int reads = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(reads, 0);
    EXPECT_GE(::inotify_add_watch(reads, path.c_str(), IN_ACCESS), 0);
    child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) run(reads, size);
    ::close(reads);
  }
  ~MappingWriter() {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::munmap(shared, sizeof(Shared));
  }

  // A read of the file, given once the writer has let go of the file again.
  AtomicFile::ReadResult read() {
    AtomicFile::ReadResult result = AtomicFile::read(path, limit);
    const std::uint64_t done = shared->reads.fetch_add(1) + 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shared->sessions.load() < done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    EXPECT_EQ(shared->sessions.load(), done) << "the writer went on writing after the read";
    return result;
  }

  // How many times the writer, opening the file, found it being read and had to wait.
  std::uint64_t heldOff() const { return shared->heldOff.load(); }
  bool failed() const { return shared->failed.load(); }

private:
  struct Shared {
    std::atomic<std::uint64_t> reads{0}, sessions{0}, heldOff{0};
    std::atomic<bool> failed{false};
  };

  [[noreturn]] void run(int reads, std::size_t size) {
    for (std::uint64_t session = 1;; ++session) {
      pollfd read{reads, POLLIN, 0};
      while (::poll(&read, 1, -1) != 1) {
      }
      // Asked without waiting first, only to learn whether the read holds writers off.
      int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
      if (fd < 0 && errno == EWOULDBLOCK) {
        shared->heldOff.fetch_add(1);
        fd = ::open(path.c_str(), O_RDWR);
      }
      void* mapped = fd < 0 ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (mapped == MAP_FAILED) {
        shared->failed = true;
        ::_exit(1);
      }
      ::close(fd);
      char* bytes = static_cast<char*>(mapped);
      std::atomic_ref<char> first(bytes[0]), last(bytes[size - 1]);
      const auto reading = [&] { return shared->reads.load(std::memory_order_relaxed) < session; };
      const auto hold = [&] {
        for (int i = 0; i < 1024 && reading(); ++i) {
        }
      };
      while (reading()) {
        first = 'b';
        last = 'b';
        hold();
        last = 'a';
        first = 'a';
        hold();
      }
      ::munmap(mapped, size);
      // All the finished read took was reported before it was done: what is left is no sign of the next.
      alignas(inotify_event) char events[4096];
      while (::read(reads, events, sizeof events) > 0) {
      }
      shared->sessions = session;
    }
  }

  fs::path path;
  Shared* shared = nullptr;
  pid_t child = -1;
};

// A folder of its own in memory (tmpfs), where there is one; none otherwise.
std::optional<fs::path> memoryFolder() {
  struct statfs status {};
  if (::statfs("/dev/shm", &status) != 0 || status.f_type != TMPFS_MAGIC) return std::nullopt;
  std::string pattern = "/dev/shm/vantorel-atomic-XXXXXX";
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  return pattern;
}

} // namespace

TEST_F(AtomicFileTest, AProgramThatMapsTheFileToWriteWhileItIsReadWaitsAndIsNotReadMidChange) {
  // Stores through a mapping raise no notification and set no time: only the comparing of two readings
  // would see them, and a writer going back and forth can make the two agree. A program that opens the
  // file for writing once the read has begun must wait for it instead.
  const std::optional<fs::path> memory = memoryFolder();
  struct Place {
    std::string name;
    fs::path folder;
  };
  std::vector<Place> places{{"the folder of the tests", folder}};
  if (memory) places.push_back({"a folder in memory", *memory});
  const std::string refusal =
      "“mapped.vantorel” changed while it was being read; try again once no other program is writing to it.";
  for (const Place& place : places) {
    MappingWriter writer(place.folder / "mapped.vantorel", std::size_t(1) << 22);
    int whole = 0, refused = 0, mixed = 0, opens = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (; opens < 100 && std::chrono::steady_clock::now() < deadline; ++opens) {
      const AtomicFile::ReadResult read = writer.read();
      if (!read.bytes) {
        EXPECT_EQ(read.error, refusal) << place.name;
        ++refused;
      } else if (read.bytes->view().front() == 'a' && read.bytes->view().back() == 'b') {
        ++mixed;
      } else {
        ++whole;
      }
    }
    EXPECT_FALSE(writer.failed()) << place.name;
    EXPECT_EQ(mixed, 0) << place.name << ": " << whole << " whole, " << refused << " refused of " << opens;
    EXPECT_GT(writer.heldOff(), 0u) << place.name << ": the writer never had to wait for a read";
    RecordProperty(place.name, std::to_string(whole) + " whole, " + std::to_string(refused) + " refused, " +
                                   std::to_string(mixed) + " mixed; the writer waited " +
                                   std::to_string(writer.heldOff()) + " times of " + std::to_string(opens));
  }
  if (memory) fs::remove_all(*memory);
  // Nothing the writers' waiting sent this thread is left to it.
  sigset_t blocked, pending;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
  ASSERT_EQ(::sigpending(&pending), 0);
  EXPECT_EQ(::sigismember(&blocked, SIGIO), 0);
  EXPECT_EQ(::sigismember(&pending, SIGIO), 0);
}

TEST_F(AtomicFileTest, AFileThatCannotBeLeasedIsStillRead) {
  // Editors and loggers keep files open for writing, and other users' files are read too: none of
  // these holds writers off, and each is read and checked as any other.
  const fs::path path = folder / "kept-open.vantorel";
  const std::string text = version('0', 70001);
  // Whether a lease could be had on the file, by whoever asks.
  const auto leasable = [&] {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const bool granted = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    ::close(fd);
    return granted;
  };
  struct Case {
    std::string name;
    std::function<std::function<void()>()> hold; // gives what lets the file go again
    bool asAnotherUser;
  };
  const std::vector<Case> cases{
      {"open for writing elsewhere",
       [&]() -> std::function<void()> {
         const int fd = ::open(path.c_str(), O_WRONLY);
         EXPECT_GE(fd, 0);
         return [fd] { ::close(fd); };
       },
       false},
      {"mapped for writing elsewhere, its descriptor closed",
       [&]() -> std::function<void()> {
         const int fd = ::open(path.c_str(), O_RDWR);
         void* mapped = ::mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
         EXPECT_NE(mapped, MAP_FAILED);
         ::close(fd);
         return [mapped, size = text.size()] { ::munmap(mapped, size); };
       },
       false},
      {"owned by another user", [] { return [] {}; }, true},
  };
  for (const Case& c : cases) {
    if (c.asAnotherUser && ::geteuid() != 0) continue; // another user needs root to play
    put(path, text);
    const std::function<void()> letGo = c.hold();
    if (!c.asAnotherUser) {
      EXPECT_FALSE(leasable()) << c.name;
      const AtomicFile::ReadResult read = AtomicFile::read(path, limit);
      EXPECT_TRUE(read.bytes && *read.bytes == text) << c.name << ": " << read.error;
    } else {
      fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        if (leasable()) ::_exit(3);
        const AtomicFile::ReadResult read = AtomicFile::read(path, limit);
        ::_exit(read.bytes && *read.bytes == text ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": status " << status;
    }
    letGo();
  }
}

TEST_F(AtomicFileTest, AFileAnotherProgramHoldsALeaseOnIsReadOnceItIsGivenBack) {
  // A file server may hold a write lease on a file it serves, which any open breaks: the read waits for
  // it to be given back, as any opener does, rather than being refused.
  const fs::path path = folder / "served.vantorel";
  const std::string text = version('0', 70001);
  put(path, text);
  LeaseHolder server(path, F_WRLCK);
  if (!server.held) GTEST_SKIP() << "this filesystem keeps no leases";
  const AtomicFile::ReadResult read = AtomicFile::read(path, limit);
  EXPECT_TRUE(read.bytes && *read.bytes == text) << read.error;
  EXPECT_TRUE(server.broken()) << "the read did not wait for the lease";
}

TEST_F(AtomicFileTest, ALeaseAnotherProgramWillNotGiveBackHoldsTheReadOffAFewSecondsAtMost) {
  // A program that does not answer, or that takes its lease again as soon as it gives it back, would
  // otherwise keep the read waiting for as long as the system lets a lease be kept: the read gives up
  // within a few seconds instead, and says why, or reads the file whole in a moment the lease is let go.
  const fs::path path = folder / "served.vantorel";
  const std::string text = version('0', 70001);
  const std::string refusal = "Another program is using “served.vantorel” and did not let go of it within 5 "
                              "seconds; try again once it is done with it.";
  struct Case {
    std::string name;
    LeaseHolder::Answer answer;
    bool mayBeRead; // in a moment between giving the lease back and taking it again
  };
  const std::vector<Case> cases{
      {"a lease never given back", LeaseHolder::Answer::keeps, false},
      {"a lease given back and taken again every millisecond", LeaseHolder::Answer::takesAgain, true},
  };
  for (const Case& c : cases) {
    put(path, text);
    LeaseHolder server(path, F_WRLCK, c.answer);
    if (!server.held) GTEST_SKIP() << "this filesystem keeps no leases";
    const auto start = std::chrono::steady_clock::now();
    const AtomicFile::ReadResult read = AtomicFile::read(path, limit);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(10)) << c.name;
    if (read.bytes) {
      EXPECT_TRUE(c.mayBeRead) << c.name << ": read although the lease was never given back";
      EXPECT_TRUE(*read.bytes == text) << c.name << ": " << read.bytes->size() << " bytes read";
    } else {
      EXPECT_EQ(read.error, refusal) << c.name;
      // The sentence tells of a wait that was had.
      EXPECT_GE(took, std::chrono::seconds(5)) << c.name;
    }
    RecordProperty(c.name, std::string(read.bytes ? "read" : "refused") + " after " +
                               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
                               " ms");
  }
}

namespace {

std::atomic<int> callersSignals{0};

// What a read must leave as it found it: the signals this thread blocks, those waiting for it or for
// the process, and how SIGIO and every real-time signal are handled, each by number.
struct SignalState {
  std::string blocked, waiting, handling;
  bool operator==(const SignalState&) const = default;
  std::string text() const {
    return "blocked {" + blocked + " }, waiting {" + waiting + " }, handling {" + handling + " }";
  }
  friend void PrintTo(const SignalState& state, std::ostream* out) { *out << state.text(); }
};

SignalState signalState() {
  sigset_t blocked, waiting;
  if (::pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0 || ::sigpending(&waiting) != 0)
    return {"unknown", "unknown", "unknown"};
  const auto add = [](std::string& to, int number) {
    to += ' ';
    to += std::to_string(number);
  };
  SignalState state;
  for (int number = 1; number <= SIGRTMAX; ++number) {
    if (::sigismember(&blocked, number) == 1) add(state.blocked, number);
    if (::sigismember(&waiting, number) == 1) add(state.waiting, number);
  }
  // Flags without the one the C library adds to every disposition it sets, which the system reports
  // back: a default set again through it is the default still.
  constexpr int restorer = 0x04000000;
  // SIGIO always, the real-time signals where they are not at their default, which most are.
  const auto handling = [&](int number, bool always) {
    struct sigaction action {};
    const bool known = ::sigaction(number, nullptr, &action) == 0;
    if (known && !always && action.sa_handler == SIG_DFL && (action.sa_flags & ~restorer) == 0) return;
    add(state.handling, number);
    state.handling += ':';
    if (!known) {
      state.handling += "unknown";
      return;
    }
    if (action.sa_handler == SIG_DFL)
      state.handling += "default";
    else if (action.sa_handler == SIG_IGN)
      state.handling += "ignored";
    else
      state.handling += std::to_string(reinterpret_cast<std::uintptr_t>(action.sa_handler));
    state.handling += '/';
    state.handling += std::to_string(action.sa_flags & ~restorer);
  };
  handling(SIGIO, true);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) handling(number, false);
  return state;
}

} // namespace

TEST_F(AtomicFileTest, ASignalOfTheCallersOwnThatComesWhileAFileIsReadReachesItsHandlerOnce) {
  // The read's lease signals with a signal of its own: a SIGIO that a descriptor of the caller's sends the
  // thread meanwhile is still delivered, once, and the thread's signals are left as they were.
  const fs::path path = folder / "read.vantorel";
  put(path, std::string(std::size_t(16) << 20, 'x'));
  struct sigaction counting {}, previous{};
  counting.sa_handler = [](int) { callersSignals.fetch_add(1); };
  ASSERT_EQ(::sigaction(SIGIO, &counting, &previous), 0);
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_NONBLOCK | O_CLOEXEC), 0);
  const f_owner_ex self{F_OWNER_TID, ::gettid()};
  ASSERT_EQ(::fcntl(pipe[0], F_SETOWN_EX, &self), 0);
  ASSERT_EQ(::fcntl(pipe[0], F_SETFL, O_ASYNC | O_NONBLOCK), 0);
  const int reads = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(reads, 0);
  ASSERT_GE(::inotify_add_watch(reads, path.c_str(), IN_ACCESS), 0);
  const SignalState before = signalState();
  ASSERT_EQ(before.waiting, "");

  constexpr int rounds = 5;
  for (int round = 0; round < rounds; ++round) {
    const int before = callersSignals.load();
    // Another thread writes to the pipe once the read has begun, so that its signal comes during it.
    std::thread neighbour([&] {
      alignas(inotify_event) char events[4096];
      if (::read(reads, events, sizeof events) > 0) {
        [[maybe_unused]] const ssize_t written = ::write(pipe[1], "x", 1);
      }
    });
    const AtomicFile::ReadResult read = AtomicFile::read(path, limit);
    neighbour.join();
    EXPECT_TRUE(read.bytes.has_value()) << read.error;
    EXPECT_EQ(callersSignals.load(), before + 1) << "round " << round;
    char drained[16];
    while (::read(pipe[0], drained, sizeof drained) > 0) {
    }
    alignas(inotify_event) char events[4096];
    ::fcntl(reads, F_SETFL, O_NONBLOCK);
    while (::read(reads, events, sizeof events) > 0) {
    }
    ::fcntl(reads, F_SETFL, 0);
  }
  EXPECT_EQ(signalState(), before);
  ::close(reads);
  ::close(pipe[0]);
  ::close(pipe[1]);
  ::sigaction(SIGIO, &previous, nullptr);
}

namespace {

// Another process that opens a file for writing every 2 ms, and closes it again at once, as a program
// polling it might: each open breaks a read's lease, and is refused at once while the lease is held.
class WritingOpener {
public:
  explicit WritingOpener(const fs::path& path) {
    void* memory = ::mmap(nullptr, sizeof(Count), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(memory, MAP_FAILED);
    refused = new (memory) Count{0};
    child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
      for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
          ::close(fd);
        else if (errno == EWOULDBLOCK)
          refused->fetch_add(1);
        const timespec pause{0, 2'000'000};
        ::nanosleep(&pause, nullptr);
      }
    }
  }
  ~WritingOpener() {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::munmap(refused, sizeof(Count));
  }
  WritingOpener(const WritingOpener&) = delete;
  WritingOpener& operator=(const WritingOpener&) = delete;

  // How many of its opens a lease held off.
  std::uint64_t heldOff() const { return refused->load(); }

private:
  using Count = std::atomic<std::uint64_t>;
  Count* refused = nullptr;
  pid_t child = -1;
};

// Whether done() holds within timeout, looking often.
bool becomesTrueWithin(std::chrono::milliseconds timeout, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

} // namespace

TEST_F(AtomicFileTest, EachSIGIOOfTheCallersComesOnceWhileReadsHaveTheirLeasesBrokenAgainAndAgain) {
  // A descriptor of the caller's raises SIGIO now and then while one read after another has its lease
  // broken by a program that keeps opening the file for writing. However the caller takes its SIGIO,
  // each reaches it once: none is taken by a read, merged with the lease's signal or sent twice, and the
  // caller's signals are left as they were.
  const fs::path path = folder / "polled.vantorel";
  const std::size_t size = std::size_t(8) << 20; // so that a read lasts a while
  put(path, std::string(size, 'x'));
  {
    const int probe = ::open(path.c_str(), O_RDONLY);
    const bool leasable = probe >= 0 && ::fcntl(probe, F_SETLEASE, F_RDLCK) == 0;
    ::close(probe);
    if (!leasable) GTEST_SKIP() << "this filesystem keeps no leases";
  }
  const std::string changed =
      "“polled.vantorel” changed while it was being read; try again once no other program is writing to it.";
  struct Case {
    std::string name;
    bool handledInTheReadingThread; // or blocked everywhere and taken by a signalfd in another thread
  };
  const std::vector<Case> cases{
      {"a handler in the reading thread, which the descriptor signals", true},
      {"blocked in every thread and taken by a signalfd in another, the descriptor signalling the process",
       false},
  };
  constexpr int toSend = 45;
  sigset_t io;
  ::sigemptyset(&io);
  ::sigaddset(&io, SIGIO);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WritingOpener opener(path);
    callersSignals = 0;
    struct sigaction counting {}, previous{};
    counting.sa_handler = [](int) { callersSignals.fetch_add(1); };
    counting.sa_flags = SA_RESTART;
    if (c.handledInTheReadingThread) {
      ASSERT_EQ(::sigaction(SIGIO, &counting, &previous), 0);
    } else {
      // Before any thread is started, so that every one inherits it.
      ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &io, nullptr), 0);
    }
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_NONBLOCK | O_CLOEXEC), 0);
    if (c.handledInTheReadingThread) {
      const f_owner_ex self{F_OWNER_TID, ::gettid()};
      ASSERT_EQ(::fcntl(pipe[0], F_SETOWN_EX, &self), 0);
    } else {
      ASSERT_EQ(::fcntl(pipe[0], F_SETOWN, ::getpid()), 0);
    }
    ASSERT_EQ(::fcntl(pipe[0], F_SETFL, O_ASYNC | O_NONBLOCK), 0);
    const auto drain = [&] {
      char drained[64];
      while (::read(pipe[0], drained, sizeof drained) > 0) {
      }
    };
    std::atomic<bool> taking{true};
    const int queue = c.handledInTheReadingThread ? -1 : ::signalfd(-1, &io, SFD_CLOEXEC | SFD_NONBLOCK);
    std::thread taker;
    if (!c.handledInTheReadingThread) {
      ASSERT_GE(queue, 0);
      taker = std::thread([&] {
        // As an event loop busy with other work, it looks for signals every few milliseconds, so that
        // each waits for it a while, as the process's. Once told to stop, it takes what is left, so that
        // a signal sent twice is counted.
        for (bool last = false; !last;) {
          last = !taking.load();
          if (!last) std::this_thread::sleep_for(std::chrono::milliseconds(2));
          signalfd_siginfo info{};
          while (::read(queue, &info, sizeof info) == sizeof info)
            if (info.ssi_signo == SIGIO) callersSignals.fetch_add(1);
        }
      });
    }
    const SignalState before = signalState();
    EXPECT_EQ(before.waiting, "");

    // Each write into the drained pipe raises one SIGIO, before any read as during them.
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(::write(pipe[1], "x", 1), 1);
      EXPECT_TRUE(becomesTrueWithin(std::chrono::seconds(2), [&] { return callersSignals.load() >= k; }))
          << "a write into the pipe raised no SIGIO";
      drain();
    }
    EXPECT_EQ(callersSignals.load(), 3);
    callersSignals = 0;

    // One signal at a time, each once a read has begun and a little later into it each time, so that
    // they come at every stage of a read; the next once the last has been taken, or given up for lost,
    // which a few times is enough to tell.
    std::atomic<std::uint64_t> readsBegun{0};
    std::atomic<int> sent{0}, missed{0};
    std::atomic<bool> sending{true};
    std::thread sender([&] {
      for (int k = 0; k < toSend && missed.load() < 3; ++k) {
        const std::uint64_t begun = readsBegun.load();
        becomesTrueWithin(std::chrono::seconds(2), [&] { return readsBegun.load() > begun; });
        std::this_thread::sleep_for(std::chrono::microseconds(400 * (k % 8)));
        const int taken = callersSignals.load();
        if (::write(pipe[1], "x", 1) != 1) break;
        sent.fetch_add(1);
        if (!becomesTrueWithin(std::chrono::seconds(2), [&] { return callersSignals.load() > taken; }))
          missed.fetch_add(1);
        drain();
      }
      sending = false;
    });
    int whole = 0, refused = 0, reads = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (; sending.load() && std::chrono::steady_clock::now() < deadline; ++reads) {
      readsBegun.fetch_add(1);
      const AtomicFile::ReadResult read = AtomicFile::read(path, limit);
      if (read.bytes) {
        EXPECT_EQ(read.bytes->size(), size);
        ++whole;
      } else {
        EXPECT_EQ(read.error, changed);
        ++refused;
      }
    }
    sender.join();
    taking = false;
    if (taker.joinable()) taker.join();

    EXPECT_EQ(callersSignals.load(), sent.load())
        << "fewer: lost; more: sent twice; " << missed.load() << " waited for in vain";
    if (missed.load() == 0) {
      EXPECT_EQ(sent.load(), toSend) << "the pipe could not be written to";
    }
    EXPECT_GT(whole, 0) << refused << " refused";
    EXPECT_GT(opener.heldOff(), 0u) << "no read had its lease broken";
    EXPECT_EQ(signalState(), before);
    RecordProperty(c.name, std::to_string(callersSignals.load()) + " of " + std::to_string(sent.load()) +
                               " taken over " + std::to_string(reads) + " reads (" + std::to_string(whole) +
                               " whole), " + std::to_string(opener.heldOff()) + " opens held off");

    ::close(pipe[0]);
    ::close(pipe[1]);
    if (queue >= 0) ::close(queue);
    if (c.handledInTheReadingThread) {
      ::sigaction(SIGIO, &previous, nullptr);
    } else {
      // Whatever still waits would end the process once unblocked.
      const timespec now{};
      while (::sigtimedwait(&io, nullptr, &now) == SIGIO) {
      }
      ::pthread_sigmask(SIG_UNBLOCK, &io, nullptr);
    }
  }
}

#if defined(__x86_64__)
TEST_F(AtomicFileTest, AReadLetsInAProgramThatAsksToWriteTheMomentItAsksAndReadsTheFileAgain) {
  // A read may take long (a large file, a busy machine): it must not hold off a save meanwhile. Here the
  // read is held at each of its reads of the file once another program waits to open the file for
  // writing, until that program is in: a read that kept its lease until it was done would never finish.
  // It lets the writer in at once, and reads the file again, once the writer has let go.
  const fs::path path = folder / "read.vantorel";
  const std::string before = version('0', 70001), after = version('A', 70001);
  put(path, before);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  const auto breaking = [&] { return leaseListed(status, true); };
  std::atomic<bool> writerIn{false};
  std::thread writer;
  bool waitedOut = false; // the writer was not let in while the read went on
  int reads = 0;
  const auto waitFor = [](const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition())
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      else
        std::this_thread::yield();
    return true;
  };
  const OtherSave read = runIntercepted(
      {__NR_pread64}, [] { return std::string(); },
      [&] {
        const AtomicFile::ReadResult got = AtomicFile::read(path, limit);
        if (!got.bytes) return got.error;
        return std::string(*got.bytes == before ? "before" : *got.bytes == after ? "after" : "mixed");
      },
      [&](const Call&) -> Verdict {
        if (++reads == 1) {
          // The read holds its lease by now: another program asks to write, and waits.
          writer = std::thread([&] {
            const int fd = ::open(path.c_str(), O_RDWR);
            writerIn = true;
            if (fd >= 0) {
              EXPECT_EQ(::pwrite(fd, after.data(), after.size(), 0), static_cast<ssize_t>(after.size()));
              ::close(fd);
            }
          });
          EXPECT_TRUE(waitFor(breaking)) << "the writer did not break the read's lease";
        } else if (!waitedOut && !writerIn) {
          waitedOut = !waitFor([&] { return writerIn.load(); });
        }
        return std::nullopt;
      });
  if (writer.joinable()) writer.join();
  if (read.said.starts_with("skip: ")) GTEST_SKIP() << read.said.substr(6);
  if (reads == 0) GTEST_SKIP() << "this filesystem keeps no leases";
  EXPECT_FALSE(waitedOut) << "the writer was let in only once the read was done";
  EXPECT_EQ(read.said, "after");
}

TEST_F(AtomicFileTest, ALeaseGivenBackLeavesTheThreadsSignalsAsTheyWereWhereTheSystemFailsACall) {
  // Another program opening the file for writing breaks the read's lease, whose signal would end a
  // process that leaves it at its default, as the lease's own signal is. Where taking it back fails, or
  // unblocking it does once, the process lives on, and no signal is left blocked or waiting, nor handled
  // otherwise than before.
  const fs::path path = folder / "read.vantorel";
  put(path, std::string(std::size_t(16) << 20, 'x'));
  const auto readAndTell = [&] {
    const SignalState before = signalState();
    const AtomicFile::ReadResult read = AtomicFile::read(path, limit);
    const SignalState after = signalState();
    std::string said = read.bytes ? "read, " : "not read, ";
    said += after == before ? "signals as they were" : "signals were " + before.text() + ", are " + after.text();
    if (!after.waiting.empty()) said += ", waiting:" + after.waiting;
    return said;
  };

  // Taking the lease's signal back never succeeds, as a system that lacks the call, or one that says no
  // signal waits while one does, would have it: each read runs until a writer, woken by its first
  // reading, has had to wait for it, where the filesystem keeps leases at all.
  const int probe = ::open(path.c_str(), O_RDONLY);
  const bool leasable = probe >= 0 && ::fcntl(probe, F_SETLEASE, F_RDLCK) == 0;
  ::close(probe);
  // Where no signal can be queued for the user (their queue of waiting signals is full), the system
  // sends a plain SIGIO in place of the lease's own, which ends a process that leaves it at its default.
  struct Failing {
    std::string name;
    std::function<std::string()> arrange; // in the reader, before it reads; why it could not
  };
  const auto takingBackFails = [](int error) {
    return Failing{std::string("taking the signal back fails with ") + ::strerrorname_np(error), [error] {
                     return failEvery(__NR_rt_sigtimedwait, error) ? std::string() : "skip: no filter can be set here";
                   }};
  };
  const std::vector<Failing> failings{
      takingBackFails(EINVAL),
      takingBackFails(EAGAIN),
      {"no signal can be queued for the user",
       [] {
         const rlimit none{0, 0};
         return ::setrlimit(RLIMIT_SIGPENDING, &none) == 0 ? std::string() : "the limit could not be set";
       }},
  };
  for (const Failing& failing : failings) {
    const std::string& name = failing.name;
    bool heldOff = !leasable;
    for (int round = 0; round < 20 && !heldOff; ++round) {
      const int reads = ::inotify_init1(IN_CLOEXEC);
      ASSERT_GE(reads, 0);
      ASSERT_GE(::inotify_add_watch(reads, path.c_str(), IN_ACCESS), 0);
      const pid_t writer = ::fork();
      ASSERT_GE(writer, 0);
      if (writer == 0) {
        alignas(inotify_event) char events[4096];
        if (::read(reads, events, sizeof events) <= 0) ::_exit(2);
        int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        const bool waited = fd < 0 && errno == EWOULDBLOCK;
        if (waited) fd = ::open(path.c_str(), O_WRONLY);
        ::_exit(fd < 0 ? 2 : waited ? 1 : 0);
      }
      ::close(reads);
      const OtherSave reader = saveInChild({}, {}, failing.arrange, readAndTell);
      int written = 0;
      ASSERT_EQ(::waitpid(writer, &written, 0), writer);
      if (reader.said.starts_with("skip: ")) GTEST_SKIP() << reader.said.substr(6);
      EXPECT_TRUE(WIFEXITED(reader.status))
          << name << ": the reader ended with signal " << WTERMSIG(reader.status) << " in round " << round;
      EXPECT_EQ(reader.said, "read, signals as they were") << name << ", round " << round;
      heldOff = WIFEXITED(written) && WEXITSTATUS(written) == 1;
    }
    EXPECT_TRUE(heldOff) << name << ": no writer had to wait for a read";
  }

  // Unblocking the lease's signal fails once.
  bool failed = false;
  const OtherSave reader = runIntercepted(
      {__NR_rt_sigprocmask}, [] { return std::string(); }, readAndTell, [&](const Call& call) -> Verdict {
        if (call.arguments[0] == SIG_BLOCK || failed) return std::nullopt;
        failed = true;
        return EINVAL;
      });
  if (reader.said.starts_with("skip: ")) GTEST_SKIP() << reader.said.substr(6);
  EXPECT_TRUE(failed);
  EXPECT_EQ(reader.said, "read, signals as they were");
}
#endif

} // namespace vantorel::testing
