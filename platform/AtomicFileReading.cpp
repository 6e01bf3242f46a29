// The read: a regular file read whole into memory of its own, with other programs held off it where
// the system lets them be, and what was read checked against what the file then holds.

#include "platform/AtomicFile.hpp"
#include "platform/AtomicFileParts.hpp"
#include "platform/HugePages.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>

namespace vantorel::AtomicFile {

using namespace detail;

namespace {

// Tells whether the open file is written to, changed in size or has its times or permissions set, from
// the moment it is made: a change notification on the file itself, reported when the change is done.
// Where none can be had (no notifications here, or their limit reached) it reports nothing, and the
// other checks of a read decide alone.
class ChangeWatch {
public:
  ChangeWatch(const Descriptor& file, const std::filesystem::path& path, const struct stat& status)
      : queue(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!queue.valid()) return;
    constexpr std::uint32_t events = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;
    // The open file itself, through its /proc entry; without /proc, the path, as long as it still names
    // the open file once the watch is set.
    const std::string self = "/proc/self/fd/" + std::to_string(file.get());
    if (::inotify_add_watch(queue.get(), self.c_str(), events) >= 0) return;
    struct stat named {};
    if (::inotify_add_watch(queue.get(), path.c_str(), events) >= 0 && ::stat(path.c_str(), &named) == 0 &&
        named.st_dev == status.st_dev && named.st_ino == status.st_ino)
      return;
    queue.close();
  }

  // Whether a change was reported since the watch was set or last asked; forgets what it reports.
  bool changed() {
    if (!queue.valid()) return false;
    bool any = false;
    alignas(struct inotify_event) char events[4096];
    for (;;) {
      const ssize_t got = ::read(queue.get(), events, sizeof events);
      if (got > 0) {
        any = true;
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        // Drained (EAGAIN), or the queue failed, which tells nothing of the file.
        return any;
      }
    }
  }

private:
  Descriptor queue;
};

// Holds other programs off the open file while it is read: a read lease, which the system grants only
// while no descriptor anywhere has the file open for writing (a writable shared mapping keeps its file
// open so, its descriptor closed or not), and which makes an open for writing or a cut of the file wait
// until the lease is given back, or until the system's lease-break time has passed (45 s unless set
// otherwise). A mapping to store through needs such an open: none can be made while the lease is held.
// The read gives the lease back as soon as it is broken, and reads again (see Reading): a program
// saving the file is never kept waiting on this one, however large the file or busy the machine.
// Only the file's owner gets one (or a process allowed to lease any file, as root is), and only where
// the filesystem keeps leases. It is asked for the moment the file is open, so that a writer woken by
// the open has the least time to get in first.
//
// An open that breaks a lease signals its holder. So that no signal of the caller's is ever taken,
// merged or held up, the lease signals one of its own: a real-time signal that the process leaves at
// its default action and this thread neither blocks nor has waiting, which no one in the process can
// be using, since it would end the process. It is sent to this thread alone, blocked there while the
// lease is held, and taken back once the lease is given back. Where every such signal is in use, no
// lease is had.
//
// Where the system cannot queue that signal (the user's queue of waiting signals is full) it sends a
// plain SIGIO instead. Where the process leaves SIGIO at its default too, and this thread neither
// blocks it nor has one waiting, no SIGIO can be wanted (it would end the process): it is blocked and
// taken back as well. Elsewhere SIGIO is left alone, and such a one reaches the caller's handler or
// waits in this thread.
class Lease {
public:
  // Made before the file is opened, so that nothing but the lease itself is left to do once it is.
  Lease() {
    sigset_t blockedHere, waiting;
    if (::pthread_sigmask(SIG_BLOCK, nullptr, &blockedHere) != 0 || ::sigpending(&waiting) != 0) return;
    const auto unused = [&](int candidate) {
      struct sigaction action {};
      return ::sigismember(&blockedHere, candidate) == 0 && ::sigismember(&waiting, candidate) == 0 &&
             ::sigaction(candidate, nullptr, &action) == 0 && !(action.sa_flags & SA_SIGINFO) &&
             action.sa_handler == SIG_DFL;
    };
    for (int candidate = SIGRTMAX; candidate >= SIGRTMIN; --candidate) {
      if (!unused(candidate)) continue;
      ::sigemptyset(&own);
      ::sigaddset(&own, candidate);
      guardsIo = unused(SIGIO);
      if (guardsIo) ::sigaddset(&own, SIGIO);
      if (::pthread_sigmask(SIG_BLOCK, &own, nullptr) == 0) signal = candidate;
      return;
    }
  }
  ~Lease() { release(); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  // Takes the lease on the open file if it can be had now, and keeps it once had.
  void take(const Descriptor& file) {
    if (held || signal == 0) return;
    leased = file.get();
    const f_owner_ex self{F_OWNER_TID, ::gettid()};
    held = ::fcntl(leased, F_SETOWN_EX, &self) == 0 && ::fcntl(leased, F_SETSIG, signal) == 0 &&
           ::fcntl(leased, F_SETLEASE, F_RDLCK) == 0;
  }

  // Takes the lease again, waiting until deadline at most while it cannot be had (a writer holds the
  // file open); whether it is had.
  bool retake(const Descriptor& file, std::chrono::steady_clock::time_point deadline) {
    for (auto pause = std::chrono::milliseconds(1);;
         pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
      take(file);
      const auto now = std::chrono::steady_clock::now();
      if (held || signal == 0 || now >= deadline) return held;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    }
  }

  // Gives the lease back at once, so that whoever broke it goes on; it may be taken again.
  void giveBack() {
    if (!held) return;
    ::fcntl(leased, F_SETLEASE, F_UNLCK);
    held = false;
  }

  // Whether what was read under the lease stands: it does while the lease is not broken. A broken one
  // is given back at once, so that whoever broke it goes on, and a new one taken where it can still be
  // had: where it can, no program has the file open for writing, nor mapped to store through (one that
  // asked without waiting has gone), and the other checks tell the rest; where it cannot, one has,
  // and the file must be read again.
  bool stands(const Descriptor& file) {
    if (!held || ::fcntl(leased, F_GETLEASE) == F_RDLCK) return true;
    giveBack();
    takeBack(); // the breaking's signal, so that breakings do not pile up signals
    take(file);
    return held;
  }

  // Gives the lease back, while the file is still open, and its signals with it.
  void release() {
    giveBack();
    if (signal == 0) return;
    // Unblocked only once nothing of the lease's waits: where that cannot be made sure of, the signals
    // stay blocked in this thread, which a later read then passes over, rather than end the process.
    if (takeBack() && ::pthread_sigmask(SIG_UNBLOCK, &own, nullptr) != 0)
      ::pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
    // One of the real-time signal that someone else sent is sent again as it came, which ends the
    // process, as it would have without the lease.
    if (foreign) ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::gettid(), signal, &*foreign);
    signal = 0;
  }

private:
  // Whether nothing of the signals blocked for the lease waits.
  bool drained() const {
    sigset_t waiting;
    return ::sigpending(&waiting) == 0 && ::sigismember(&waiting, signal) == 0 &&
           (!guardsIo || ::sigismember(&waiting, SIGIO) == 0);
  }

  // Takes back what waits of the signals blocked for the lease, its breaking among it; whether none is
  // left.
  bool takeBack() {
    for (int round = 0; round < 8; ++round) {
      siginfo_t info{};
      const timespec now{};
      if (::sigtimedwait(&own, &info, &now) == signal) {
        if (!(info.si_code == POLL_MSG && info.si_fd == leased) && !foreign) foreign = info;
        continue;
      }
      if (drained()) return true;
    }
    // Taking them back keeps failing: what waits is discarded, as ignoring a signal does. The process
    // left them at their default, so no one is waiting for them.
    for (const int blocked : {signal, guardsIo ? SIGIO : 0}) {
      struct sigaction action {};
      if (blocked == 0) continue;
      if (::sigaction(blocked, nullptr, &action) != 0 || action.sa_handler != SIG_DFL) return false;
      struct sigaction ignore = action;
      ignore.sa_handler = SIG_IGN;
      if (::sigaction(blocked, &ignore, nullptr) != 0) return false;
      while (::sigaction(blocked, &action, nullptr) != 0 && errno == EINTR) {
      }
    }
    return drained();
  }

  sigset_t own{};  // the signals blocked for the lease
  int signal = 0;  // the lease's own, blocked in this thread; 0 where none could be had
  bool guardsIo = false; // SIGIO is blocked too
  int leased = -1;
  bool held = false;
  std::optional<siginfo_t> foreign; // one of the real-time signal that the lease did not send
};

// Whether two statuses of one open file describe it unchanged.
bool sameStatus(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reads the second time a piece at a time, small enough to stay in the processor's cache.
constexpr std::size_t comparedPiece = std::size_t(128) << 10;

// Reads at most this much between two askings whether the lease stands, so that a broken one is seen
// within a few milliseconds of its breaking.
constexpr std::size_t readPiece = std::size_t(8) << 20;

// Not an errno: the lease was broken during a reading, and given back, and a program has the file open
// for writing by now: the reading is given up.
constexpr int leaseBroken = -1;

} // namespace

// Reads one open file whole into memory of its own, again and again if need be, and makes sure that
// what it read is what the file held.
class Reading {
public:
  Reading(const Descriptor& file, std::uint64_t limit, Lease& lease)
      : file(file), limit(limit), lease(lease) {}

  // Reads from the start of the file to its end, or one byte past the limit, or one past the stated
  // size: a file that delivers more than it states has grown since, and is read again as a whole. Only
  // one that states no size takes a growing buffer. Gives 0, leaseBroken, or the errno of a failure.
  int readWhole(std::uint64_t stated) {
    const std::uint64_t ceiling = limit + 1;
    used = 0;
    reserve(std::min<std::uint64_t>(stated + 1, ceiling));
    while (used < ceiling) {
      if (used == capacity) {
        if (stated > 0) break;
        reserve(std::min(std::max<std::uint64_t>(capacity * 2, 4096), ceiling));
      }
      const ssize_t got = ::pread(file.get(), buffer.get() + used, std::min(capacity - used, readPiece),
                                  static_cast<off_t>(used));
      if (got < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (got == 0) break;
      used += static_cast<std::size_t>(got);
      if (!lease.stands(file)) return leaseBroken;
    }
    return 0;
  }

  bool overLimit() const { return used > limit; }
  std::size_t size() const { return used; }

  // Whether the file, read again from its start, holds exactly the bytes read and ends where they
  // end; leaseBroken, or the errno of a failure to read it.
  std::variant<bool, int> stillHeld() {
    if (!piece) piece.reset(new char[comparedPiece]);
    for (std::size_t at = 0;;) {
      // One byte past the end is asked for, which a file that grew delivers.
      const std::size_t wanted = std::min(comparedPiece, used - at + 1);
      const ssize_t got = ::pread(file.get(), piece.get(), wanted, static_cast<off_t>(at));
      if (got < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (got == 0) return at == used;
      const auto count = static_cast<std::size_t>(got);
      if (count > used - at || std::memcmp(piece.get(), buffer.get() + at, count) != 0) return false;
      at += count;
      // As often as the first reading asks, not at every piece.
      if (at / readPiece != (at - count) / readPiece && !lease.stands(file)) return leaseBroken;
    }
  }

  Contents take() { return Contents(std::move(buffer), std::exchange(used, 0)); }

private:
  // Room for size bytes, keeping those read. Memory of its own is asked for huge pages before it is
  // first touched, and is not filled with zeroes first: the read fills it.
  void reserve(std::uint64_t size) {
    if (size <= capacity && buffer) return;
    if (used == 0) buffer.reset(); // never two buffers of the file's size at once
    std::unique_ptr<char[]> bigger(new char[static_cast<std::size_t>(size)]);
    HugePages::advise(bigger.get(), static_cast<std::size_t>(size));
    if (used > 0) std::memcpy(bigger.get(), buffer.get(), used);
    buffer = std::move(bigger);
    capacity = static_cast<std::size_t>(size);
  }

  const Descriptor& file;
  const std::uint64_t limit;
  Lease& lease;
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::size_t used = 0;
  std::unique_ptr<char[]> piece; // for the second reading
};

ReadResult read(const std::filesystem::path& path, std::uint64_t limit) {
  // The lease is given back before the file is closed: declared after it, it goes first.
  Descriptor file;
  Lease lease;
  // Non-blocking, so that opening a pipe with no writer cannot hang; the type check follows at once.
  file = Descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.valid() && errno == EWOULDBLOCK) {
    // Another program holds a lease that this open breaks (a write lease, as file servers take): it is
    // waited for, a bounded time, through a handle that opens nothing but a regular file.
    const Opened opened = openRegular(AT_FDCWD, path.c_str(), O_RDONLY, true, nullptr);
    if (opened.kind) return ReadResult{std::nullopt, describe(S_ISDIR(*opened.kind) ? EISDIR : EFBIG)};
    if (opened.held)
      return ReadResult{std::nullopt, heldByAnotherProgram(path) + "; try again once it is done with it."};
    if (opened.fd < 0) return ReadResult{std::nullopt, describe(opened.error)};
    file = Descriptor(opened.fd);
  }
  if (!file.valid()) return ReadResult{std::nullopt, describe(errno)};

  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return ReadResult{std::nullopt, describe(errno)};
  if (S_ISDIR(status.st_mode)) return ReadResult{std::nullopt, describe(EISDIR)};
  // A pipe or a device states no size, and a file whose size cannot be known is refused as too large.
  if (!S_ISREG(status.st_mode)) return ReadResult{std::nullopt, describe(EFBIG)};
  lease.take(file);

  // Set before the first reading, so that a write during any reading is reported.
  ChangeWatch watch(file, path, status);
  Reading reading(file, limit, lease);
  constexpr int attempts = 4;
  // Once a lease had is broken, a program has opened the file for writing, perhaps to store through a
  // mapping, which neither the comparing nor the watching can be sure to see: from then on a reading
  // counts only under the lease, which is waited for (until the writer lets go) a few seconds at most.
  std::optional<std::chrono::steady_clock::time_point> leasedAgainBy;
  // A lease broken during a reading has been given back, and a writer has the file: it is read again,
  // under the lease once more.
  const auto readAgainLeased = [&] {
    if (!leasedAgainBy) leasedAgainBy = std::chrono::steady_clock::now() + longestLeaseWait;
  };
  for (int attempt = 0; attempt < attempts; ++attempt) {
    // Asked for again while it cannot be had, since a writer may have closed the file meanwhile; once
    // had, it is kept until the read is done, or broken.
    if (attempt > 0 && leasedAgainBy) {
      if (!lease.retake(file, *leasedAgainBy)) break;
    } else if (attempt > 0) {
      lease.take(file);
    }
    // What the last attempt saw is forgotten before this one starts, and the file looked at afresh.
    watch.changed();
    if (::fstat(file.get(), &status) != 0) return ReadResult{std::nullopt, describe(errno)};
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > limit)
      return ReadResult{std::nullopt, describe(EFBIG)};
    const auto stated = static_cast<std::uint64_t>(status.st_size);

    if (const int error = reading.readWhole(stated); error == leaseBroken) {
      readAgainLeased();
      continue;
    } else if (error != 0) {
      return ReadResult{std::nullopt, describe(error)};
    }
    if (reading.overLimit()) return ReadResult{std::nullopt, describe(EFBIG)};

    // A file that states no size but delivers bytes is made up as it is read: it is taken as read. One
    // that delivered more than it states has grown. Any other is read again and must agree. Against
    // changes the watch cannot see (another machine's, and stores through a shared mapping where no
    // lease holds them off) that is the only check, and it fails only where the two readings differ,
    // which a writer going back and forth need not make them.
    bool held = stated == 0 && reading.size() > 0;
    if (!held && reading.size() <= stated) {
      // Asking where the file's data starts waits, on the common local filesystems, for a write in
      // progress to end: one that a paused writer left half done under the first reading is then
      // whole under the second, which sees it.
      ::lseek(file.get(), 0, SEEK_DATA);
      const std::variant<bool, int> again = reading.stillHeld();
      if (const int* error = std::get_if<int>(&again); error && *error == leaseBroken) {
        readAgainLeased();
        continue;
      } else if (error) {
        return ReadResult{std::nullopt, describe(*error)};
      }
      held = std::get<bool>(again);
    }
    // Times move in coarse ticks, so unchanged times alone would not prove the file unchanged (though
    // this system gives a file a fine time once its times have been looked at); a changed time or size
    // does prove it changed.
    struct stat after {};
    if (::fstat(file.get(), &after) != 0) return ReadResult{std::nullopt, describe(errno)};
    if (held && sameStatus(status, after) && !watch.changed()) return ReadResult{reading.take(), {}};
  }
  return ReadResult{std::nullopt, "“" + path.filename().string() +
                                      "” changed while it was being read; try again once no other program "
                                      "is writing to it."};
}

} // namespace vantorel::AtomicFile
