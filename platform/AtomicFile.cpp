#include "platform/AtomicFile.hpp"

#include "platform/HugePages.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vantorel::AtomicFile {

namespace {

std::string describe(int error) {
  return std::system_category().message(error);
}

// Closes a descriptor once, keeping errno of the failure being reported intact.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() { close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd; }
  bool valid() const { return fd >= 0; }
  // Returns 0 or the errno of a failed close (which can report a deferred write error).
  int close() {
    if (fd < 0) return 0;
    const int saved = errno;
    const int result = ::close(fd);
    const int error = result == 0 ? 0 : errno;
    fd = -1;
    errno = saved;
    return error;
  }

private:
  int fd;
};

// Writes bytes to the open file from offset at on; 0 or the errno of a failure.
int writeAll(int fd, std::string_view bytes, off_t at = 0) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    at += written;
  }
  return 0;
}

// Temporary files beside a target are named ".<start of the target's name>.tmp-<process id>-…", so a
// later save can tell whose they are. Only the start of the name is kept, so that a target near the
// 255-byte name limit still gets one.
std::string temporaryPrefix(const std::filesystem::path& target) {
  // Appended piece by piece: GCC 12 at -O3 misreads `"." + string` as an overlapping copy.
  std::string prefix(1, '.');
  prefix.append(target.filename().string(), 0, 128);
  prefix.append(".tmp-");
  return prefix;
}

// A name beside the target that no other writer picks: hidden, with the process id and a counter.
std::filesystem::path temporaryName(const std::filesystem::path& target, int attempt) {
  static std::atomic<std::uint64_t> counter{0};
  const auto clock = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string name = temporaryPrefix(target);
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(counter++);
  name += '-';
  name += std::to_string(clock % 1000000007u);
  name += '-';
  name += std::to_string(attempt);
  return target.parent_path() / name;
}

// Removes the temporaries of target left by writers that no longer run (a save killed midway), so they
// cannot pile up. A live process's temporaries, even of a recycled process id, are left alone; so is
// anything in a folder that cannot be listed.
void removeStaleTemporaries(const std::filesystem::path& target, const std::filesystem::path& folder) {
  const std::string prefix = temporaryPrefix(target);
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const char* digits = name.c_str() + prefix.size();
    char* rest = nullptr;
    errno = 0;
    const long pid = std::strtol(digits, &rest, 10);
    if (errno != 0 || rest == digits || *rest != '-' || pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlink(entry->path().c_str());
  }
}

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

// What kind of thing other than a regular file or a folder a status describes, for a message.
const char* kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

// Whether a file this process makes can be given the owner and group of the file whose status is
// given. Root may give a file to anyone (unless this system cannot represent the owner, which fchown
// then tells); anyone else may only keep a file their own, in one of their groups.
bool replacementKeepsOwner(const struct stat& status) {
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

// A file that is saved by writing into it must first be copied, so that its old contents are not lost
// if the save stops midway; one the saving user may not read cannot be.
std::string unreadableRefusal(const std::filesystem::path& target) {
  return "“" + target.filename().string() +
         "” may be written but not read by this user, so it cannot be saved with its contents kept to fall "
         "back on; it is left as it is.";
}

// Why the file a save would replace at target (links already followed) must be left alone, or none.
// status is that of target, when something is there.
std::optional<std::string> refusalAt(const std::filesystem::path& target, const struct stat* status) {
  if (!status) return std::nullopt; // a new name
  if (S_ISDIR(status->st_mode)) return describe(EISDIR);
  const std::string name = "“" + target.filename().string() + "”";
  if (!S_ISREG(status->st_mode))
    return name + " is " + kindOf(status->st_mode) + ", not a file; it is left as it is.";
  // A file the process may not write is locked. access() answers for the effective user; for root it
  // grants writing whatever the bits say, so a file with no write bit for anyone is taken as locked too,
  // as desktop programs treat a document locked by its owner.
  const bool noWriteBit = (status->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  if (noWriteBit ||
      (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM)))
    return name + " is locked against changes; it is left as it is.";
  if (!replacementKeepsOwner(*status) && ::faccessat(AT_FDCWD, target.c_str(), R_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM))
    return unreadableRefusal(target);
  return std::nullopt;
}

// The extended attribute in which the system keeps a file's access control list.
constexpr const char* accessList = "system.posix_acl_access";

bool unsupported(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP;
}

// The value of an extended attribute of the file at path (a link itself, not what it names); the errno
// of a failure, ENODATA where the file has none of that name.
std::variant<std::string, int> attributeOf(const std::filesystem::path& path, const char* name) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return errno;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return errno; // ERANGE: it grew between the two calls
  }
  return ERANGE;
}

// The names of the extended attributes in the user's own namespace of the file at path: the ones any
// user may set on a file of their own. None where they cannot be listed.
std::vector<std::string> userAttributesOf(const std::filesystem::path& path) {
  std::vector<std::string> names;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return names;
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::llistxattr(path.c_str(), list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return names;
    list.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < list.size();) {
      const std::size_t end = std::min(list.find('\0', at), list.size());
      if (std::string_view(list).substr(at, end - at).starts_with("user."))
        names.push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return names;
  }
  return names;
}

// The replaced file's owner, group, permissions, access control list and the user's extended
// attributes, which its replacement keeps.
struct Keep {
  uid_t owner;
  gid_t group;
  mode_t mode;
  std::optional<std::string> access;                           // its access control list, when it has one
  std::vector<std::pair<std::string, std::string>> attributes; // in the user namespace
};

// A failure to make the replacement: the errno, and whether it was the replaced file's access control
// list that could not be kept, which the message then names, or its owner and group, which the file
// itself keeps when the save writes into it instead.
struct Failure {
  int error = 0;
  bool access = false;
  bool owner = false;
};

// What of the file at target (whose status is given) its replacement keeps; a failure when who may use
// it cannot be told. Only the user's extended attributes are copied besides its access control list:
// the security ones are the system's to set on a new file, and the trusted ones root's alone.
std::variant<Keep, Failure> keepOf(const std::filesystem::path& target, const struct stat& status) {
  Keep keep{status.st_uid, status.st_gid, status.st_mode & 07777, std::nullopt, {}};
  std::variant<std::string, int> access = attributeOf(target, accessList);
  if (std::string* list = std::get_if<std::string>(&access)) {
    keep.access = std::move(*list);
  } else if (const int error = std::get<int>(access); error != ENODATA && !unsupported(error)) {
    return Failure{error, true};
  }
  for (std::string& name : userAttributesOf(target)) {
    // One that cannot be read (a file the saving user may write but not read) is not kept.
    std::variant<std::string, int> value = attributeOf(target, name.c_str());
    if (std::string* bytes = std::get_if<std::string>(&value))
      keep.attributes.emplace_back(std::move(name), std::move(*bytes));
  }
  return keep;
}

// Writes and syncs; gives the first failure, or one with error 0.
Failure fill(const Descriptor& file, std::string_view bytes, const Keep* keep) {
  // The owner and group first, before anything is written: a replacement that cannot have them would
  // hand the file to the saving user and make its access control list name other users and groups
  // than it did (EPERM; EINVAL for an owner this system cannot represent, an unmapped id in a user
  // namespace). A change of owner clears the set-id bits, which the mode restores last.
  if (keep && ::fchown(file.get(), keep->owner, keep->group) != 0)
    return {errno, false, errno == EPERM || errno == EINVAL};
  if (const int error = writeAll(file.get(), bytes); error != 0) return {error};
  if (keep) {
    // The user's attributes, where they can be set at all; a full disk fails the save.
    for (const auto& [name, value] : keep->attributes)
      if (::fsetxattr(file.get(), name.c_str(), value.data(), value.size(), 0) != 0 && !unsupported(errno) &&
          errno != EPERM && errno != EACCES)
        return {errno};
    // Who may read and write it is kept whole, or the save fails rather than widen it: the replaced
    // file's access control list, or none where it had none (a new file may have taken one from its
    // folder's default list).
    if (keep->access) {
      if (::fsetxattr(file.get(), accessList, keep->access->data(), keep->access->size(), 0) != 0)
        return {errno, true};
    } else if (::fremovexattr(file.get(), accessList) != 0 && errno != ENODATA && !unsupported(errno)) {
      return {errno, true};
    }
    // The replacement keeps the permissions the user set on the file it replaces. Set after the list,
    // with which they agree, as the list would otherwise clear a set-group-id bit.
    if (::fchmod(file.get(), keep->mode) != 0) return {errno};
  }
  if (::fsync(file.get()) != 0) return {errno};
  return {};
}

// Links the file at source (with linkat's flags) to the first of the names nameFor(0), nameFor(1)… that
// is free, since a link replaces nothing. Gives none, with errno set, when none could be made.
template <typename NameFor>
std::optional<std::filesystem::path> linkToFreeName(const std::string& source, int flags, NameFor nameFor) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path name = nameFor(attempt);
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), flags) == 0) return name;
    if (errno != EEXIST) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

// Gives a name beside target to an unnamed file (O_TMPFILE), through its /proc entry, since a link
// cannot replace the target itself. Gives none, with errno set, when it cannot be named.
std::optional<std::filesystem::path> nameUnnamed(const Descriptor& file,
                                                 const std::filesystem::path& target) {
  return linkToFreeName("/proc/self/fd/" + std::to_string(file.get()), AT_SYMLINK_FOLLOW,
                        [&](int attempt) { return temporaryName(target, attempt); });
}

// Makes a new file of a temporary name beside target, open for writing, and sets name to it; -1 with
// errno set when none can be made.
int makeTemporary(const std::filesystem::path& target, mode_t mode, std::filesystem::path& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = temporaryName(target, attempt);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The replacement as a file with a name, complete and synced; the failure otherwise. An unnamed file
// is used where the filesystem offers one: a save killed before it is named leaves nothing behind.
std::variant<std::filesystem::path, Failure> writeReplacement(const std::filesystem::path& target,
                                                              const std::filesystem::path& folder,
                                                              std::string_view bytes, const Keep* keep) {
  // A new file gets the permissions of a newly made file (0666 less the umask), as the target would
  // have had if it were written directly.
  if (Descriptor unnamed(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)); unnamed.valid()) {
    if (const Failure failure = fill(unnamed, bytes, keep); failure.error != 0) return failure;
    if (std::optional<std::filesystem::path> name = nameUnnamed(unnamed, target)) {
      if (const int error = unnamed.close(); error != 0) {
        ::unlink(name->c_str());
        return Failure{error};
      }
      return *std::move(name);
    }
    // No /proc to name it through: the named way below writes it again.
  }

  std::filesystem::path temporary;
  Descriptor file(makeTemporary(target, 0666, temporary));
  if (!file.valid()) return Failure{errno};
  Failure failure = fill(file, bytes, keep);
  if (failure.error == 0) failure.error = file.close();
  if (failure.error != 0) {
    file.close();
    ::unlink(temporary.c_str());
    return failure;
  }
  return temporary;
}

// The message of a failure to replace target.
std::string describe(const std::filesystem::path& target, const Failure& failure) {
  if (!failure.access) return describe(failure.error);
  return "The access control list of “" + target.filename().string() + "” could not be kept (" +
         describe(failure.error) + "); it is left as it is.";
}

// Syncs the folder, where it can be opened for that, so that what was last named or unnamed in it
// stays so.
void syncFolder(const std::filesystem::path& folder) {
  Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.valid()) ::fsync(directory.get());
}

// Copies the whole of the open file from to the open file to, from the start of each; the number of
// bytes copied, or the errno of a failure.
std::variant<off_t, int> copyWhole(int from, int to) {
  std::vector<char> piece(std::size_t(1) << 16);
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(from, piece.data(), piece.size(), at);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return at;
    if (const int error = writeAll(to, {piece.data(), static_cast<std::size_t>(got)}, at); error != 0)
      return error;
    at += got;
  }
}

// The name of the copy of target's old contents that a save writing into it keeps until the new ones
// are on disk: beside it, saying what it is and which process made it.
std::filesystem::path backupName(const std::filesystem::path& target, int attempt) {
  std::string name = target.filename().string().substr(0, 128);
  name += ".before-save-";
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(attempt);
  return target.parent_path() / name;
}

// A copy of the open file target beside it, complete and synced, of the saving user's and readable by
// them alone (who could read the file), so that it shows the old contents to no one new; its name, or
// the errno of a failure. It is filled under a temporary name, which a later save removes should this
// one be killed first, so that no part of a copy ever goes by a copy's name.
std::variant<std::filesystem::path, int> backUp(const Descriptor& file, const std::filesystem::path& target) {
  std::filesystem::path temporary;
  Descriptor copy(makeTemporary(target, 0600, temporary));
  if (!copy.valid()) return errno;
  // Set again whatever the umask and the folder's default access control list made of it: the mask of
  // a list follows the group bits, so no entry of one grants anything either.
  int error = ::fchmod(copy.get(), 0600) == 0 ? 0 : errno;
  if (error == 0) {
    const std::variant<off_t, int> copied = copyWhole(file.get(), copy.get());
    if (const int* failed = std::get_if<int>(&copied)) error = *failed;
  }
  if (error == 0 && ::fsync(copy.get()) != 0) error = errno;
  if (error == 0) error = copy.close();
  std::optional<std::filesystem::path> name;
  if (error == 0) {
    name = linkToFreeName(temporary.string(), 0, [&](int attempt) { return backupName(target, attempt); });
    if (!name) error = errno;
  }
  ::unlink(temporary.c_str());
  if (error != 0) return error;
  return *std::move(name);
}

// Puts the bytes of the copy at backup back into the open file, which then ends where they end, and
// syncs it; whether all of that was done.
bool restore(const Descriptor& file, const std::filesystem::path& backup) {
  const Descriptor copy(::open(backup.c_str(), O_RDONLY | O_CLOEXEC));
  if (!copy.valid()) return false;
  const std::variant<off_t, int> copied = copyWhole(copy.get(), file.get());
  const off_t* length = std::get_if<off_t>(&copied);
  return length && ::ftruncate(file.get(), *length) == 0 && ::fsync(file.get()) == 0;
}

// Saves bytes into the file at target itself (status is what was found there), where a replacement
// could not have its owner and group: it keeps them, and its permissions, access control list,
// attributes and other names, as only the file itself can. The old contents are copied beside it
// first and put back should the new ones fail to be written; the copy goes once they are on disk.
std::optional<std::string> writeInto(const std::filesystem::path& target, const std::filesystem::path& folder,
                                     const struct stat& status, std::string_view bytes) {
  // Not blocking: should a pipe have taken the file's place, it is refused, not waited on.
  const Descriptor file(::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) return describe(errno);
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) return describe(errno);
  if (!S_ISREG(opened.st_mode) || opened.st_dev != status.st_dev || opened.st_ino != status.st_ino)
    return "“" + target.filename().string() +
           "” was replaced by another program while it was being saved; it is left as it is.";
  // Two saves written into one file at once would mix, so one waits for none: it is refused.
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    return "“" + target.filename().string() + "” is being saved by another program; it is left as it is.";

  const std::variant<std::filesystem::path, int> copy = backUp(file, target);
  if (const int* error = std::get_if<int>(&copy)) return describe(*error);
  const std::filesystem::path& backup = std::get<std::filesystem::path>(copy);
  syncFolder(folder); // the copy's name is durable before the file is written over

  int error = writeAll(file.get(), bytes);
  if (error == 0 && ::ftruncate(file.get(), static_cast<off_t>(bytes.size())) != 0) error = errno;
  if (error == 0 && ::fsync(file.get()) != 0) error = errno;
  if (error != 0 && !restore(file, backup))
    return "“" + target.filename().string() + "” could not be saved (" + describe(error) +
           ") nor its old contents put back; they are kept in “" + backup.filename().string() + "”.";
  ::unlink(backup.c_str());
  syncFolder(folder);
  if (error != 0) return describe(error);
  return std::nullopt;
}

} // namespace

namespace {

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
  const std::filesystem::path& target = where.target;
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();

  removeStaleTemporaries(target, folder);
  if (where.existing && !replacementKeepsOwner(*where.existing))
    return writeInto(target, folder, *where.existing, bytes);

  std::optional<Keep> keep;
  if (where.existing) {
    std::variant<Keep, Failure> kept = keepOf(target, *where.existing);
    if (const Failure* failure = std::get_if<Failure>(&kept)) return describe(target, *failure);
    keep = std::get<Keep>(std::move(kept));
  }

  std::variant<std::filesystem::path, Failure> replacement =
      writeReplacement(target, folder, bytes, keep ? &*keep : nullptr);
  if (const Failure* failure = std::get_if<Failure>(&replacement)) {
    if (failure->owner && where.existing) return writeInto(target, folder, *where.existing, bytes);
    return describe(target, *failure);
  }
  const std::filesystem::path& temporary = std::get<std::filesystem::path>(replacement);
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return describe(error);
  }

  // The rename is durable only once the folder is synced. The target has been replaced whole by now:
  // a failure from here on is no failure of the write, and reporting one would claim the old file was
  // left as it was.
  syncFolder(folder);
  return std::nullopt;
}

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
// otherwise). A mapping to store through needs such an open: none exists when the lease is granted, and
// none can be made while it is held.
// Only the file's owner gets one (or a process allowed to lease any file, as root is), and only where
// the filesystem keeps leases.
//
// An open that breaks a lease signals its holder with SIGIO, which ends a process that does not handle
// it. The signal is sent to this thread alone, which blocks it while the lease is held and takes it
// back before unblocking it.
class Lease {
public:
  explicit Lease(const Descriptor& file) : file(file) {
    ::sigemptyset(&io);
    ::sigaddset(&io, SIGIO);
  }
  ~Lease() { release(); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  // Takes the lease if it can be had now, and keeps it once had.
  void take() {
    if (held || passed) return;
    if (!blocked) {
      if (::pthread_sigmask(SIG_BLOCK, &io, &saved) != 0) {
        passed = true;
        return;
      }
      blocked = true;
      // A signal waiting already is another's, and the one taken back could be it.
      sigset_t pending;
      if (::sigpending(&pending) != 0 || ::sigismember(&pending, SIGIO) != 0) {
        passed = true;
        return;
      }
    }
    const f_owner_ex self{F_OWNER_TID, ::gettid()};
    held = ::fcntl(file.get(), F_SETOWN_EX, &self) == 0 && ::fcntl(file.get(), F_SETLEASE, F_RDLCK) == 0;
  }

  void release() {
    if (held) {
      ::fcntl(file.get(), F_SETLEASE, F_UNLCK);
      // Given back, the lease sends nothing more. A signal of its breaking, if one waits, is taken back
      // with one more sent to this thread, which merges with it; the thread's own are taken before any
      // sent to the whole process.
      sigset_t pending;
      if (::sigpending(&pending) != 0 || ::sigismember(&pending, SIGIO) != 0) {
        ::tgkill(::getpid(), ::gettid(), SIGIO);
        const timespec now{};
        ::sigtimedwait(&io, nullptr, &now);
      }
      held = false;
    }
    if (blocked) ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    blocked = false;
  }

private:
  const Descriptor& file;
  sigset_t io{};
  sigset_t saved{};
  bool blocked = false;
  bool held = false;
  bool passed = false; // none is taken for this read
};

// Whether two statuses of one open file describe it unchanged.
bool sameStatus(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reads the second time a piece at a time, small enough to stay in the processor's cache.
constexpr std::size_t comparedPiece = std::size_t(128) << 10;

} // namespace

// Reads one open file whole into memory of its own, again and again if need be, and makes sure that
// what it read is what the file held.
class Reading {
public:
  Reading(const Descriptor& file, std::uint64_t limit) : file(file), limit(limit) {}

  // Reads from the start of the file to its end, or one byte past the limit, or one past the stated
  // size: a file that delivers more than it states has grown since, and is read again as a whole. Only
  // one that states no size takes a growing buffer. Gives 0 or the errno of a failure.
  int readWhole(std::uint64_t stated) {
    const std::uint64_t ceiling = limit + 1;
    used = 0;
    reserve(std::min<std::uint64_t>(stated + 1, ceiling));
    while (used < ceiling) {
      if (used == capacity) {
        if (stated > 0) break;
        reserve(std::min(std::max<std::uint64_t>(capacity * 2, 4096), ceiling));
      }
      const ssize_t got = ::pread(file.get(), buffer.get() + used, capacity - used, static_cast<off_t>(used));
      if (got < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (got == 0) break;
      used += static_cast<std::size_t>(got);
    }
    return 0;
  }

  bool overLimit() const { return used > limit; }
  std::size_t size() const { return used; }

  // Whether the file, read again from its start, holds exactly the bytes read and ends where they
  // end; the errno of a failure to read it.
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
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::size_t used = 0;
  std::unique_ptr<char[]> piece; // for the second reading
};

ReadResult read(const std::filesystem::path& path, std::uint64_t limit) {
  // Non-blocking, so that opening a pipe with no writer cannot hang; the type check follows at once.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) return ReadResult{std::nullopt, describe(errno)};

  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return ReadResult{std::nullopt, describe(errno)};
  if (S_ISDIR(status.st_mode)) return ReadResult{std::nullopt, describe(EISDIR)};
  // A pipe or a device states no size, and a file whose size cannot be known is refused as too large.
  if (!S_ISREG(status.st_mode)) return ReadResult{std::nullopt, describe(EFBIG)};

  // Set before the first reading, so that a write during any reading is reported.
  ChangeWatch watch(file, path, status);
  Lease lease(file);
  Reading reading(file, limit);
  constexpr int attempts = 4;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    // Asked for again while it cannot be had, since a writer may have closed the file meanwhile; once
    // had, it is kept until the read is done.
    lease.take();
    // What the last attempt saw is forgotten before this one starts, and the file looked at afresh.
    watch.changed();
    if (::fstat(file.get(), &status) != 0) return ReadResult{std::nullopt, describe(errno)};
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > limit)
      return ReadResult{std::nullopt, describe(EFBIG)};
    const auto stated = static_cast<std::uint64_t>(status.st_size);

    if (const int error = reading.readWhole(stated); error != 0)
      return ReadResult{std::nullopt, describe(error)};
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
      if (const int* error = std::get_if<int>(&again)) return ReadResult{std::nullopt, describe(*error)};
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
