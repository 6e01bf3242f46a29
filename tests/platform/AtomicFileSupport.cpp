/*
 * Test helpers for the atomic-save tests. They build access control list values, read extended
 * attributes, and run a save in a forked child that may first change who it is. They also run an
 * onlooker child that opens, as another user, every name that appears in a folder, and they filter
 * a child's system calls with seccomp so that the calls fail or are handed to the test to decide.
 * Every child reports as text through a pipe. The parent closes its copy of the pipe's write end
 * and reads until end of file, so the report ends when the child exits.
 */
#include "tests/platform/AtomicFileSupport.hpp"

#include "platform/AtomicFile.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <dirent.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>

namespace vantorel::testing {

namespace {

// What a child said through the pipe it writes, read to its end, and how it ended.
OtherSave finished(pid_t child, int reading, OtherSave result) {
  // Reading to end of file only ends once every write end is closed. That is why each caller
  // closes its own copy before calling here.
  char buffer[512];
  for (ssize_t got; (got = ::read(reading, buffer, sizeof buffer)) > 0;)
    result.said.append(buffer, static_cast<std::size_t>(got));
  ::close(reading);
  ::waitpid(child, &result.status, 0);
  return result;
}

#if defined(__x86_64__)
// A message that carries one descriptor from one process to another, and a byte.
struct Handover {
  // The header points into this object's own iovec and control buffer, so a copy would point into
  // the old object; copying is therefore deleted.
  Handover() {
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;

  char byte = 0;
  iovec data{&byte, 1};
  // Room for exactly one descriptor, aligned as a control message header must be.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
};
#endif

} // namespace

// The value is a 32-bit header word, then for each entry a 16-bit tag, a 16-bit permission set and
// a 32-bit id, all in host byte order. For example, three entries give 4 + 3 × 8 = 28 bytes.
std::string aclOf(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
  std::string blob;
  const auto put32 = [&](std::uint32_t value) { blob.append(reinterpret_cast<const char*>(&value), 4); };
  const auto put16 = [&](std::uint16_t value) { blob.append(reinterpret_cast<const char*>(&value), 2); };
  put32(2);
  for (const auto& [tag, permissions, id] : entries) {
    put16(static_cast<std::uint16_t>(tag));
    put16(static_cast<std::uint16_t>(permissions));
    put32(id);
  }
  return blob;
}

// Gives nullopt when the attribute is absent or cannot be read. A value longer than 65536 bytes
// also gives nullopt, because getxattr then fails with ERANGE. An empty value gives an engaged
// empty string.
std::optional<std::string> attribute(const fs::path& path, const char* name) {
  std::string value(65536, '\0');
  const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(size));
  return value;
}

// True only if both an access list and a user attribute could be set on a scratch file. The
// scratch file is removed either way.
bool takesAttributes(const fs::path& folder) {
  const fs::path probe = folder / "probe";
  std::ofstream{probe};
  const std::string list = aclOf({{1, 6, noId}, {2, 6, 1234}, {4, 4, noId}, {16, 6, noId}, {32, 4, noId}});
  const bool takes = ::setxattr(probe.c_str(), accessList, list.data(), list.size(), 0) == 0 &&
                     ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return takes;
}

// When become returns a non-empty reason, the child reports that reason and skips the work.
// Otherwise the child runs work, or else writes bytes to target and reports "saved" or the error.
// _exit leaves the parent's buffers and handlers untouched.
OtherSave saveInChild(const fs::path& target, const std::string& bytes,
                      const std::function<std::string()>& become,
                      const std::function<std::string()>& work) {
  int channel[2];
  EXPECT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  EXPECT_GE(child, 0);
  if (child == 0) {
    ::close(channel[0]);
    std::string said = become();
    if (said.empty()) said = work ? work() : AtomicFile::write(target, bytes).value_or("saved");
    [[maybe_unused]] const ssize_t written = ::write(channel[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  return finished(child, channel[0], {});
}

Standing standingOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  // The mode keeps the permission, set-id and sticky bits but drops the file type.
  return Standing{status.st_uid,
                  status.st_gid,
                  status.st_mode & 07777,
                  attribute(path, accessList),
                  attribute(path, "user.xdg.origin.url"),
                  status.st_ino};
}

// The child drops to uid and gid 65534 with no supplementary groups, so it sees the folder only as
// "others" do. It writes "R" when it is ready and "!" when it could not drop, open the folder or
// set up its watch. ready is true only on "R".
Onlooker::Onlooker(const fs::path& folder, const std::string& spare, bool watching) {
  int toChild[2], fromChild[2];
  EXPECT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
  child = ::fork();
  EXPECT_GE(child, 0);
  if (child == 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    const auto tell = [&](const std::string& what) {
      for (std::size_t at = 0; at < what.size();) {
        const ssize_t written = ::write(fromChild[1], what.data() + at, what.size() - at);
        // A failed write to the parent ends the child, because no answer can reach it.
        if (written <= 0) ::_exit(1);
        at += static_cast<std::size_t>(written);
      }
    };
    const bool became = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
    const int directory = became ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    const int watch = watching && directory >= 0 ? ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1;
    if (directory < 0 || (watching && (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0))) {
      tell("!");
      ::_exit(0);
    }
    tell("R");
    std::vector<int> kept;
    int tried = 0;
    // Skips the target's own name. It counts every other name as tried and keeps each descriptor
    // it could open, so what was opened can still be read after the name is renamed or removed.
    const auto take = [&](const std::string& name) {
      if (name == spare || name == "." || name == "..") return;
      ++tried;
      const int fd = ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0) kept.push_back(fd);
    };
    // Every event the system has queued so far: a name is made before its maker's next call.
    const auto drain = [&] {
      // Events vary in length: each takes the header size plus len bytes of name. The descriptor
      // is non-blocking, so the loop stops once the queue is empty.
      alignas(inotify_event) char events[4096];
      for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(events + at);
          if (event->len > 0) take(event->name);
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    };
    const auto list = [&] {
      if (DIR* entries = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(entries)) take(entry->d_name);
        ::closedir(entries);
      }
    };
    for (;;) {
      pollfd waiting[2] = {{toChild[0], POLLIN, 0}, {watch, POLLIN, 0}};
      // When not watching, only the command pipe is polled, and the unused entry with descriptor
      // -1 is ignored.
      if (::poll(waiting, watching ? 2 : 1, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (watching && (waiting[1].revents & POLLIN)) drain();
      if (!(waiting[0].revents & (POLLIN | POLLHUP))) continue;
      char command = 0;
      // End of file or an error on the command pipe counts as "f". Closing the pipe therefore also
      // makes the child report and exit.
      if (::read(toChild[0], &command, 1) != 1) command = 'f';
      if (watching)
        drain();
      else if (command == 'l')
        list();
      // Answering "k" only after listing or draining lets look block the saving process until this
      // pass is done.
      if (command == 'l') {
        tell("k");
        continue;
      }
      std::string bytes;
      // Each kept descriptor is read from offset 0 to its end, whatever its offset was.
      for (const int fd : kept) {
        char piece[65536];
        for (off_t at = 0;;) {
          const ssize_t got = ::pread(fd, piece, sizeof piece, at);
          if (got <= 0) break;
          bytes.append(piece, static_cast<std::size_t>(got));
          at += got;
        }
      }
      // The report is "tried opened", a newline, then every byte read. For example, "3 1\nold"
      // means three names were tried and one file holding "old" was opened.
      tell(std::to_string(tried) + " " + std::to_string(kept.size()) + "\n" + bytes);
      break;
    }
    ::_exit(0);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  commands = toChild[1];
  answers = fromChild[0];
  char what = 0;
  // Blocks until the child has either dropped its rights and opened the folder, or given up.
  ready = ::read(answers, &what, 1) == 1 && what == 'R';
}

Onlooker::~Onlooker() {
  ::close(commands);
  ::close(answers);
  // If finish has not run, the child is still waiting and is killed here. After finish, child is
  // -1, and nothing is killed.
  if (child > 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
}

// One round trip: it returns only after the child has taken every name it could see.
void Onlooker::look() {
  char what = 'l';
  EXPECT_EQ(::write(commands, &what, 1), 1);
  EXPECT_EQ(::read(answers, &what, 1), 1);
}

// It must be called once, before destruction, to get the results. It reads until the child exits.
Onlooker::Seen Onlooker::finish() {
  char what = 'f';
  EXPECT_EQ(::write(commands, &what, 1), 1);
  std::string said;
  char buffer[65536];
  for (ssize_t got; (got = ::read(answers, buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(got));
  ::waitpid(child, nullptr, 0);
  child = -1;
  Seen seen;
  const std::size_t end = said.find('\n');
  // A report without a newline, such as one cut short, yields a Seen with its default values.
  if (end == std::string::npos) return seen;
  std::sscanf(said.c_str(), "%d %d", &seen.tried, &seen.opened);
  seen.bytes = said.substr(end + 1);
  return seen;
}

bool leaseListed(const struct stat& file, bool breaking) {
  // The file is named there by device and inode, "08:01:1234 ".
  std::string inode(1, ':'); // appended piece by piece: GCC 12 at -O3 misreads ":" + string
  // For inode 1234 the needle is ":1234 ". The colon stops a match inside another inode such as
  // 91234, and the space stops a match with 12345.
  inode.append(std::to_string(file.st_ino)).append(1, ' ');
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);)
    if (line.find("LEASE") != std::string::npos && line.find(inode) != std::string::npos &&
        (!breaking || line.find("BREAKING") != std::string::npos))
      return true;
  return false;
}

#if defined(__x86_64__)
namespace {

// Sets the filter on every later system call of this process; whether it could.
bool applyFilter(sock_filter* filter, std::size_t length) {
  const sock_fprog program{static_cast<unsigned short>(length), filter};
  // Setting no_new_privs first lets a process without privilege install a filter. The filter then
  // stays for the rest of the process and its children.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

bool refuseUnnamedFiles() {
  // O_TMPFILE includes the O_DIRECTORY bit. Testing only the other bits keeps a plain O_DIRECTORY
  // open allowed.
  constexpr std::uint32_t unnamed = O_TMPFILE & ~O_DIRECTORY;
  const auto flagsOf = [](std::uint32_t argument) {
    // The byte offset of the given argument in seccomp_data, where each argument takes 8 bytes.
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + argument * sizeof(std::uint64_t));
  };
  // A call on another architecture is allowed. open loads its second argument and openat its
  // third, and both then join the flag test. An open or openat with the bits set fails with
  // EOPNOTSUPP, and every other call is allowed.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flagsOf(1)), // the low half of open's flags
      BPF_JUMP(BPF_JMP | BPF_JA, 2, 0, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 4),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flagsOf(2)), // openat's
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, unnamed),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unnamed, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return applyFilter(filter, std::size(filter));
}

bool failEvery(int number, int error) {
  // Only the given call fails. The error is cut to the bits a seccomp return can carry.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return applyFilter(filter, std::size(filter));
}

// The child first runs become, then installs the filter, so the identity change is not
// intercepted. Each listed call is then held until decide answers it in this process. Returning an
// error number makes the call fail with that errno, and nullopt lets the kernel run the call as
// made. meanwhile runs after each 10 ms without a call.
OtherSave runIntercepted(const std::vector<int>& calls, const std::function<std::string()>& become,
                         const std::function<std::string()>& work, const std::function<Verdict(const Call&)>& decide,
                         const std::function<void()>& meanwhile) {
  int channel[2], handover[2];
  EXPECT_EQ(::pipe(channel), 0);
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, handover), 0);
  const pid_t child = ::fork();
  EXPECT_GE(child, 0);
  if (child == 0) {
    ::close(channel[0]);
    ::close(handover[0]);
    const auto report = [&](const std::string& said) {
      [[maybe_unused]] const ssize_t written = ::write(channel[1], said.data(), said.size());
      ::_exit(0);
    };
    // report always exits, so a reason from become ends the child before any filter is set.
    if (std::string said = become(); !said.empty()) report(said);
    std::vector<sock_filter> filter{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const int number : calls) {
      filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1));
      filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) report("skip: no filter can be set here");
    const int listener = static_cast<int>(
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
    if (listener < 0) report("skip: system calls cannot be handed to another process here");
    // The listener goes to the test, which must have it before any call it filters is made.
    Handover passing;
    cmsghdr* header = CMSG_FIRSTHDR(&passing.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &listener, sizeof(int));
    // The one data byte carries the descriptor. The read that follows blocks until the test
    // confirms it holds the listener.
    if (::sendmsg(handover[1], &passing.message, 0) != 1) report("the listener could not be handed over");
    ::close(listener);
    if (::read(handover[1], &passing.byte, 1) != 1) report("the test did not take the listener");
    report(work());
  }
  ::close(channel[1]);
  ::close(handover[1]);

  Handover passing;
  int listener = -1;
  // If nothing arrives, listener stays -1 and the loop is skipped. The child's reason is still
  // read by finished.
  if (::recvmsg(handover[0], &passing.message, 0) == 1) {
    if (cmsghdr* header = CMSG_FIRSTHDR(&passing.message); header && header->cmsg_type == SCM_RIGHTS)
      std::memcpy(&listener, CMSG_DATA(header), sizeof(int));
    EXPECT_EQ(::write(handover[0], &passing.byte, 1), 1);
  }
  ::close(handover[0]);
  while (listener >= 0) {
    pollfd ready{listener, POLLIN, 0};
    const int polled = ::poll(&ready, 1, 10);
    if (polled == 0) {
      if (meanwhile) meanwhile();
      continue;
    }
    if (polled < 0 || !(ready.revents & POLLIN)) break; // the child is done: no call is left to hand over
    seccomp_notif call{};
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) continue; // the child died meanwhile
    Call seen{static_cast<pid_t>(call.pid), call.data.nr, {}};
    std::copy(std::begin(call.data.args), std::end(call.data.args), seen.arguments.begin());
    const Verdict verdict = decide(seen);
    seccomp_notif_resp answer{};
    answer.id = call.id;
    if (verdict) {
      // The kernel expects a negative errno here.
      answer.error = -*verdict;
    } else {
      answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    }
    ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
  }
  if (listener >= 0) ::close(listener);
  return finished(child, channel[0], {});
}
#endif

} // namespace vantorel::testing
