// Saving by writing into the file itself, where a replacement could not have its owner and group: the
// file keeps them, and its permissions, access control list, attributes and other names, as only the
// file itself can. Its old contents are copied beside it first and put back should the new ones fail to
// be written; the copy goes once they are on disk.
//
// Such a save is made by someone other than the file's owner, often in a folder that others may change
// too, where anyone may rename or remove any name at any moment. So every file is worked on through a
// descriptor once it is open: the old contents come back from the copy the save made and holds open,
// and a name is given to a file from its own descriptor, never found again by a name that someone else
// could have swapped meanwhile for a link, a pipe or a file of theirs.

#include "platform/AtomicFile.hpp"
#include "platform/AtomicFileParts.hpp"

#include <cerrno>
#include <utility>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>

namespace vantorel::AtomicFile::detail {

namespace {

// Not an errno: another program took the name of a copy being made, before it could be linked.
constexpr int interfered = -1;

// The message of a failure to keep a copy of target's old contents.
std::string copyFailure(int error) {
  if (error == interfered) return "another program moved away the copy of its contents being made beside it";
  return describe(error);
}

// The copy of the old contents that a save keeps while it writes into the file: open, and its name,
// which tells the user where to find the old contents should the save be killed.
struct Copy {
  Descriptor file;
  std::string name;
  struct stat status {};
};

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

// Gives the open copy (whose status is given) a name beside target that no one could have foreseen,
// linked from the copy's /proc entry, which is the copy whatever happens to names in the folder. Where
// there is no /proc, from temporary, its own name, when it has one; the link must then name the copy.
// The name, or the errno of a failure.
std::variant<std::string, int> nameCopy(int directory, const Copy& copy, const std::filesystem::path& target,
                                        const std::string& temporary) {
  const std::string self = "/proc/self/fd/" + std::to_string(copy.file.get());
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = copyName(target);
    if (::linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
    if (errno == EEXIST) continue;
    if (errno != ENOENT || temporary.empty()) return errno;
    if (::linkat(directory, temporary.c_str(), directory, name.c_str(), 0) != 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    if (isFile(directory, name, copy.status)) return name;
    // Another file had taken the temporary's name: that link is not the copy.
    ::unlinkat(directory, name.c_str(), 0);
    return interfered;
  }
  return EEXIST;
}

// A new file beside target, of the saving user's and readable by them alone (who could read the file),
// so that it shows the old contents to no one new, and held in use (see holdInUse) before it has a
// name: unnamed where the filesystem offers such files, so that a save killed before the copy is whole
// leaves nothing; else under a temporary name, which is given back in temporary, and which a later
// save removes should this one be killed first.
std::variant<Descriptor, int> makeCopy(int directory, const std::filesystem::path& target, bool unnamed,
                                       std::string& temporary) {
  temporary.clear();
  if (unnamed) {
    Descriptor file(::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!file.valid()) return errno;
    holdInUse(file.get()); // no one else can reach a file that has no name yet
    return file;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = temporaryName(target).filename().string();
    Descriptor file(::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid()) {
      if (errno != EEXIST) return errno;
      continue;
    }
    if (holdMade(file.get(), directory, name)) {
      temporary = std::move(name);
      return file;
    }
  }
  return EEXIST;
}

// A copy of the open file from beside target, complete, synced and named; the errno of a failure. No
// part of a copy ever goes by a copy's name.
std::variant<Copy, int> backUp(int directory, int from, const std::filesystem::path& target) {
  int error = 0;
  for (const bool unnamed : {true, false}) {
    std::string temporary;
    std::variant<Descriptor, int> made = makeCopy(directory, target, unnamed, temporary);
    if (const int* failed = std::get_if<int>(&made)) {
      error = *failed;
      continue; // no unnamed files here: a named one is tried
    }
    Copy copy{std::get<Descriptor>(std::move(made)), {}, {}};
    // Set again whatever the umask and the folder's default access control list made of it: the mask
    // of a list follows the group bits, so no entry of one grants anything either.
    error = ::fchmod(copy.file.get(), 0600) == 0 ? 0 : errno;
    if (error == 0) {
      const std::variant<off_t, int> copied = copyWhole(from, copy.file.get());
      if (const int* failed = std::get_if<int>(&copied)) error = *failed;
    }
    if (error == 0 && ::fsync(copy.file.get()) != 0) error = errno;
    if (error == 0 && ::fstat(copy.file.get(), &copy.status) != 0) error = errno;
    // A copy whose temporary name another program took is named by no name at all now, and can be
    // given none: it is no copy to fall back on.
    if (error == 0 && !temporary.empty() && copy.status.st_nlink == 0) error = interfered;
    if (error == 0) {
      std::variant<std::string, int> named = nameCopy(directory, copy, target, temporary);
      if (std::string* name = std::get_if<std::string>(&named))
        copy.name = std::move(*name);
      else
        error = std::get<int>(named);
    }
    if (!temporary.empty()) {
      struct stat status {};
      if (::fstat(copy.file.get(), &status) == 0 && isFile(directory, temporary, status))
        ::unlinkat(directory, temporary.c_str(), 0);
    }
    if (error == 0) return copy;
    // An unnamed copy that cannot be named (no /proc) is made again under a name of its own.
    if (!(unnamed && error == ENOENT)) return error;
  }
  return error;
}

// Puts the bytes of the copy back into the open file, which then ends where they end, and syncs it;
// whether all of that was done.
bool restore(const Descriptor& file, const Copy& copy) {
  const std::variant<off_t, int> copied = copyWhole(copy.file.get(), file.get());
  const off_t* length = std::get_if<off_t>(&copied);
  return length && ::ftruncate(file.get(), *length) == 0 && ::fsync(file.get()) == 0;
}

// The message of a save into target that failed with error after changing it, and whose old contents
// could not be put back: where they are, or that they could not be kept under any name.
std::string unrestored(int directory, const Copy& copy, const std::filesystem::path& target, int error) {
  const std::string start = quoted(target) + " could not be saved (" + describe(error) + ") nor its old contents put back";
  if (isFile(directory, copy.name, copy.status)) return start + "; they are kept in “" + copy.name + "”.";
  // Someone moved or removed the copy's name meanwhile: the copy still held is named anew.
  std::variant<Copy, int> again = backUp(directory, copy.file.get(), target);
  if (const Copy* kept = std::get_if<Copy>(&again)) return start + "; they are kept in “" + kept->name + "”.";
  return start + ", and no copy of them could be kept beside it (" + copyFailure(std::get<int>(again)) +
         ").";
}

} // namespace

std::optional<std::string> writeInto(const std::filesystem::path& target, const std::filesystem::path& folder,
                                     const struct stat& status, std::string_view bytes,
                                     const Leftovers& leftovers) {
  // The folder is held, and every name in it reached through it: should someone move it meanwhile, the
  // save goes on in the folder the file was found in.
  const Descriptor directory(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) return describe(errno);
  const std::string name = target.filename().string();
  const Opened opened = openRegular(directory.get(), name.c_str(), O_RDWR, false, &status);
  if (opened.kind || opened.other)
    return quoted(target) + " was replaced by another program while it was being saved; it is left as it is.";
  if (opened.held) return heldByAnotherProgram(target) + "; it is left as it is.";
  if (opened.fd < 0) return describe(opened.error);
  const Descriptor file(opened.fd);
  // Two saves written into one file at once would mix, so one waits for none: it is refused. Any program
  // that may open the file, a reader too, can hold such a lock, and none need be saving it: the message
  // says only what is known.
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    return quoted(target) + " is locked by another program; it is left as it is.";

  std::variant<Copy, int> kept = backUp(directory.get(), file.get(), target);
  if (const int* error = std::get_if<int>(&kept)) {
    if (*error != interfered) return describe(*error);
    return quoted(target) + " could not be saved: " + copyFailure(*error) + "; it is left as it is.";
  }
  const Copy& copy = std::get<Copy>(kept);
  // Syncing needs the folder open for reading, which a folder that cannot be listed is not.
  const Descriptor syncing(::openat(directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  syncFolder(syncing.get()); // the copy's name is durable before the file is written over

  // Nothing written, nothing changed: a write that fails at its first byte leaves the file as it was.
  std::size_t written = 0;
  int error = writeAll(file.get(), bytes, 0, &written);
  const bool changed = error == 0 || written > 0;
  if (error == 0 && ::ftruncate(file.get(), static_cast<off_t>(bytes.size())) != 0) error = errno;
  if (error == 0 && ::fsync(file.get()) != 0) error = errno;
  if (error != 0 && changed && !restore(file, copy)) return unrestored(directory.get(), copy, target, error);

  // The file holds the new contents or the old, whole and synced: its copy is needless, and once it is
  // saved, so are those of this user's saves that were killed.
  if (isFile(directory.get(), copy.name, copy.status)) ::unlinkat(directory.get(), copy.name.c_str(), 0);
  if (error == 0) removeCopies(directory.get(), leftovers);
  syncFolder(syncing.get());
  if (error != 0) return describe(error);
  return std::nullopt;
}

} // namespace vantorel::AtomicFile::detail
