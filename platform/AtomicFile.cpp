#include "platform/AtomicFile.hpp"

#include "platform/AtomicFileParts.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>

namespace vantorel::AtomicFile {

namespace detail {

std::string describe(int error) {
  return std::system_category().message(error);
}

std::string quoted(const std::filesystem::path& path) {
  return "“" + path.filename().string() + "”";
}

int writeAll(int fd, std::string_view bytes, off_t at, std::size_t* written) {
  if (written) *written = 0;
  while (!bytes.empty()) {
    const ssize_t done = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
    at += done;
    if (written) *written += static_cast<std::size_t>(done);
  }
  return 0;
}

std::uint64_t unforeseeable() {
  std::uint64_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  std::size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = ::getrandom(bytes + got, sizeof value - got, 0);
    if (n > 0)
      got += static_cast<std::size_t>(n);
    else if (n < 0 && errno != EINTR)
      break;
  }
  if (got < sizeof value) {
    // Only a kernel older than getrandom gets here: the name is then merely unlikely to be taken.
    static std::atomic<std::uint64_t> counter{0};
    value = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (counter++ << 48) ^ static_cast<std::uint64_t>(::getpid());
  }
  return value;
}

namespace {

std::string hex(std::uint64_t value, int digits) {
  char text[17];
  std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

// The start of a target's name that the names beside it begin with: its first 128 bytes, so that a
// target near the 255-byte limit still gets them. Where the name is longer, a hash of the whole name
// follows, so that two long names with one start do not share their copies.
std::string startOf(const std::filesystem::path& target) {
  const std::string name = target.filename().string();
  if (name.size() <= 128) return name;
  std::uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return name.substr(0, 128) + "~" + hex(hash, 8);
}

} // namespace

std::string temporaryPrefix(const std::filesystem::path& target) {
  // Appended piece by piece: GCC 12 at -O3 misreads `"." + string` as an overlapping copy.
  std::string prefix(1, '.');
  prefix.append(target.filename().string(), 0, 128);
  prefix.append(".tmp-");
  return prefix;
}

std::filesystem::path temporaryName(const std::filesystem::path& target) {
  std::string name = temporaryPrefix(target);
  name += std::to_string(::getpid());
  name += '-';
  name += hex(unforeseeable(), 16);
  return target.parent_path() / name;
}

std::string copyPrefix(const std::filesystem::path& target) {
  return startOf(target) + ".before-save-";
}

std::string copyName(const std::filesystem::path& target) {
  return copyPrefix(target) + std::to_string(::getpid()) + "-" + hex(unforeseeable(), 16);
}

std::optional<pid_t> processOf(const std::string& name, std::size_t prefixLength) {
  if (name.size() <= prefixLength) return std::nullopt;
  const char* digits = name.c_str() + prefixLength;
  char* rest = nullptr;
  errno = 0;
  const long pid = std::strtol(digits, &rest, 10);
  if (errno != 0 || rest == digits || *rest != '-' || pid <= 0 || *digits < '0' || *digits > '9')
    return std::nullopt;
  return static_cast<pid_t>(pid);
}

bool isFile(int directory, const std::string& name, const struct stat& status) {
  struct stat found {};
  return ::fstatat(directory, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
         found.st_dev == status.st_dev && found.st_ino == status.st_ino;
}

bool holdInUse(int fd) {
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool holdMade(int fd, int directory, const std::string& name) {
  const bool held = holdInUse(fd);
  struct stat status {};
  const bool named = ::fstat(fd, &status) == 0 && isFile(directory, name, status);
  if (named && !held) ::unlinkat(directory, name.c_str(), 0);
  return held && named;
}

namespace {

// Whether name is that of a copy of a save's, the prefix (prefixLength bytes) followed by a process id,
// a dash and 16 hexadecimal digits, and nothing else.
bool namesACopy(const std::string& name, std::size_t prefixLength) {
  if (!processOf(name, prefixLength)) return false;
  const std::size_t dash = name.find('-', prefixLength);
  if (name.size() - dash != 17) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dash) + 1, name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Calls visit with each name in the folder that directory holds (a descriptor of it, of any kind), but
// "." and ".."; none where it cannot be listed.
template <typename Visit> void forEachName(int directory, Visit visit) {
  const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (!entries) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") visit(std::string(name));
  }
  ::closedir(entries);
}

// The regular file at name in directory (no link followed), opened without waiting on anything and
// held locked, where no save holds it and, where usersOnly, it is this user's; none otherwise, and none
// where this user cannot open it to tell.
std::optional<Leftover> unheld(int directory, const std::string& name, bool usersOnly) {
  const Opened opened = openRegular(directory, name.c_str(), O_RDONLY | O_NONBLOCK, false, nullptr);
  if (opened.fd < 0) return std::nullopt;
  Leftover found{name, Descriptor(opened.fd), {}};
  if (::fstat(found.file.get(), &found.status) != 0 || (usersOnly && found.status.st_uid != ::geteuid()) ||
      !holdInUse(found.file.get()))
    return std::nullopt;
  return found;
}

} // namespace

Leftovers sweep(const std::filesystem::path& target, const std::filesystem::path& folder) {
  const std::string temporaries = temporaryPrefix(target);
  const std::string copies = copyPrefix(target);
  Leftovers leftovers;
  const Descriptor directory(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) return leftovers;
  forEachName(directory.get(), [&](const std::string& name) {
    if (name.starts_with(temporaries) && processOf(name, temporaries.size())) {
      // Removed while held, so that no save can take it up meanwhile.
      if (const std::optional<Leftover> gone = unheld(directory.get(), name, false);
          gone && isFile(directory.get(), name, gone->status))
        ::unlinkat(directory.get(), name.c_str(), 0);
    } else if (name.starts_with(copies) && namesACopy(name, copies.size())) {
      // Held until a complete save removes it, or the save ends.
      if (std::optional<Leftover> copy = unheld(directory.get(), name, true)) leftovers.copies.push_back(*std::move(copy));
    }
  });
  return leftovers;
}

void removeCopies(int directory, const Leftovers& leftovers) {
  // Anyone who may change the folder could swap a name meanwhile; what they could put there they could
  // as well remove themselves.
  for (const Leftover& copy : leftovers.copies)
    if (isFile(directory, copy.name, copy.status)) ::unlinkat(directory, copy.name.c_str(), 0);
}

void syncFolder(int directory) {
  if (directory >= 0) ::fsync(directory);
}

std::string heldByAnotherProgram(const std::filesystem::path& target) {
  return "Another program is using " + quoted(target) + " and did not let go of it within " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(longestLeaseWait).count()) + " seconds";
}

namespace {

// An open that another program's lease holds off, made in a thread of its own so that the caller can
// stop waiting for it. An open that blocks keeps its claim on the file while it waits: the system grants
// no new lease on a file that a writer waits to open, so that whoever gives the lease back lets it in
// at once, however soon they or anyone else ask for another. An open that does not block and is tried
// again has no such claim between tries, and a reader asking again at once could keep it out.
struct WaitingOpen {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;  // the open returned, and fd and error say how
  bool abandoned = false; // the caller stopped waiting: the thread closes what it opens
  int fd = -1;
  int error = 0;
};

// The thread's part: opens the file the handle holds, through its /proc entry, and waits as long as
// the system lets it; then hands the file over, or closes it where no one waits for it any more.
void waitToOpen(const std::shared_ptr<WaitingOpen>& state, Descriptor handle, int flags) {
  const std::string self = "/proc/self/fd/" + std::to_string(handle.get());
  int fd = -1;
  do {
    fd = ::open(self.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  const int error = fd < 0 ? errno : 0;
  handle.close();
  const std::lock_guard lock(state->mutex);
  if (state->abandoned) {
    if (fd >= 0) ::close(fd);
    return;
  }
  state->fd = fd;
  state->error = error;
  state->finished = true;
  state->done.notify_one();
}

// What a waiting open gave: the file, or the errno (EWOULDBLOCK where the lease was not given back
// by deadline).
struct Waited {
  int fd = -1;
  int error = 0;
};

// Opens the file that handle holds with flags (which do not ask not to block), waiting for another
// program's lease on it until deadline at most; none where no thread could be had to wait in. The
// thread takes no signal of the caller's: it starts with every signal blocked.
std::optional<Waited> openWaiting(int handle, int flags, std::chrono::steady_clock::time_point deadline) {
  Descriptor copy(::fcntl(handle, F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) return std::nullopt;
  const auto state = std::make_shared<WaitingOpen>();
  sigset_t all, kept;
  ::sigfillset(&all);
  if (::pthread_sigmask(SIG_SETMASK, &all, &kept) != 0) return std::nullopt;
  bool started = true;
  try {
    std::thread(waitToOpen, state, std::move(copy), flags).detach();
  } catch (const std::system_error&) {
    started = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  if (!started) return std::nullopt;
  std::unique_lock lock(state->mutex);
  if (!state->done.wait_until(lock, deadline, [&] { return state->finished; })) {
    state->abandoned = true;
    return Waited{-1, EWOULDBLOCK};
  }
  return Waited{state->fd, state->error};
}

} // namespace

Opened openRegular(int directory, const char* name, int flags, bool follow, const struct stat* expected) {
  Opened result;
  const Descriptor handle(::openat(directory, name, O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
  if (!handle.valid()) {
    result.error = errno;
    return result;
  }
  struct stat found {};
  if (::fstat(handle.get(), &found) != 0) {
    result.error = errno;
    return result;
  }
  if (!S_ISREG(found.st_mode)) {
    result.kind = found.st_mode;
    return result;
  }
  if (expected && (found.st_dev != expected->st_dev || found.st_ino != expected->st_ino)) {
    result.other = true;
    return result;
  }
  // Opening the handle's /proc entry opens the file the handle holds, whatever its name names by now.
  // Without /proc, the name is opened again, and must still name the file looked at. First without
  // blocking: a lease that holds the open off refuses it at once (having asked its holder to give it
  // back). It is then waited for, for a bounded time rather than for as long as the system allows: in
  // an open that blocks (see openWaiting), or, without /proc or a thread to wait in, by trying again.
  const bool waits = (flags & O_NONBLOCK) == 0;
  const std::string self = "/proc/self/fd/" + std::to_string(handle.get());
  bool throughHandle = true;
  bool waited = false;
  const auto deadline = std::chrono::steady_clock::now() + longestLeaseWait + leaseWaitAllowance;
  int fd = -1;
  for (long pause = 1'000'000;;) {
    fd = throughHandle ? ::open(self.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)
                       : ::openat(directory, name, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0 && errno == ENOENT && throughHandle) {
      throughHandle = false;
      continue;
    }
    if (fd >= 0 || errno != EWOULDBLOCK || !waits || std::chrono::steady_clock::now() >= deadline) break;
    if (throughHandle && !waited) {
      waited = true;
      if (const std::optional<Waited> opened =
              openWaiting(handle.get(), flags | O_CLOEXEC | O_NOCTTY, deadline)) {
        fd = opened->fd;
        errno = opened->error;
        break;
      }
    }
    const timespec wait{0, pause};
    ::nanosleep(&wait, nullptr);
    pause = std::min(pause * 2, 50'000'000L);
  }
  if (fd < 0) {
    result.error = errno;
    result.held = errno == EWOULDBLOCK;
    return result;
  }
  if (!throughHandle) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_dev != found.st_dev || status.st_ino != found.st_ino) {
      ::close(fd);
      result.other = true;
      return result;
    }
  }
  // The nonblocking mode is taken back where it was not asked for: of the flags F_SETFL sets, the others
  // are kept as asked.
  if (waits && ::fcntl(fd, F_SETFL, flags & (O_APPEND | O_DIRECT | O_NOATIME)) != 0) {
    result.error = errno;
    ::close(fd);
    return result;
  }
  result.fd = fd;
  return result;
}

bool replacementKeepsOwner(const struct stat& status) {
  // Root may give a file to anyone (unless this system cannot represent the owner, which fchown then
  // tells); anyone else may only keep a file their own, in one of their groups.
  const uid_t self = ::geteuid();
  if (self == 0) return true;
  if (status.st_uid != self) return false;
  if (status.st_gid == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int listed = ::getgroups(count, groups.data());
  return listed > 0 && std::find(groups.begin(), groups.begin() + listed, status.st_gid) != groups.end();
}

} // namespace detail

using namespace detail;

namespace {

// The file a chain of symbolic links at target ends at (target itself when it is no link), so that a
// save replaces the file the link names and keeps the link. Sets errno and gives none on a loop.
std::optional<std::filesystem::path> followLinks(std::filesystem::path target) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return target;
    std::error_code error;
    const std::filesystem::path link = std::filesystem::read_symlink(target, error);
    if (error) {
      errno = error.value();
      return std::nullopt;
    }
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  errno = ELOOP;
  return std::nullopt;
}

std::filesystem::path folderOf(const std::filesystem::path& target) {
  return target.parent_path().empty() ? "." : target.parent_path();
}

// What kind of thing other than a regular file or a folder a status describes, for a message.
const char* kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

bool denied(int error) {
  return error == EACCES || error == EPERM;
}

// Why the file a save would replace at target (links already followed) must be left alone, or none.
// status is that of target, when something is there.
std::optional<std::string> refusalAt(const std::filesystem::path& target, const struct stat* status) {
  if (status) {
    if (S_ISDIR(status->st_mode)) return describe(EISDIR);
    if (!S_ISREG(status->st_mode))
      return quoted(target) + " is " + kindOf(status->st_mode) + ", not a file; it is left as it is.";
    // A file the process may not write is locked. access() answers for the effective user; for root it
    // grants writing whatever the bits say, so a file with no write bit for anyone is taken as locked
    // too, as desktop programs treat a document locked by its owner.
    const bool noWriteBit = (status->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (noWriteBit || (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && denied(errno)))
      return quoted(target) + " is locked against changes; it is left as it is.";
    // A file that is saved by writing into it must first be copied, so that its old contents are not
    // lost if the save stops midway; one the saving user may not read cannot be.
    if (!replacementKeepsOwner(*status) && ::faccessat(AT_FDCWD, target.c_str(), R_OK, AT_EACCESS) != 0 &&
        denied(errno))
      return quoted(target) +
             " may be written but not read by this user, so it cannot be saved with its contents kept to "
             "fall back on; it is left as it is.";
  }
  // Every way of saving adds a file to the folder: a new one, a replacement, or a copy of the old contents.
  if (::faccessat(AT_FDCWD, folderOf(target).c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
      (denied(errno) || errno == EROFS))
    return describe(errno);
  return std::nullopt;
}

// The file a save to requested replaces (links followed) and what is there now, or the refusal.
struct Destination {
  std::filesystem::path target;
  std::optional<struct stat> existing;
};

std::variant<Destination, std::string> destination(const std::filesystem::path& requested) {
  if (requested.filename().empty()) return describe(EISDIR);
  std::optional<std::filesystem::path> resolved = followLinks(requested);
  if (!resolved) return describe(errno);
  if (resolved->filename().empty()) return describe(EISDIR);
  Destination result{*std::move(resolved), std::nullopt};
  if (struct stat status{}; ::lstat(result.target.c_str(), &status) == 0) result.existing = status;
  if (std::optional<std::string> refused =
          refusalAt(result.target, result.existing ? &*result.existing : nullptr))
    return *std::move(refused);
  return result;
}

} // namespace

std::optional<std::string> refusal(const std::filesystem::path& requested) {
  std::variant<Destination, std::string> found = destination(requested);
  if (std::string* refused = std::get_if<std::string>(&found)) return std::move(*refused);
  return std::nullopt;
}

std::optional<std::string> write(const std::filesystem::path& requested, std::string_view bytes) {
  std::variant<Destination, std::string> found = destination(requested);
  if (std::string* refused = std::get_if<std::string>(&found)) return std::move(*refused);
  const Destination& where = std::get<Destination>(found);
  const std::filesystem::path folder = folderOf(where.target);

  const Leftovers leftovers = sweep(where.target, folder);
  if (where.existing && !replacementKeepsOwner(*where.existing))
    return writeInto(where.target, folder, *where.existing, bytes, leftovers);
  return replace(where.target, folder, where.existing ? &*where.existing : nullptr, bytes, leftovers);
}

namespace {

// Whether a status is that of a copy a save of this user's makes: a regular file of theirs, readable by
// them alone, with no other name.
bool madeByASave(const struct stat& status) {
  return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 07777) == 0600 &&
         status.st_nlink == 1;
}

struct CopyContents {
  std::string bytes;
  timespec made{};
};

// What name in directory holds, where it is a copy a save of this user's makes (no link followed) of at
// most limit bytes; none otherwise. It is opened without waiting on anything (a pipe, a device, a lease)
// and checked and read through that one descriptor, so that a name swapped meanwhile leads nowhere else.
// One byte more than it states is asked for: a copy that delivers it is being written to, and is no
// copy a save left.
std::optional<CopyContents> readCopy(int directory, const std::string& name, std::uint64_t limit) {
  const Descriptor file(
      ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (!file.valid() || ::fstat(file.get(), &status) != 0 || !madeByASave(status) ||
      static_cast<std::uint64_t>(status.st_size) > limit)
    return std::nullopt;
  const auto stated = static_cast<std::size_t>(status.st_size);
  CopyContents copy{std::string(stated + 1, '\0'), status.st_mtim};
  std::size_t got = 0;
  while (got < copy.bytes.size()) {
    const ssize_t read =
        ::pread(file.get(), copy.bytes.data() + got, copy.bytes.size() - got, static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return std::nullopt;
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  if (got > stated) return std::nullopt;
  copy.bytes.resize(got);
  return copy;
}

bool madeLater(const timespec& one, const timespec& other) {
  return one.tv_sec != other.tv_sec ? one.tv_sec > other.tv_sec : one.tv_nsec > other.tv_nsec;
}

} // namespace

std::optional<KeptCopy> keptCopy(const std::filesystem::path& file, std::uint64_t limit,
                                 const std::function<bool(std::string_view)>& whole) {
  const std::optional<std::filesystem::path> target = followLinks(file);
  if (!target || target->filename().empty()) return std::nullopt;
  const Descriptor directory(::open(folderOf(*target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) return std::nullopt;
  const std::string prefix = copyPrefix(*target);
  struct Candidate {
    std::string name;
    timespec made;
  };
  std::vector<Candidate> candidates;
  // Anyone who may add to the folder can put any file under a copy's name and date it as they like: a
  // copy is told by who made it, not by its name, and looked at again through what is read of it.
  forEachName(directory.get(), [&](const std::string& name) {
    struct stat status {};
    if (name.starts_with(prefix) && namesACopy(name, prefix.size()) &&
        ::fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && madeByASave(status))
      candidates.push_back({name, status.st_mtim});
  });
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& one, const Candidate& other) {
    return madeLater(one.made, other.made) || (!madeLater(other.made, one.made) && one.name < other.name);
  });
  // The latest copy need not be whole: two saves killed in a row leave the first one's whole, and the
  // second one's holding what the first left of the file.
  for (const Candidate& candidate : candidates) {
    const std::optional<CopyContents> copy = readCopy(directory.get(), candidate.name, limit);
    if (!copy || !whole(copy->bytes)) continue;
    const auto made = std::chrono::seconds(copy->made.tv_sec) + std::chrono::nanoseconds(copy->made.tv_nsec);
    return KeptCopy{target->parent_path() / candidate.name,
                    std::chrono::system_clock::time_point(
                        std::chrono::duration_cast<std::chrono::system_clock::duration>(made))};
  }
  return std::nullopt;
}

} // namespace vantorel::AtomicFile
