#include "tests/platform/AtomicFileSupport.hpp"

#include "platform/AtomicFile.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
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
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
};
#endif

} // namespace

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

std::optional<std::string> attribute(const fs::path& path, const char* name) {
  std::string value(65536, '\0');
  const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(size));
  return value;
}

bool takesAttributes(const fs::path& folder) {
  const fs::path probe = folder / "probe";
  std::ofstream{probe};
  const std::string list = aclOf({{1, 6, noId}, {2, 6, 1234}, {4, 4, noId}, {16, 6, noId}, {32, 4, noId}});
  const bool takes = ::setxattr(probe.c_str(), accessList, list.data(), list.size(), 0) == 0 &&
                     ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return takes;
}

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
  return Standing{status.st_uid,
                  status.st_gid,
                  status.st_mode & 07777,
                  attribute(path, accessList),
                  attribute(path, "user.xdg.origin.url"),
                  status.st_ino};
}

#if defined(__x86_64__)
bool failEvery(int number, int error) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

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
    if (::sendmsg(handover[1], &passing.message, 0) != 1) report("the listener could not be handed over");
    ::close(listener);
    if (::read(handover[1], &passing.byte, 1) != 1) report("the test did not take the listener");
    report(work());
  }
  ::close(channel[1]);
  ::close(handover[1]);

  Handover passing;
  int listener = -1;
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
