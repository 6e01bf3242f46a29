#pragma once

// What the ways of saving a file and the read share: descriptors, names beside a target, and opening a
// file found by name without being led elsewhere. Not for use outside AtomicFile.

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vantorel::AtomicFile::detail {

// The system's description of an errno.
std::string describe(int error);

// A file's name as messages quote it.
std::string quoted(const std::filesystem::path& path);

// Closes a descriptor once, keeping errno of the failure being reported intact.
class Descriptor {
public:
  explicit Descriptor(int fd = -1) : fd(fd) {}
  ~Descriptor() { close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      close();
      fd = other.fd;
      other.fd = -1;
    }
    return *this;
  }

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

// Writes bytes to the open file from offset at on; 0 or the errno of a failure. Where written is given,
// it is set to how many bytes reached the file, failure or not.
int writeAll(int fd, std::string_view bytes, off_t at = 0, std::size_t* written = nullptr);

// 64 bits no other user can foresee, for names beside a target that no one can take first.
std::uint64_t unforeseeable();

// Temporary files beside a target are named ".<start of the target's name>.tmp-<process id>-…".
std::string temporaryPrefix(const std::filesystem::path& target);
std::filesystem::path temporaryName(const std::filesystem::path& target);

// A copy of the old contents that a save writing into the file keeps beside it until the new ones are
// on disk is named "<start of the target's name>.before-save-<process id>-<16 hex digits>".
std::string copyPrefix(const std::filesystem::path& target);
std::string copyName(const std::filesystem::path& target);

// The process id a leftover's name holds after its prefix, followed by '-'; none where it holds none.
std::optional<pid_t> processOf(const std::string& name, std::size_t prefixLength);

// Whether the file at name in directory (no link followed) is the one whose status is given.
bool isFile(int directory, const std::string& name, const struct stat& status);

// A save in progress holds every file it makes beside its target locked (flock, exclusive) from before
// the file has a name until it is done with it, so that another save, in whatever process, process id
// namespace or container that shares the folder, can tell it is in use: a file beside a target whose
// lock can be had belongs to no save that still runs. Whether the lock on the open file was had at once.
bool holdInUse(int fd);

// Holds in use the file just made as fd under name in directory (AT_FDCWD for a name with its folder),
// and tells whether it still has that name: another save may have found it before it was held, and
// removed it. Where it could not be held, the name, if still its own, is removed, so that another can be
// tried.
bool holdMade(int fd, int directory, const std::string& name);

// A copy of this user's, left by a save that no longer runs, held locked, so that no save can take it
// up while it is removed.
struct Leftover {
  std::string name;
  Descriptor file;
  struct stat status {};
};

// What a save found beside its target before it began: this user's copies, kept by saves of theirs that
// no longer run, which a complete save makes needless.
struct Leftovers {
  std::vector<Leftover> copies;
};

// Removes the temporaries of target left by saves that no longer run (a save killed midway), so they
// cannot pile up, and lists the user's needless copies. A file some save still holds (see holdInUse) is
// left alone, and so is one this user cannot open to tell, and anything in a folder that cannot be
// listed.
Leftovers sweep(const std::filesystem::path& target, const std::filesystem::path& folder);

// Removes the copies listed, each only while its name still names the file found.
void removeCopies(int directory, const Leftovers& leftovers);

// Syncs the folder, so that what was last named or unnamed in it stays so.
void syncFolder(int directory);

// The longest another program's lease on a file is waited for before a save or a read gives up on
// it, far shorter than the lease-break time the system allows a holder (45 s unless set otherwise).
// This program's own read gives its lease back at once when asked, so never takes that long.
constexpr std::chrono::milliseconds longestLeaseWait{5000};

// What an open waits beyond longestLeaseWait: the holder learns of the open only once the system has
// signalled it and it has been run, so that one letting go at the last of its seconds still gets them.
constexpr std::chrono::milliseconds leaseWaitAllowance{250};

// The sentence that says another program kept target from being opened for longestLeaseWait.
std::string heldByAnotherProgram(const std::filesystem::path& target);

// What opening a file found by name gave.
struct Opened {
  int fd = -1;                // the file, open as asked
  int error = 0;              // the errno of a failure to open it
  std::optional<mode_t> kind; // the mode of what was found where it is no regular file
  bool other = false;         // a regular file, but not the one expected
  bool held = false;          // another program's lease kept it from being opened (error EWOULDBLOCK)
};

// Opens the regular file at name in directory (follow: following a symbolic link there) with flags,
// without ever blocking on what is no regular file (a pipe with no writer, a device): a handle on the
// name is looked at first, and only a regular file is opened, through that handle, so that a name
// swapped meanwhile cannot lead the open elsewhere. Where another program holds a lease on the file
// that the open breaks, the open waits until the lease is given back, for longestLeaseWait (and the
// allowance) at most, not at all where flags hold O_NONBLOCK, keeping its claim on the file meanwhile
// so that no new lease is had on it; the file is then left alone, and held is set. Where expected is
// given, the file must be that one. The descriptor given is not in nonblocking mode unless flags ask for it.
Opened openRegular(int directory, const char* name, int flags, bool follow, const struct stat* expected);

// Whether a file this process makes can be given the owner and group of the file whose status is
// given.
bool replacementKeepsOwner(const struct stat& status);

// The two ways of saving bytes to target (links followed, status that of what is there, if anything).
// Replacing: a new file renamed over the target. Writing into: the target itself, its old contents
// kept beside it meanwhile.
std::optional<std::string> replace(const std::filesystem::path& target, const std::filesystem::path& folder,
                                   const struct stat* status, std::string_view bytes, const Leftovers& leftovers);
std::optional<std::string> writeInto(const std::filesystem::path& target, const std::filesystem::path& folder,
                                     const struct stat& status, std::string_view bytes,
                                     const Leftovers& leftovers);

} // namespace vantorel::AtomicFile::detail
