// Saving by replacing: the bytes go to a new file beside the target, made to keep who may use the
// target, synced and renamed over it.

#include "platform/AtomicFile.hpp"
#include "platform/AtomicFileParts.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <sys/xattr.h>

namespace vantorel::AtomicFile::detail {

namespace {

// The extended attribute in which the system keeps a file's access control list.
constexpr const char* accessList = "system.posix_acl_access";

bool unsupported(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP;
}

// The value of an extended attribute that get (lgetxattr or fgetxattr, given where to put it) reads;
// the errno of a failure, ENODATA where the file has none of that name.
template <typename Get> std::variant<std::string, int> valueOf(Get get) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) return errno;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = get(value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return errno; // ERANGE: it grew between the two calls
  }
  return ERANGE;
}

// The value of an extended attribute of the file at path (a link itself, not what it names).
std::variant<std::string, int> attributeOf(const std::filesystem::path& path, const char* name) {
  return valueOf([&](char* value, std::size_t size) { return ::lgetxattr(path.c_str(), name, value, size); });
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
// attributes, which its replacement keeps; or, for a new file, the permissions and list a file newly
// made in its folder gets, its owner and group left as made.
struct Keep {
  uid_t owner;
  gid_t group;
  bool owned; // the owner and group are given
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
  Keep keep{status.st_uid, status.st_gid, true, status.st_mode & 07777, std::nullopt, {}};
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
  // namespace). A change of owner clears the set-id bits, which the mode restores last. A named file is
  // made readable and writable by the saver alone (see writeReplacement): given the target's owner and
  // group it is still its owner's alone, and the user's attributes open it to no one, until the list
  // and the mode, once the bytes are in.
  if (keep && keep->owned && ::fchown(file.get(), keep->owner, keep->group) != 0)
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
    // The replacement keeps the permissions the user set on the file it replaces (a new file, those of
    // one newly made there). Set after the list, with which they agree, as the list would otherwise
    // clear a set-group-id bit.
    if (::fchmod(file.get(), keep->mode) != 0) return {errno};
  }
  if (::fsync(file.get()) != 0) return {errno};
  return {};
}

// Gives a temporary name beside target to an unnamed file (O_TMPFILE), through its /proc entry, since
// a link cannot replace the target itself. Gives none, with errno set, when it cannot be named.
std::optional<std::filesystem::path> nameUnnamed(const Descriptor& file, const std::filesystem::path& target) {
  const std::string self = "/proc/self/fd/" + std::to_string(file.get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path name = temporaryName(target);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
    if (errno != EEXIST) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

// Makes a new file of a temporary name beside target, of the given mode (less what the umask or the
// folder's default access control list takes), open for writing and held in use (see holdInUse), and
// sets name to it; none, with errno set, when none can be made.
Descriptor makeBeside(const std::filesystem::path& target, std::filesystem::path& name, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = temporaryName(target);
    Descriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file.valid()) {
      if (errno != EEXIST) return file;
      continue;
    }
    if (holdMade(file.get(), AT_FDCWD, name.string())) return file;
  }
  errno = EEXIST;
  return Descriptor();
}

// The permissions and access control list that a file newly made beside target gets: 0666 less the
// umask, or what the folder's default list gives, which the umask does not apply to. The system tells:
// an empty file is made there as the target itself would be, looked at through its descriptor and
// removed, only while its name is still its own.
std::variant<Keep, Failure> newFileBeside(const std::filesystem::path& target) {
  std::filesystem::path name;
  const Descriptor probe = makeBeside(target, name, 0666);
  if (!probe.valid()) return Failure{errno};
  struct stat status {};
  if (::fstat(probe.get(), &status) != 0) return Failure{errno}; // left for a later save to sweep
  std::variant<std::string, int> access =
      valueOf([&](char* value, std::size_t size) { return ::fgetxattr(probe.get(), accessList, value, size); });
  if (isFile(AT_FDCWD, name.string(), status)) ::unlink(name.c_str());
  Keep keep{status.st_uid, status.st_gid, false, status.st_mode & 07777, std::nullopt, {}};
  if (std::string* list = std::get_if<std::string>(&access)) {
    keep.access = std::move(*list);
  } else if (const int error = std::get<int>(access); error != ENODATA && !unsupported(error)) {
    return Failure{error};
  }
  return keep;
}

// The replacement, complete and synced, with a name, and open, so that it stays held in use until it
// has replaced the target.
struct Replacement {
  std::filesystem::path name;
  Descriptor held;
};

// The replacement, or the failure to make it. An unnamed file is used where the filesystem offers one:
// a save killed before it is named leaves nothing behind. It is closed before it replaces the target,
// since closing can report a write that failed late; a second descriptor keeps it held.
std::variant<Replacement, Failure> writeReplacement(const std::filesystem::path& target,
                                                    const std::filesystem::path& folder, std::string_view bytes,
                                                    const Keep* keep) {
  // A new file gets the permissions of a newly made file (0666 less the umask, or what the folder's
  // default access control list gives), as the target would have had if it were written directly.
  if (Descriptor unnamed(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)); unnamed.valid()) {
    holdInUse(unnamed.get()); // no one else can reach a file that has no name yet
    if (const Failure failure = fill(unnamed, bytes, keep); failure.error != 0) return failure;
    Descriptor held(::fcntl(unnamed.get(), F_DUPFD_CLOEXEC, 0));
    if (!held.valid()) return Failure{errno};
    if (std::optional<std::filesystem::path> name = nameUnnamed(unnamed, target)) {
      if (const int error = unnamed.close(); error != 0) {
        ::unlink(name->c_str());
        return Failure{error};
      }
      return Replacement{*std::move(name), std::move(held)};
    }
    // No /proc to name it through: the named way below writes it again.
  }

  // A named file can be opened by anyone who may list the folder (or watch it) from the moment it has
  // its name, and what they opened stays open to them: it is made the saver's alone, and takes who may
  // use it only once every byte is in. A new file then takes what a file newly made in the folder gets,
  // as the unnamed one does by itself.
  std::optional<Keep> fresh;
  if (!keep) {
    std::variant<Keep, Failure> made = newFileBeside(target);
    if (const Failure* failure = std::get_if<Failure>(&made)) return *failure;
    keep = &fresh.emplace(std::get<Keep>(std::move(made)));
  }
  std::filesystem::path temporary;
  Descriptor file = makeBeside(target, temporary, 0600);
  if (!file.valid()) return Failure{errno};
  Failure failure = fill(file, bytes, keep);
  Descriptor held;
  if (failure.error == 0) {
    held = Descriptor(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    if (!held.valid()) failure.error = errno;
  }
  if (failure.error == 0) failure.error = file.close();
  if (failure.error != 0) {
    file.close();
    ::unlink(temporary.c_str());
    return failure;
  }
  return Replacement{std::move(temporary), std::move(held)};
}

// The message of a failure to replace target.
std::string messageOf(const std::filesystem::path& target, const Failure& failure) {
  if (!failure.access) return describe(failure.error);
  return "The access control list of " + quoted(target) + " could not be kept (" + describe(failure.error) +
         "); it is left as it is.";
}

} // namespace

std::optional<std::string> replace(const std::filesystem::path& target, const std::filesystem::path& folder,
                                   const struct stat* status, std::string_view bytes, const Leftovers& leftovers) {
  std::optional<Keep> keep;
  if (status) {
    std::variant<Keep, Failure> kept = keepOf(target, *status);
    if (const Failure* failure = std::get_if<Failure>(&kept)) return messageOf(target, *failure);
    keep = std::get<Keep>(std::move(kept));
  }

  std::variant<Replacement, Failure> replacement = writeReplacement(target, folder, bytes, keep ? &*keep : nullptr);
  if (const Failure* failure = std::get_if<Failure>(&replacement)) {
    if (failure->owner && status) return writeInto(target, folder, *status, bytes, leftovers);
    return messageOf(target, *failure);
  }
  const std::filesystem::path& temporary = std::get<Replacement>(replacement).name;
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return describe(error);
  }

  // The rename is durable only once the folder is synced. The target has been replaced whole by now:
  // a failure from here on is no failure of the write, and reporting one would claim the old file was
  // left as it was. Copies kept by saves of this user's that were killed are needless now.
  Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.valid()) removeCopies(directory.get(), leftovers);
  syncFolder(directory.get());
  return std::nullopt;
}

} // namespace vantorel::AtomicFile::detail
