#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// Whole-file writes that never leave a target half-written, and reads that cannot be made to block or
// to exhaust memory by what the path names.
namespace AtomicFile {

// Writes bytes to the file at target whole or not at all: it ends holding them, or is left as it was,
// and whoever could read or write it before still can, and no one else. Returns the system's
// description of the failure, or none on success.
//
// A symbolic link is followed and the file it names written. Only a regular file, or a name with
// nothing behind it, takes a write: see refusal().
//
// Where the process can give a new file the target's owner and group (root can; others only for a file
// of their own in a group of theirs), the bytes go to a temporary file in the target's folder, which is
// synced and renamed over the target, so that it is replaced at once. The replacement keeps the
// permission bits, the access control list (or none where there was none), the extended attributes in
// the user's namespace, and the owner and group. Where the list cannot be kept, the write is refused and
// the file left as it was, rather than opened to more users or groups than before. The temporary may be
// read and written by its owner alone until it holds every byte and takes those, so that whoever opens
// it by its name meanwhile (anyone who may list the folder can) gets none of the new contents. A new
// file gets the permissions of a file newly made in the folder (0666 less the umask, or what the
// folder's default access control list gives). Other hard links to the replaced file keep the old
// contents. A failed write leaves no temporary file behind.
//
// Where it cannot (another user saves a file they may write, as a member of its group or named in its
// list; or its owner saves it while it is in a group not theirs), a replacement would be the saver's,
// and the list would then mean other users and groups. The bytes are written into the file itself,
// which keeps its owner, group, permission bits, list, attributes and other hard links (which show the
// new contents); the system clears set-id bits, as on any such write. A program reading the file under
// a lease is waited for, as by any writer, and while the save waits no program gets a new lease on the
// file, so that it gets in the moment the lease is given back (this program's own read gives its lease
// back at once: see read()); but it waits a few seconds at most: one that keeps its lease longer keeps
// the save from happening, which is refused with a sentence saying so, the file left as it is, rather
// than left waiting for as long as the system lets a lease be kept. Its old contents are first copied
// beside it, to "<name>.before-save-<process id>-<16 hex digits>", a name no one else can foresee, the
// saver's and readable by the saver alone, and synced; should the new bytes fail to be written, the old are put
// back from that copy, which the save holds open, so that nothing anyone puts at its name meanwhile
// reaches the file. The copy is removed once the file holds the one or the other whole, synced. Such a
// save is refused, and the file left as it is, where no copy can be made beside it (a folder the saver
// may not add to), where the saver may not read it, or while another program holds a lock (flock) on
// it, as another save writing into it does, and as any reader may.
//
// A save killed midway leaves the copy (see keptCopy()). The file is recovered by copying the copy's
// contents into it (moving the copy over it would hand the file to whoever moved it). The next save of
// the file that is complete removes the copies that saves of the same user left.
//
// Every file a save makes beside the target (a temporary, a copy) is held locked by it while it is in
// use, and a later save removes only what it can lock: not what a save still running holds, whichever
// process, process id namespace or container it runs in, provided they share the folder.
std::optional<std::string> write(const std::filesystem::path& target, std::string_view bytes);

// Why a write to target would be refused, or none: a folder, a device, a pipe or a socket (or a link
// to one) is never replaced, nor a locked file, one the process may not write to or that has no write
// permission for anyone (even for root, whom the system lets write to it), nor one that a save would
// write into (see write()) that the process may not read; and nothing is saved into a folder the
// process may not add files to. The rule of write(), for writers of their own; only what changes
// meanwhile (another save writing into the file) is left for write() to find.
std::optional<std::string> refusal(const std::filesystem::path& target);

// A copy of a file's earlier contents that a save of this user's writing into it left beside it, and
// when it was made (its time of last change).
struct KeptCopy {
  std::filesystem::path path;
  std::chrono::system_clock::time_point made;
};

// The latest of the copies that saves of this user's writing into the file left beside it when they were
// killed midway, of those that whole accepts; none otherwise. Only what such a save makes counts,
// whatever else lies there under a copy's name: a regular file of this user's, readable by them alone,
// with no other name, named as a copy is. whole is given each one's bytes, newest first, and tells one
// that holds a whole version of the file, as only its format can, from one that does not: a save killed
// after another copies what the first left of the file. A copy above limit bytes is passed over, and so
// is one that cannot be opened at once (another program's lease on it): nothing there is waited for. A
// copy holds an earlier version, not necessarily the reason the file is damaged: the file may have been
// saved whole since by another user, whose saves do not remove this user's copies. The copies are read
// into memory one at a time; what whole throws, and std::bad_alloc, is let through.
std::optional<KeptCopy> keptCopy(const std::filesystem::path& file, std::uint64_t limit,
                                 const std::function<bool(std::string_view)>& whole);

// The bytes of a file read whole into memory of its own, so that what another program writes to the
// file later cannot change them under whoever decodes them.
class Contents {
public:
  Contents() = default;

  const char* data() const { return owned ? owned.get() : ""; }
  std::size_t size() const { return length; }
  std::string_view view() const { return {data(), length}; }
  operator std::string_view() const { return view(); }
  friend bool operator==(const Contents& contents, std::string_view text) { return contents.view() == text; }

private:
  friend class Reading;
  Contents(std::unique_ptr<char[]> bytes, std::size_t length) : owned(std::move(bytes)), length(length) {}
  std::unique_ptr<char[]> owned;
  std::size_t length = 0;
};

struct ReadResult {
  std::optional<Contents> bytes; // the whole file, when it was read
  std::string error;             // the system's description of the failure, when it was not
};

// Reads a regular file of at most limit bytes. The path is opened once and checked through the open
// handle; anything but a regular file (a folder, a pipe, a device) is refused without reading, and so is
// a file whose size, as stated or as read, exceeds the limit. What has no size of its own (a pipe, a
// device) is refused like a file above the limit.
//
// The bytes are what the file held at one moment. Where the system grants a lease on the file (to its
// owner or to root, when no program has it open for writing, on filesystems that keep leases, as local
// ones do), it is asked for the moment the file is open, and a program opening it for writing or cutting
// it from then on is made to wait, so none writes to it while it is read, through a mapping or
// otherwise. Such a program is not kept waiting for the read to end: the lease is given back within
// moments of its asking, and the file read again, but only under a lease once more (had once the
// program lets go of the file, for a few seconds at most), since no other check sees every store
// through a mapping; a file it keeps open for writing longer is refused as one that keeps changing.
// Besides, once read the bytes are compared with what the file then holds, and the file is watched for
// writes and its times checked meanwhile. A file that another program changed while it was read is
// read again, a few times; one that keeps changing is refused with a sentence saying so. A file that
// states no size (as files the system makes up as they are read do) is taken as read, since no two
// readings of it need agree. A lease another program holds on the file (a
// write lease, as file servers take) is waited for, as by any opener, but for a few seconds at most; a
// file it keeps longer is refused with a sentence saying so.
//
// The lease's breaking is signalled with a real-time signal that the process leaves at its default
// action and the reading thread neither blocks nor has waiting (from the highest down): it is blocked
// in that thread alone while the file is read, and what the lease sent of it is taken back before it is
// unblocked, so the thread's mask and every disposition are as they were once the read returns. One
// that someone else sends meanwhile is sent again once it is unblocked, and ends the process, as it
// would have. Where no such signal is free, no lease is had. No signal of the caller's is blocked, taken
// or merged, SIGIO included, with one exception, where the system itself puts SIGIO in the place of the
// lease's signal because it cannot queue that one (the user's queue of waiting signals is full): where
// the process leaves SIGIO at its default and the thread neither blocks it nor has one waiting, so that
// any SIGIO would end the process, SIGIO is blocked in the thread during the read as well and what
// comes of it is taken back; elsewhere that SIGIO reaches the caller's handler, or waits where the
// caller blocks it, as one more.
//
// Where no lease is had (a program had the file open for writing before the lease could be granted, as
// editors, loggers and mappings keep files, or opened it between the read's open and its lease; it is
// another user's; its filesystem keeps none, as network ones may not), the comparing and watching decide
// alone. They see every write made through the system's calls, but not every store through a shared
// mapping made by such a program: a store raises no notification, and sets the file's times only where
// it is the first into a page since the page was last written back, so a program storing back and
// forth through pages it has already changed can make both readings agree on bytes the file never held.
// Changes the system does not make itself (another machine's to a shared file, a user-space
// filesystem's own) only the comparing sees, and only where the two readings differ.
ReadResult read(const std::filesystem::path& path, std::uint64_t limit);

} // namespace AtomicFile

} // namespace vantorel
