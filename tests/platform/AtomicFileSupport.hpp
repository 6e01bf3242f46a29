#pragma once

// What the tests of AtomicFile's files share: a fresh folder per test, access control lists, saves run
// as another user in a child process, and the means to watch, fail or hold off what a child does.

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantorel::testing {

namespace fs = std::filesystem;

// The names in a folder, in order.
inline std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> result;
  for (const auto& entry : fs::directory_iterator(folder)) result.push_back(entry.path().filename());
  std::sort(result.begin(), result.end());
  return result;
}

// A fresh folder per test, removed afterwards.
class AtomicFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vantorel-atomic-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    fs::permissions(folder, fs::perms::owner_all);
    fs::remove_all(folder);
  }

  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::vector<std::string> names() const { return namesIn(folder); }

  fs::path folder;
};

// Runs a block without root's right to ignore permissions, when the tests run as root.
template <typename Block> auto withoutRoot(Block block) {
  const bool root = ::geteuid() == 0;
  if (root) {
    EXPECT_EQ(::seteuid(65534), 0);
  }
  auto result = block();
  if (root) {
    EXPECT_EQ(::seteuid(0), 0);
  }
  return result;
}

inline constexpr const char* accessList = "system.posix_acl_access";

// An access control list as the system takes it: a version, then (tag, permissions, id) entries in
// the order of their tags and ids. Tags: 1 the owner, 2 a named user, 4 the owning group, 8 a named
// group, 16 the mask, 32 others.
std::string aclOf(std::initializer_list<std::array<std::uint32_t, 3>> entries);
inline constexpr std::uint32_t noId = ~std::uint32_t(0);

// An extended attribute of path, or none.
std::optional<std::string> attribute(const fs::path& path, const char* name);

// Whether files in folder take access control lists and the user's attributes.
bool takesAttributes(const fs::path& folder);

// What a save run by another user said, and how that user's process ended.
struct OtherSave {
  std::string said; // "saved", or why it was refused
  int status = 0;   // as waitpid gives it
};

// Saves bytes to target in a child process once become has made it another user; become gives why it
// could not, or nothing.
OtherSave saveInChild(const fs::path& target, const std::string& bytes,
                      const std::function<std::string()>& become,
                      const std::function<std::string()>& work = {});

// Who may use a file, which a save by anyone must keep, and which file it is.
struct Standing {
  uid_t owner;
  gid_t group;
  mode_t mode;
  std::optional<std::string> list;   // its access control list
  std::optional<std::string> origin; // an attribute of the user's
  ino_t inode;
};

Standing standingOf(const fs::path& path);

// Another user (65534, of no group but their own) looking into a folder while saves go on in it, as a
// program of theirs could: it opens for reading every file there but spare, and keeps what it opened.
// Watching, it opens each name as the system tells it has been made (inotify), on its own; otherwise
// every name there whenever look() is called.
class Onlooker {
public:
  Onlooker(const fs::path& folder, const std::string& spare, bool watching);
  ~Onlooker();
  Onlooker(const Onlooker&) = delete;
  Onlooker& operator=(const Onlooker&) = delete;

  // Whether it became that user and, watching, watches.
  bool ready = false;
  // Opens what it finds now (watching: every name made so far); back once it has.
  void look();

  // What it read, from their start, through everything it opened, once done looking.
  struct Seen {
    int tried = 0;  // names it tried to open
    int opened = 0; // and opened
    std::string bytes;
  };
  Seen finish();

private:
  int commands = -1, answers = -1;
  pid_t child = -1;
};

// Whether the system lists a lease on the file whose status is given (/proc/locks), where breaking one
// that an open is breaking.
bool leaseListed(const struct stat& file, bool breaking);

#if defined(__x86_64__)
// Makes every system call of the given number fail with error in this process from now on, as a
// system that lacks it or is out of what it needs would; whether that could be arranged.
bool failEvery(int number, int error);

// Makes every open of an unnamed file (O_TMPFILE) in this process fail from now on, as on filesystems
// that offer none (FUSE mounts, NFS); whether that could be arranged.
bool refuseUnnamedFiles();

// A system call of a child's that the test sees before the system does: the call and its arguments.
struct Call {
  pid_t pid;
  int number;
  std::array<std::uint64_t, 6> arguments;
};
// What the test makes of a call: none lets it go on; an errno fails it with that.
using Verdict = std::optional<int>;

// Runs work in a child, once become (run first, as root) gives no reason to stop, with the system calls
// numbered in calls handed to decide before they are made, so that the test can act at the very moment
// of one of them, as another program could, and fail it as a full disk would. meanwhile runs while the
// test waits for the child's next such call. Gives what work said, or why it could not be run.
OtherSave runIntercepted(const std::vector<int>& calls, const std::function<std::string()>& become,
                         const std::function<std::string()>& work, const std::function<Verdict(const Call&)>& decide,
                         const std::function<void()>& meanwhile = {});
#endif

// Another process that holds a lease on a file, as a program reading it does (of kind F_RDLCK), or as
// a file server may (F_WRLCK), until an open that the lease holds off breaks it: it then says so and, as
// answer says, gives the lease back (after the delay given), so that the opener goes on once it is given
// back and not before; or keeps it, as a program that does not answer would, until the system's
// lease-break time is over; or gives it back and asks for a new one every millisecond, as a program
// bent on keeping the file might.
class LeaseHolder {
public:
  enum class Answer { givesBack, keeps, takesAgain };

  LeaseHolder(const fs::path& path, int kind, Answer answer = Answer::givesBack,
              std::chrono::milliseconds delay = {}) {
    EXPECT_EQ(::pipe(channel), 0);
    child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
      ::close(channel[0]);
      sigset_t io;
      ::sigemptyset(&io);
      ::sigaddset(&io, SIGIO);
      ::sigprocmask(SIG_BLOCK, &io, nullptr);
      const int fd = ::open(path.c_str(), kind == F_WRLCK ? O_RDWR : O_RDONLY);
      tell(fd >= 0 && ::fcntl(fd, F_SETLEASE, kind) == 0 ? 'L' : '!');
      siginfo_t info{};
      while (::sigwaitinfo(&io, &info) != SIGIO) {
      }
      tell('B');
      std::this_thread::sleep_until(std::chrono::steady_clock::now() + delay);
      if (answer == Answer::keeps) {
        for (;;) ::pause();
      }
      for (;;) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        if (answer == Answer::givesBack) ::_exit(0);
        while (::fcntl(fd, F_SETLEASE, kind) != 0) ::usleep(1000);
        const timespec wait{0, 1'000'000};
        ::sigtimedwait(&io, &info, &wait);
      }
    }
    ::close(channel[1]);
    held = next() == 'L';
  }
  ~LeaseHolder() {
    ::close(channel[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }

  // Whether the lease was had.
  bool held = false;
  // Whether it was broken (and, where it answers so, given back).
  bool broken() { return next() == 'B'; }

private:
  void tell(char what) {
    [[maybe_unused]] const ssize_t written = ::write(channel[1], &what, 1);
    if (what == '!') ::_exit(1);
  }
  char next() {
    char what = 0;
    return ::read(channel[0], &what, 1) == 1 ? what : 0;
  }
  int channel[2] = {-1, -1};
  pid_t child = -1;
};

} // namespace vantorel::testing
