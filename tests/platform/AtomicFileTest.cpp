#include "platform/AtomicFile.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/magic.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vantorel {

namespace {

namespace fs = std::filesystem;
// A limit far above every file these tests read.
constexpr std::uint64_t limit = std::uint64_t(1) << 29;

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
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(folder)) result.push_back(entry.path().filename());
    std::sort(result.begin(), result.end());
    return result;
  }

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

} // namespace

TEST_F(AtomicFileTest, WritesANewFileAndReplacesAnExistingOneWhole) {
  const fs::path target = folder / "Vantorel measurements.csv";
  const std::string first = "tick,sim_seconds\n0,0.0\n";
  EXPECT_EQ(AtomicFile::write(target, first), std::nullopt);
  EXPECT_EQ(contents(target), first);

  const std::string second(100000, 'x'); // longer than one write call may take
  EXPECT_EQ(AtomicFile::write(target, second), std::nullopt);
  EXPECT_EQ(contents(target), second);

  EXPECT_EQ(AtomicFile::write(target, ""), std::nullopt);
  EXPECT_EQ(contents(target), "");
  EXPECT_EQ(names(), std::vector<std::string>{"Vantorel measurements.csv"}); // no temporary left over
}

TEST_F(AtomicFileTest, ATargetNameNearTheLengthLimitIsWritten) {
  // 255 bytes is the longest name a folder entry takes; the temporary file beside it must fit too.
  const std::string name = std::string(246, 'a') + ".vantorel";
  ASSERT_EQ(name.size(), 255u);
  EXPECT_EQ(AtomicFile::write(folder / name, "{}"), std::nullopt);
  EXPECT_EQ(contents(folder / name), "{}");
  EXPECT_EQ(names(), std::vector<std::string>{name});
}

TEST_F(AtomicFileTest, AMissingFolderIsReportedAndNothingIsMade) {
  const auto error = AtomicFile::write(folder / "absent" / "out.csv", "data");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "No such file or directory");
  EXPECT_TRUE(names().empty());
}

TEST_F(AtomicFileTest, AReadOnlyFolderIsReportedAndTheExistingFileStaysAsItWas) {
  const fs::path target = folder / "out.csv";
  put(target, "old contents");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0); // the file's owner is the writer below
  }
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

  const auto error = withoutRoot([&] { return AtomicFile::write(target, "new contents"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "Permission denied");
  EXPECT_EQ(contents(target), "old contents");
  EXPECT_EQ(names(), std::vector<std::string>{"out.csv"});
}

TEST_F(AtomicFileTest, AFolderThatCannotBeListedStillTakesTheWholeFile) {
  // Write and search rights suffice to replace the target. Once the rename has replaced it, the write
  // has happened: syncing the folder is all that is left, and a folder that cannot be opened for it
  // must not turn the finished write into a reported failure.
  const fs::path target = folder / "out.csv";
  put(target, "old contents");
  if (::geteuid() == 0) {
    // The folder's and the file's owner is the writer below.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  }
  fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec);

  const auto error = withoutRoot([&] { return AtomicFile::write(target, "new contents"); });
  EXPECT_EQ(error, std::nullopt);
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(contents(target), "new contents");
  EXPECT_EQ(names(), std::vector<std::string>{"out.csv"});
}

TEST_F(AtomicFileTest, AWriteThatFailsHalfwayRemovesTheTemporaryAndKeepsTheOldFile) {
  const fs::path target = folder / "out.csv";
  put(target, "old contents");

  // A file-size limit makes the write fail after the temporary file has been made and partly written.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto error = AtomicFile::write(target, std::string(10000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "File too large");
  EXPECT_EQ(contents(target), "old contents");
  EXPECT_EQ(names(), std::vector<std::string>{"out.csv"});
}

TEST_F(AtomicFileTest, AFolderInTheTargetsPlaceIsLeftAlone) {
  const fs::path target = folder / "taken";
  fs::create_directory(target);
  put(target / "inside", "kept");

  const auto error = AtomicFile::write(target, "data");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "Is a directory");
  EXPECT_EQ(contents(target / "inside"), "kept");
  EXPECT_EQ(names(), std::vector<std::string>{"taken"});
}

// The identity and kind of what a path names, without following a link.
struct Node {
  dev_t device;
  ino_t inode;
  mode_t mode;
  dev_t represents; // of a device
  bool operator==(const Node&) const = default;
};

Node nodeAt(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return Node{status.st_dev, status.st_ino, status.st_mode, status.st_rdev};
}

// A character device to save to: the null device, made afresh in folder when the tests run as root, so
// that a save that did replace it could not take the system's own; /dev/null otherwise, which only root
// could replace.
fs::path aDevice(const fs::path& folder) {
  if (::geteuid() == 0 && ::mknod((folder / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
    return folder / "null";
  return "/dev/null";
}

// The hidden temporaries a save to a target of this name would leave in folder.
std::vector<std::string> temporariesOf(const fs::path& folder, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with("." + name + ".tmp-")) found.push_back(entry.path());
  return found;
}

TEST_F(AtomicFileTest, WhatIsNoRegularFileIsRefusedAndLeftAsItIs) {
  const auto fifo = [&](const char* name) {
    EXPECT_EQ(::mkfifo((folder / name).c_str(), 0644), 0);
    return folder / name;
  };
  int listening = -1;
  struct Case {
    std::string name;
    std::function<fs::path()> make; // gives the path to save to
    std::string error;
  };
  const std::vector<Case> cases{
      {"a pipe", [&] { return fifo("pipe"); }, "“pipe” is a pipe, not a file; it is left as it is."},
      {"a socket",
       [&] {
         listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string path = (folder / "socket").string();
         path.copy(address.sun_path, sizeof address.sun_path - 1);
         EXPECT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         return folder / "socket";
       },
       "“socket” is a socket, not a file; it is left as it is."},
      {"a link to a pipe",
       [&] {
         fifo("linked-pipe");
         fs::create_symlink("linked-pipe", folder / "pipe-link");
         return folder / "pipe-link";
       },
       "“linked-pipe” is a pipe, not a file; it is left as it is."},
      {"a device", [&] { return aDevice(folder); }, "“null” is a device, not a file; it is left as it is."},
      {"a link to a device",
       [&] {
         fs::create_symlink(fs::exists(folder / "null") ? folder / "null" : "/dev/null",
                            folder / "device-link");
         return folder / "device-link";
       },
       "“null” is a device, not a file; it is left as it is."},
      {"a folder",
       [&] {
         fs::create_directory(folder / "inner");
         return folder / "inner";
       },
       "Is a directory"},
  };
  for (const Case& c : cases) {
    const fs::path path = c.make();
    const std::vector<std::string> before = names();
    const Node link = nodeAt(path);
    const fs::path node = fs::is_symlink(path) ? fs::canonical(path) : path;
    const Node target = nodeAt(node);
    EXPECT_EQ(AtomicFile::refusal(path), c.error) << c.name;
    EXPECT_EQ(AtomicFile::write(path, "data"), c.error) << c.name;
    EXPECT_EQ(nodeAt(path), link) << c.name;
    EXPECT_EQ(nodeAt(node), target) << c.name;
    EXPECT_EQ(names(), before) << c.name;
    EXPECT_EQ(temporariesOf(node.parent_path(), node.filename().string()), std::vector<std::string>{})
        << c.name;
  }
  ::close(listening);
}

TEST_F(AtomicFileTest, ALockedFileIsRefusedAndLeftAsItIs) {
  // Locked: no write bit for anyone, whoever saves (root too), or none for the one who saves.
  struct Case {
    mode_t mode;
    bool asRoot; // false: saved by a user other than the file's owner, in its group (when run as root)
    bool locked;
  };
  for (const Case& c : {Case{0444, true, true}, Case{0400, true, true}, Case{0555, true, true},
                        Case{0444, false, true}, Case{0644, false, true}, Case{0640, false, true},
                        Case{0644, true, false}, Case{0200, true, false}, Case{0662, false, false}}) {
    if (!c.asRoot && ::geteuid() != 0) continue; // another user needs root to play
    const fs::path target = folder / "out.csv";
    fs::remove(target);
    put(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    // Anyone may make files in the folder: what is locked is the file alone.
    fs::permissions(folder, fs::perms::all);
    const auto save = [&] { return AtomicFile::write(target, "new"); };
    const std::optional<std::string> error = c.asRoot ? save() : withoutRoot(save);
    if (c.locked) {
      EXPECT_EQ(error, "“out.csv” is locked against changes; it is left as it is.") << std::oct << c.mode;
      EXPECT_EQ(contents(target), "old") << std::oct << c.mode;
      EXPECT_EQ(names(), std::vector<std::string>{"out.csv"}) << std::oct << c.mode;
    } else {
      EXPECT_EQ(error, std::nullopt) << std::oct << c.mode;
      // Only root reads a file without the owner's read bit; its owner gives the bit back first.
      if ((c.mode & S_IRUSR) == 0) {
        EXPECT_EQ(::chmod(target.c_str(), c.mode | S_IRUSR), 0) << std::oct << c.mode;
      }
      EXPECT_EQ(contents(target), "new") << std::oct << c.mode;
    }
  }
}

TEST_F(AtomicFileTest, AFileSavedByRootKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const fs::path target = folder / "theirs.vantorel";
  put(target, "old");
  ASSERT_EQ(::chown(target.c_str(), 12345, 12345), 0);
  ASSERT_EQ(::chmod(target.c_str(), 02640), 0); // the set-group-id bit survives the change of owner
  EXPECT_EQ(AtomicFile::write(target, "new"), std::nullopt);
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 12345u);
  EXPECT_EQ(status.st_gid, 12345u);
  EXPECT_EQ(status.st_mode & 07777, 02640u);
  EXPECT_EQ(contents(target), "new");
}

namespace {

constexpr const char* accessList = "system.posix_acl_access";
constexpr const char* defaultList = "system.posix_acl_default";

// An access control list as the system takes it: a version, then (tag, permissions, id) entries in
// the order of their tags and ids. Tags: 1 the owner, 2 a named user, 4 the owning group, 8 a named
// group, 16 the mask, 32 others.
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
constexpr std::uint32_t noId = ~std::uint32_t(0);

// An extended attribute of path, or none.
std::optional<std::string> attribute(const fs::path& path, const char* name) {
  std::string value(65536, '\0');
  const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(size));
  return value;
}

// Whether files in folder take access control lists and the user's attributes.
bool takesAttributes(const fs::path& folder) {
  const fs::path probe = folder / "probe";
  std::ofstream{probe};
  const std::string list = aclOf({{1, 6, noId}, {2, 6, 1234}, {4, 4, noId}, {16, 6, noId}, {32, 4, noId}});
  const bool takes = ::setxattr(probe.c_str(), accessList, list.data(), list.size(), 0) == 0 &&
                     ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return takes;
}

} // namespace

TEST_F(AtomicFileTest, TheReplacementKeepsWhoMayUseTheFileAndTheUsersAttributes) {
  if (!takesAttributes(folder)) GTEST_SKIP() << "this filesystem keeps no access control lists";
  // user:1234:rw, group:5678:r, mask rw-: the owning group may only read, though the mode's group bits
  // (the mask's) say read and write.
  const std::string named =
      aclOf({{1, 6, noId}, {2, 6, 1234}, {4, 4, noId}, {8, 4, 5678}, {16, 6, noId}, {32, 4, noId}});
  // default:user:4321:rwx, which a file made in the folder takes.
  const std::string inherited =
      aclOf({{1, 7, noId}, {2, 7, 4321}, {4, 5, noId}, {16, 7, noId}, {32, 5, noId}});
  struct Case {
    std::string name;
    std::optional<std::string> folderDefault;
    std::optional<std::string> fileList; // none: the mode alone
    mode_t mode;
    bool byGroup; // saved by a member of the file's group, who does not own it (when run as root)
  };
  for (const Case& c :
       {Case{"a list", std::nullopt, named, 0640, false},
        Case{"a list in a folder with a default", inherited, named, 0640, false},
        Case{"no list in a folder with a default", inherited, std::nullopt, 0640, false},
        Case{"a file its group may write but its owner only read", std::nullopt, std::nullopt, 0460, true}}) {
    if (c.byGroup && ::geteuid() != 0) continue; // another user needs root to play
    const fs::path inner = folder / "inner";
    fs::remove_all(inner);
    fs::create_directory(inner);
    if (c.folderDefault) {
      ASSERT_EQ(::setxattr(inner.c_str(), defaultList, c.folderDefault->data(), c.folderDefault->size(), 0),
                0);
    }
    const fs::path target = inner / "shared.vantorel";
    put(target, "old");
    ::removexattr(target.c_str(), accessList); // what the folder's default gave it
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    if (c.byGroup) {
      // Root's group, which the saving user below keeps; the folder takes anyone's files.
      ASSERT_EQ(::chown(target.c_str(), 12345, 0), 0);
      fs::permissions(folder, fs::perms::all);
      fs::permissions(inner, fs::perms::all);
    }
    if (c.fileList) {
      ASSERT_EQ(::setxattr(target.c_str(), accessList, c.fileList->data(), c.fileList->size(), 0), 0);
    }
    ASSERT_EQ(::setxattr(target.c_str(), "user.xdg.origin.url", "https://example.org/a", 21, 0), 0);
    ASSERT_EQ(::setxattr(target.c_str(), "user.empty", "", 0, 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    const std::optional<std::string> list = attribute(target, accessList);
    ASSERT_EQ(list.has_value(), c.fileList.has_value()) << c.name;

    const auto save = [&] { return AtomicFile::write(target, "new"); };
    EXPECT_EQ(c.byGroup ? withoutRoot(save) : save(), std::nullopt) << c.name;
    EXPECT_EQ(contents(target), "new") << c.name;
    EXPECT_EQ(attribute(target, accessList), list) << c.name;
    EXPECT_EQ(attribute(target, "user.xdg.origin.url"), std::optional<std::string>("https://example.org/a"))
        << c.name;
    EXPECT_EQ(attribute(target, "user.empty"), std::optional<std::string>("")) << c.name;
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << c.name;
  }
}

#if defined(__x86_64__)
namespace {

// Makes every system call of the given number fail with error in this process from now on, as a
// system that lacks it or is out of what it needs would; whether that could be arranged.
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

} // namespace

TEST_F(AtomicFileTest, ASaveThatCannotKeepTheAccessControlListIsRefusedAndTheFileLeftAsItIs) {
  if (!takesAttributes(folder)) GTEST_SKIP() << "this filesystem keeps no access control lists";
  const fs::path target = folder / "shared.vantorel";
  put(target, "old");
  const std::string list =
      aclOf({{1, 6, noId}, {2, 6, 1234}, {4, 4, noId}, {8, 4, 5678}, {16, 6, noId}, {32, 4, noId}});
  ASSERT_EQ(::setxattr(target.c_str(), accessList, list.data(), list.size(), 0), 0);
  const std::optional<std::string> kept = attribute(target, accessList);

  // A child saves where setting an attribute on an open file fails as on a filesystem without them.
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string said = "no filter";
    if (failEvery(__NR_fsetxattr, EOPNOTSUPP)) said = AtomicFile::write(target, "new").value_or("saved");
    [[maybe_unused]] const ssize_t written = ::write(channel[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(got));
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);

  EXPECT_EQ(said,
            "The access control list of “shared.vantorel” could not be kept (Operation not supported); it is "
            "left as it is.");
  EXPECT_EQ(contents(target), "old");
  EXPECT_EQ(attribute(target, accessList), kept);
  EXPECT_EQ(names(), std::vector<std::string>{"shared.vantorel"});
}
#endif

TEST_F(AtomicFileTest, AHardLinkKeepsTheOldContentsWhileTheSavedNameGetsTheNew) {
  // The rename that makes a write whole gives the saved name a new file; other names of the old one
  // are not written to.
  const fs::path target = folder / "out.csv";
  put(target, "old");
  fs::create_hard_link(target, folder / "other.csv");
  EXPECT_EQ(AtomicFile::write(target, "new"), std::nullopt);
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(contents(folder / "other.csv"), "old");
}

TEST_F(AtomicFileTest, TheReplacementKeepsThePermissionsOfTheFileItReplaces) {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct Case {
    std::optional<mode_t> before; // none: no file yet
    mode_t after;
  };
  for (const Case& c : {Case{0600, 0600}, Case{0640, 0640}, Case{0620, 0620}, Case{0755, 0755},
                        Case{std::nullopt, static_cast<mode_t>(0666 & ~mask)}}) {
    const fs::path target = folder / "out.csv";
    fs::remove(target);
    if (c.before) {
      put(target, "old");
      ASSERT_EQ(::chmod(target.c_str(), *c.before), 0);
    }
    EXPECT_EQ(AtomicFile::write(target, "new"), std::nullopt);
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.after) << std::oct << c.after;
    EXPECT_EQ(contents(target), "new");
  }
}

TEST_F(AtomicFileTest, ASymbolicLinkIsKeptAndTheFileItNamesReplaced) {
  fs::create_directory(folder / "real");
  struct Case {
    std::string name;
    std::function<fs::path()> make; // gives the link to write through
    fs::path written;               // the file that must hold the new text
  };
  const std::vector<Case> cases{
      {"absolute",
       [&] {
         put(folder / "real" / "a.csv", "old");
         fs::create_symlink(folder / "real" / "a.csv", folder / "a-link.csv");
         return folder / "a-link.csv";
       },
       folder / "real" / "a.csv"},
      {"relative",
       [&] {
         put(folder / "real" / "b.csv", "old");
         fs::create_symlink("real/b.csv", folder / "b-link.csv");
         return folder / "b-link.csv";
       },
       folder / "real" / "b.csv"},
      {"a chain of two",
       [&] {
         put(folder / "real" / "c.csv", "old");
         fs::create_symlink("c.csv", folder / "real" / "c-inner.csv");
         fs::create_symlink(folder / "real" / "c-inner.csv", folder / "c-link.csv");
         return folder / "c-link.csv";
       },
       folder / "real" / "c.csv"},
      {"dangling",
       [&] {
         fs::create_symlink("real/d.csv", folder / "d-link.csv");
         return folder / "d-link.csv";
       },
       folder / "real" / "d.csv"},
  };
  for (const Case& c : cases) {
    const fs::path link = c.make();
    EXPECT_EQ(AtomicFile::write(link, "new"), std::nullopt) << c.name;
    EXPECT_TRUE(fs::is_symlink(link)) << c.name;
    EXPECT_EQ(contents(c.written), "new") << c.name;
  }
  // Nothing beside the links or the files but what the cases made.
  EXPECT_EQ(names(),
            (std::vector<std::string>{"a-link.csv", "b-link.csv", "c-link.csv", "d-link.csv", "real"}));

  fs::create_symlink("loop.csv", folder / "loop.csv");
  EXPECT_EQ(AtomicFile::write(folder / "loop.csv", "new"), "Too many levels of symbolic links");
  EXPECT_TRUE(fs::is_symlink(folder / "loop.csv"));
}

TEST_F(AtomicFileTest, TemporariesOfWritersThatAreGoneAreRemoved) {
  // A process that has ended and been reaped: its id names no process (until it is reused).
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  const std::string alive = std::to_string(::getpid());
  for (const std::string& name :
       std::vector<std::string>{".out.csv.tmp-" + dead + "-0-1-0", ".out.csv.tmp-" + dead + "-7-2-1",
                                ".out.csv.tmp-" + alive + "-0-1-0", ".out.csv.tmp-1-0-1-0",
                                ".other.csv.tmp-" + dead + "-0-1-0", ".out.csv.tmp-x-0"})
    put(folder / name, std::string(1000, 't'));

  EXPECT_EQ(AtomicFile::write(folder / "out.csv", "new"), std::nullopt);
  EXPECT_EQ(names(),
            (std::vector<std::string>{".other.csv.tmp-" + dead + "-0-1-0", ".out.csv.tmp-1-0-1-0",
                                      ".out.csv.tmp-" + alive + "-0-1-0", ".out.csv.tmp-x-0", "out.csv"}));
}

TEST_F(AtomicFileTest, SavesKilledAtRandomMomentsLeaveOnlyTheTarget) {
  // A child saves over and over and is killed at a random moment, forty times; every save is whole.
  const fs::path target = folder / "experiment.vantorel";
  std::mt19937 random(7);
  for (int kill = 0; kill < 40; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (char fill = 'a';; fill = fill == 'z' ? 'a' : static_cast<char>(fill + 1))
        AtomicFile::write(target, std::string(1 << 20, fill));
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  const std::string last = contents(target);
  if (!last.empty()) {
    EXPECT_EQ(last.size(), std::size_t(1) << 20);
    EXPECT_EQ(last.find_first_not_of(last[0]), std::string::npos);
  }
  // What a killed save may have left is gone once the next one has run.
  EXPECT_EQ(AtomicFile::write(target, "last"), std::nullopt);
  EXPECT_EQ(names(), std::vector<std::string>{"experiment.vantorel"});
  EXPECT_EQ(contents(target), "last");
}

namespace {

constexpr uid_t nobody = 65534;

// What a save run by another user said, and how that user's process ended.
struct OtherSave {
  std::string said; // "saved", or why it was refused
  int status = 0;   // as waitpid gives it
};

// What a child said through the pipe it writes, read to its end, and how it ended.
OtherSave finished(pid_t child, int reading, OtherSave result) {
  char buffer[512];
  for (ssize_t got; (got = ::read(reading, buffer, sizeof buffer)) > 0;)
    result.said.append(buffer, static_cast<std::size_t>(got));
  ::close(reading);
  ::waitpid(child, &result.status, 0);
  return result;
}

// Saves bytes to target in a child process once become has made it another user; become gives why it
// could not, or nothing.
OtherSave saveInChild(const fs::path& target, const std::string& bytes,
                      const std::function<std::string()>& become,
                      const std::function<std::string()>& work = {}) {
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

// Makes this process the given user, of the given group and supplementary groups, with none of root's
// rights; whether it could.
bool become(uid_t user, gid_t group, const std::vector<gid_t>& groups) {
  return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(group) == 0 && ::setuid(user) == 0;
}

// What makes a child user and group 65534, with the supplementary groups given; why it could not.
std::function<std::string()> nobodyIn(std::vector<gid_t> groups) {
  return [groups] { return become(nobody, nobody, groups) ? std::string() : "could not become user 65534"; };
}

// Runs work in a child as the given user, with the groups given (the first its own) and none of root's
// rights; gives what it said.
std::string askAs(uid_t user, const std::vector<gid_t>& groups, const std::function<std::string()>& work) {
  return saveInChild(
             {}, {},
             [&] { return become(user, groups.front(), groups) ? std::string() : "could not become another user"; },
             work)
      .said;
}

// Saves as user and group 65534, with the supplementary groups given and none of root's rights;
// prepare runs first, as that user.
OtherSave saveAsNobody(const fs::path& target, const std::string& bytes, const std::vector<gid_t>& groups,
                       const std::function<void()>& prepare = {}) {
  return saveInChild(target, bytes, [&] {
    std::string why = nobodyIn(groups)();
    if (why.empty() && prepare) prepare();
    return why;
  });
}

// Who may use a file, which a save by anyone must keep, and which file it is.
struct Standing {
  uid_t owner;
  gid_t group;
  mode_t mode;
  std::optional<std::string> list;   // its access control list
  std::optional<std::string> origin; // an attribute of the user's
  ino_t inode;
};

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

// An owner, a group and permissions.
struct Ownership {
  uid_t owner;
  gid_t group;
  mode_t mode;
};

// A folder of its own in folder, of the given ownership, holding a file of the given ownership and (where
// given) access control list, which holds "old".
fs::path sharedFile(const fs::path& folder, const Ownership& shared, const Ownership& file,
                    const std::optional<std::string>& list) {
  const fs::path inner = folder / "shared";
  fs::remove_all(inner);
  fs::create_directory(inner);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(::chown(inner.c_str(), shared.owner, shared.group), 0);
  EXPECT_EQ(::chmod(inner.c_str(), shared.mode), 0);
  const fs::path target = inner / "experiment.vantorel";
  std::ofstream(target, std::ios::binary) << "old";
  EXPECT_EQ(::chown(target.c_str(), file.owner, file.group), 0);
  EXPECT_EQ(::chmod(target.c_str(), file.mode), 0);
  if (list) {
    EXPECT_EQ(::setxattr(target.c_str(), accessList, list->data(), list->size(), 0), 0);
  }
  EXPECT_EQ(::setxattr(target.c_str(), "user.xdg.origin.url", "https://example.org/a", 21, 0), 0);
  return target;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> result;
  for (const auto& entry : fs::directory_iterator(folder)) result.push_back(entry.path().filename());
  std::sort(result.begin(), result.end());
  return result;
}

} // namespace

TEST_F(AtomicFileTest, ASaveByAnotherUserKeepsTheFileTheOwnersAndWhoMayUseItAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user needs root to play";
  if (!takesAttributes(folder)) GTEST_SKIP() << "this filesystem keeps no access control lists";
  // user::rw-, user:65534 as given, group::r--, mask::rw-, other::---
  const auto grantingNobody = [](std::uint32_t permissions) {
    return aclOf({{1, 6, noId}, {2, permissions, nobody}, {4, 4, noId}, {16, 6, noId}, {32, 0, noId}});
  };
  const std::string readByAnother =
      aclOf({{1, 6, noId}, {2, 4, 1234}, {4, 4, noId}, {16, 4, noId}, {32, 0, noId}});
  const std::string unreadable =
      "“experiment.vantorel” may be written but not read by this user, so it "
      "cannot be saved with its contents kept to fall back on; it is left as it is.";
  struct Case {
    std::string name;
    Ownership folder, file;
    std::optional<std::string> list; // the file's
    std::vector<gid_t> saverGroups;
    bool underWay;                    // another save is writing into the file
    std::optional<std::string> error; // none: saved
    bool sameFile;                    // written into rather than replaced
  };
  using Groups = std::vector<gid_t>;
  const std::vector<Case> cases{
      {"root's file that a list lets the saver read and write, in a folder anyone may add to",
       Ownership{0, 0, 0777}, Ownership{0, 0, 0640}, grantingNobody(6), Groups{}, false, std::nullopt, true},
      {"a file of the group's shared folder, saved by a member of the group", Ownership{1234, 2000, 02770},
       Ownership{1234, 2000, 0660}, std::nullopt, Groups{2000}, false, std::nullopt, true},
      {"the saver's own file, in a group the saver is not in", Ownership{0, 0, 01777},
       Ownership{nobody, 2000, 0640}, std::nullopt, Groups{}, false, std::nullopt, true},
      {"the saver's own file, in a group of the saver's", Ownership{0, 0, 01777},
       Ownership{nobody, 2000, 0640}, readByAnother, Groups{2000}, false, std::nullopt, false},
      {"root's file that a list lets the saver write but not read", Ownership{0, 0, 0777},
       Ownership{0, 0, 0640}, grantingNobody(2), Groups{}, false, unreadable, true},
      {"root's file that a list lets the saver read and write, in a folder only root may add to",
       Ownership{0, 0, 0755}, Ownership{0, 0, 0640}, grantingNobody(6), Groups{}, false, "Permission denied",
       true},
      {"a file of the group's, while another save writes into it", Ownership{1234, 2000, 02770},
       Ownership{1234, 2000, 0660}, std::nullopt, Groups{2000}, true,
       "“experiment.vantorel” is being saved by another program; it is left as it is.", true},
  };
  for (const Case& c : cases) {
    const fs::path target = sharedFile(folder, c.folder, c.file, c.list);
    const Standing before = standingOf(target);
    ASSERT_EQ(before.list.has_value(), c.list.has_value()) << c.name;
    const std::vector<std::string> namesBefore = namesIn(target.parent_path());
    if (!c.underWay) {
      std::vector<gid_t> groups{nobody};
      groups.insert(groups.end(), c.saverGroups.begin(), c.saverGroups.end());
      EXPECT_EQ(askAs(nobody, groups, [&] { return AtomicFile::refusal(target).value_or("saved"); }),
                c.error.value_or("saved"))
          << c.name << ": refusal() does not tell what write() does";
    }

    const int other = c.underWay ? ::open(target.c_str(), O_RDONLY) : -1;
    if (c.underWay) {
      EXPECT_EQ(::flock(other, LOCK_EX), 0); // as a save writing into the file holds it
    }
    const OtherSave save = saveAsNobody(target, "new", c.saverGroups);
    if (other >= 0) ::close(other);
    EXPECT_EQ(save.said, c.error.value_or("saved")) << c.name;
    EXPECT_EQ(contents(target), c.error ? "old" : "new") << c.name;
    const Standing after = standingOf(target);
    EXPECT_EQ(after.owner, before.owner) << c.name;
    EXPECT_EQ(after.group, before.group) << c.name;
    EXPECT_EQ(after.mode, before.mode) << c.name;
    EXPECT_EQ(after.list, before.list) << c.name;
    EXPECT_EQ(after.origin, before.origin) << c.name;
    EXPECT_EQ(after.inode == before.inode, c.sameFile) << c.name;
    EXPECT_EQ(namesIn(target.parent_path()), namesBefore) << c.name; // no copy or temporary left behind
  }
}

TEST_F(AtomicFileTest, ASaveIntoAnotherUsersFileThatFailsOrIsKilledMidwayLosesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user needs root to play";
  if (!takesAttributes(folder)) GTEST_SKIP() << "this filesystem keeps no extended attributes";
  // A file of the group's, saved by a member: the new text is written into the file itself. A file-size
  // limit stops the write after part of the new text has gone over the old; the signal that then comes
  // either is ignored, and the write fails, or ends the saving process there.
  const std::string old(3000, 'o');
  struct Case {
    std::string name;
    bool killed;
  };
  for (const Case& c : {Case{"the write fails", false}, Case{"the saver is killed", true}}) {
    const fs::path target = sharedFile(folder, {1234, 2000, 02770}, {1234, 2000, 0660}, std::nullopt);
    std::ofstream(target, std::ios::binary) << old;
    const Standing before = standingOf(target);

    const OtherSave save = saveAsNobody(target, std::string(10000, 'n'), {2000}, [&] {
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      const rlimit small{4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &small);
      std::signal(SIGXFSZ, c.killed ? SIG_DFL : SIG_IGN);
    });
    const Standing after = standingOf(target);
    EXPECT_EQ(after.owner, before.owner) << c.name;
    EXPECT_EQ(after.group, before.group) << c.name;
    EXPECT_EQ(after.mode, before.mode) << c.name;
    EXPECT_EQ(after.inode, before.inode) << c.name;
    const std::vector<std::string> names = namesIn(target.parent_path());
    if (!c.killed) {
      EXPECT_EQ(save.said, "File too large") << c.name;
      EXPECT_EQ(contents(target), old) << c.name;
      EXPECT_EQ(names, std::vector<std::string>{"experiment.vantorel"}) << c.name;
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(save.status) && WTERMSIG(save.status) == SIGXFSZ) << c.name;
    // The old text is kept whole beside the file, for the saver alone (who could read it before).
    ASSERT_EQ(names.size(), 2u) << c.name;
    EXPECT_EQ(names[0], "experiment.vantorel") << c.name;
    EXPECT_TRUE(names[1].starts_with("experiment.vantorel.before-save-")) << names[1];
    const fs::path copy = target.parent_path() / names[1];
    EXPECT_EQ(contents(copy), old) << c.name;
    const Standing kept = standingOf(copy);
    EXPECT_EQ(kept.owner, nobody) << c.name;
    EXPECT_EQ(kept.mode, 0600u) << c.name;
    EXPECT_EQ(kept.list, std::nullopt) << c.name;

    // The copy is named to those who may read it, the saver among them, and to no other member; the
    // saver's next complete save of the file takes it away.
    EXPECT_EQ(AtomicFile::keptCopy(target), copy) << c.name;
    EXPECT_EQ(askAs(nobody, {nobody, 2000}, [&] { return AtomicFile::keptCopy(target).value_or("none").string(); }),
              copy.string());
    EXPECT_EQ(askAs(65533, {2000}, [&] { return AtomicFile::keptCopy(target).value_or("none").string(); }), "none");
    EXPECT_EQ(saveAsNobody(target, "again", {2000}).said, "saved");
    EXPECT_EQ(contents(target), "again");
    EXPECT_EQ(namesIn(target.parent_path()), std::vector<std::string>{"experiment.vantorel"});
    EXPECT_EQ(AtomicFile::keptCopy(target), std::nullopt);
  }
}

TEST_F(AtomicFileTest, SavesIntoAnotherUsersFileKilledAtRandomMomentsLeaveItWholeOrItsOldContentsNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user needs root to play";
  // A member of the file's group saves it over and over and is killed at a random moment, forty times:
  // each time, the file holds one whole version, or a copy of the version it held before, that the user
  // is pointed to, lies beside it. The next save that is complete leaves nothing beside the file.
  const fs::path target = sharedFile(folder, {1234, 2000, 02770}, {1234, 2000, 0660}, std::nullopt);
  const auto versionOf = [](char fill) { return std::string(std::size_t(1) << 21, fill); };
  std::mt19937 random(11);
  int damaged = 0;
  for (int kill = 0; kill < 40; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!become(nobody, nobody, {2000})) ::_exit(2);
      for (char fill = 'a';; fill = fill == 'z' ? 'a' : static_cast<char>(fill + 1))
        AtomicFile::write(target, versionOf(fill));
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string now = contents(target);
    const bool whole = now == "old" || (now.size() == std::size_t(1) << 21 && now.find_first_not_of(now[0]) == std::string::npos);
    if (whole) continue;
    ++damaged;
    const std::optional<fs::path> copy = AtomicFile::keptCopy(target);
    ASSERT_TRUE(copy.has_value()) << "a damaged file with nothing to recover it from, after kill " << kill;
    const std::string kept = contents(*copy);
    EXPECT_TRUE(kept == "old" || (kept.size() == std::size_t(1) << 21 && kept.find_first_not_of(kept[0]) == std::string::npos))
        << "the copy is no whole version";
    // The user recovers the file by copying the copy's contents into it.
    std::ofstream(target, std::ios::binary | std::ios::trunc) << kept;
  }
  RecordProperty("damaged", damaged);
  EXPECT_EQ(saveAsNobody(target, "last", {2000}).said, "saved");
  EXPECT_EQ(namesIn(target.parent_path()), std::vector<std::string>{"experiment.vantorel"});
  EXPECT_EQ(contents(target), "last");
}

TEST_F(AtomicFileTest, NamesTakenBeforehandBesideTheFileCannotStopASaveIntoIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user needs root to play";
  // Another member of the folder takes, before the save, every name beside the file that a copy of it
  // could be foreseen to take.
  const fs::path target = sharedFile(folder, {1234, 2000, 02770}, {1234, 2000, 0660}, std::nullopt);
  std::vector<std::string> taken;
  const OtherSave save = saveInChild(target, "new", [&] {
    for (int n = 0; n < 100; ++n) {
      const std::string name = "experiment.vantorel.before-save-" + std::to_string(::getpid()) + "-" + std::to_string(n);
      std::ofstream(target.parent_path() / name) << "taken";
    }
    return nobodyIn({2000})();
  });
  EXPECT_EQ(save.said, "saved");
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(namesIn(target.parent_path()).size(), 101u); // the names taken stay as they were
}

TEST_F(AtomicFileTest, ASaveByRootThatCannotNameTheOwnerKeepsTheFileTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may make a file of another user's";
  // Root in a user namespace that maps no one but root: the owner has no id there, and a replacement
  // cannot be given it (EINVAL), though root may give files to anyone.
  const fs::path target = folder / "experiment.vantorel";
  put(target, "old");
  ASSERT_EQ(::chown(target.c_str(), 1234, 0), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0660), 0);
  const Standing before = standingOf(target);

  const OtherSave save = saveInChild(target, "new", [] {
    if (::unshare(CLONE_NEWUSER) != 0) return std::string("skip: no user namespace may be made here");
    for (const auto& [file, line] :
         {std::pair{"/proc/self/setgroups", "deny"}, std::pair{"/proc/self/uid_map", "0 0 1"},
          std::pair{"/proc/self/gid_map", "0 0 1"}}) {
      std::ofstream out(file);
      out << line;
      out.close();
      if (!out) return std::string("skip: the user namespace could not be mapped");
    }
    return std::string();
  });
  if (save.said.starts_with("skip: ")) GTEST_SKIP() << save.said.substr(6);
  EXPECT_EQ(save.said, "saved");
  EXPECT_EQ(contents(target), "new");
  const Standing after = standingOf(target);
  EXPECT_EQ(after.owner, 1234u);
  EXPECT_EQ(after.group, 0u);
  EXPECT_EQ(after.mode, before.mode);
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(names(), std::vector<std::string>{"experiment.vantorel"});
}

#if defined(__x86_64__)
namespace {

// A system call of a child's that the test sees before the system does: the call and its arguments.
struct Call {
  pid_t pid;
  int number;
  std::array<std::uint64_t, 6> arguments;
};
// What the test makes of a call: none lets it go on; an errno fails it with that.
using Verdict = std::optional<int>;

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

// Runs work in a child, once become (run first, as root) gives no reason to stop, with the system calls
// numbered in calls handed to decide before they are made, so that the test can act at the very moment
// of one of them, as another program could, and fail it as a full disk would. meanwhile runs while the
// test waits for the child's next such call. Gives what work said, or why it could not be run.
OtherSave runIntercepted(const std::vector<int>& calls, const std::function<std::string()>& become,
                         const std::function<std::string()>& work, const std::function<Verdict(const Call&)>& decide,
                         const std::function<void()>& meanwhile = {}) {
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

// The file a descriptor of another process's names, as the system names it: its identity.
std::optional<std::pair<dev_t, ino_t>> fileBehind(pid_t pid, std::uint64_t fd) {
  struct stat status {};
  const std::string entry = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  if (::stat(entry.c_str(), &status) != 0) return std::nullopt;
  return std::pair{status.st_dev, status.st_ino};
}

// Runs block in a child as a user of the given groups, and waits for it.
void asUser(uid_t user, const std::vector<gid_t>& groups, const std::function<void()>& block) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!become(user, groups.front(), groups)) ::_exit(2);
    block();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user's part failed: " << status;
}

} // namespace

TEST_F(AtomicFileTest, AnotherMemberOfASharedFolderCannotTurnAFailedSaveIntoTheFileAgainstTheSaver) {
  if (::geteuid() != 0) GTEST_SKIP() << "the members of a shared folder need root to play";
  // A folder of group 5000 that its members may change, without the sticky bit: any of them may rename
  // or remove any name in it. The file is its owner's; one member saves it (writing into it, since a
  // replacement could not keep its owner), while another member, at the worst moments, puts things of
  // their choosing at the names of the copy of the old contents and of its temporary: a link to the
  // saver's private file, a pipe, a file of their own. Then the write into the file fails, as on a
  // full disk, and the old contents must come back from the copy the save made, and from nothing else.
  constexpr uid_t owner = 1234, member = 65533;
  constexpr gid_t group = 5000;
  const std::string old(3000, 'o');
  const fs::path secret = folder / "saver's own" / "private";
  fs::create_directory(secret.parent_path());
  put(secret, "the saver's private text");
  ASSERT_EQ(::chown(secret.parent_path().c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chown(secret.c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);

  enum class Plant { link, pipe, ownFile };
  struct Case {
    std::string name;
    Plant plant;
    bool named; // the copy is made under a temporary name first, as where the filesystem has no unnamed files
    std::string said;
  };
  const std::string noSpace = "No space left on device";
  const std::string movedAway = "“experiment.vantorel” could not be saved: another program moved away the copy of "
                                "its contents being made beside it; it is left as it is.";
  const std::vector<Case> cases{
      {"a link to the saver's private file", Plant::link, false, noSpace},
      {"a pipe", Plant::pipe, false, noSpace},
      {"a file of the other member's", Plant::ownFile, false, noSpace},
      {"a link to the saver's private file, the copy named", Plant::link, true, movedAway},
      {"a pipe, the copy named", Plant::pipe, true, movedAway},
      {"a file of the other member's, the copy named", Plant::ownFile, true, movedAway},
  };
  for (const Case& c : cases) {
    const fs::path target = sharedFile(folder, {owner, group, 02775}, {owner, group, 0660}, std::nullopt);
    std::ofstream(target, std::ios::binary) << old;
    const fs::path shared = target.parent_path();
    struct stat file {};
    ASSERT_EQ(::stat(target.c_str(), &file), 0);

    // The other member puts the thing of their choosing over every name beside the file that holds one
    // of the given pieces.
    std::vector<fs::path> pipes;
    int planted = 0;
    const auto plantOver = [&](std::initializer_list<const char*> pieces) {
      std::vector<fs::path> over;
      for (const std::string& name : namesIn(shared))
        for (const char* piece : pieces)
          if (name != "experiment.vantorel" && name.find(piece) != std::string::npos && !name.starts_with(".member"))
            over.push_back(shared / name);
      for (const fs::path& name : over) {
        const fs::path made = shared / (".member-" + std::to_string(planted++));
        if (c.plant == Plant::pipe) pipes.push_back(name);
        asUser(member, {group}, [&] {
          const bool ok = c.plant == Plant::link   ? ::symlink(secret.c_str(), made.c_str()) == 0
                          : c.plant == Plant::pipe ? ::mkfifo(made.c_str(), 0666) == 0
                                                   : (std::ofstream(made) << "the other member's text", true) &&
                                                         ::chmod(made.c_str(), 0666) == 0; // the saver may link it
          if (!ok || ::rename(made.c_str(), name.c_str()) != 0) ::_exit(3);
        });
      }
    };
    bool copying = false, failed = false;
    bool openedAPipe = false;
    const OtherSave save = runIntercepted(
        {__NR_pwrite64, __NR_openat},
        nobodyIn({group}),
        [&] { return AtomicFile::write(target, std::string(10000, 'n')).value_or("saved"); },
        [&](const Call& call) -> Verdict {
          if (call.number == __NR_openat) {
            // Where the copy is to be named, no unnamed file is to be had.
            if (c.named && (call.arguments[2] & O_TMPFILE) == O_TMPFILE) return EOPNOTSUPP;
            return std::nullopt;
          }
          const auto behind = fileBehind(call.pid, call.arguments[0]);
          if (!behind || *behind != std::pair{file.st_dev, file.st_ino}) {
            // The copy being filled: its temporary name, if it has one, is taken now.
            if (!copying && c.named) plantOver({".tmp-"});
            copying = true;
            return std::nullopt;
          }
          if (failed) return std::nullopt; // the old contents going back
          failed = true;
          plantOver({".tmp-", ".before-save-"});
          return ENOSPC;
        },
        [&] {
          // A save that opened a pipe for its old contents would wait on it forever: it is let go, and found out.
          for (const fs::path& pipe : pipes) {
            const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
              openedAPipe = true;
              ::close(writer);
            }
          }
        });
    if (save.said.starts_with("skip: ")) GTEST_SKIP() << save.said.substr(6);
    EXPECT_FALSE(openedAPipe) << c.name << ": the save waited on a pipe";
    EXPECT_EQ(save.said, c.said) << c.name;
    const std::string now = contents(target);
    EXPECT_TRUE(now == old) << c.name << ": the file holds “" << now.substr(0, 40) << "”";
    EXPECT_EQ(contents(secret), "the saver's private text") << c.name;
    const Standing after = standingOf(target);
    EXPECT_EQ(after.owner, owner) << c.name;
    EXPECT_EQ(after.group, group) << c.name;
    EXPECT_EQ(after.inode, file.st_ino) << c.name;
    // Nothing of the saver's is left beside the file: the member's things stay where they put them.
    for (const std::string& name : namesIn(shared)) {
      struct stat left {};
      ASSERT_EQ(::lstat((shared / name).c_str(), &left), 0);
      EXPECT_NE(left.st_uid, nobody) << c.name << ": " << name;
    }
  }
}
#endif

TEST_F(AtomicFileTest, WhatTakesTheFilesPlaceAsASaveIntoItBeginsIsRefusedWithoutWaitingOnIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "the members of a shared folder need root to play";
  // As the save begins, another member of the folder puts a pipe, or a link to the saver's private
  // file, in place of the file: the save, which waits for a reader of the file as any writer does,
  // waits on neither, and writes into neither.
  const fs::path secret = folder / "private";
  put(secret, "the saver's private text");
  ASSERT_EQ(::chown(secret.c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  for (const bool pipe : {true, false}) {
    const fs::path target = sharedFile(folder, {1234, 5000, 02775}, {1234, 5000, 0660}, std::nullopt);
    bool planted = false;
    const OtherSave save = runIntercepted(
        {__NR_openat},
        nobodyIn({5000}),
        [&] { return AtomicFile::write(target, "new").value_or("saved"); },
        [&](const Call&) -> Verdict {
          // The save's first open is of the folder, once it has found the file there.
          if (planted) return std::nullopt;
          planted = true;
          const fs::path made = target.parent_path() / ".member";
          asUser(65533, {5000}, [&] {
            const bool ok = pipe ? ::mkfifo(made.c_str(), 0666) == 0 : ::symlink(secret.c_str(), made.c_str()) == 0;
            if (!ok || ::rename(made.c_str(), target.c_str()) != 0) ::_exit(3);
          });
          return std::nullopt;
        });
    if (save.said.starts_with("skip: ")) GTEST_SKIP() << save.said.substr(6);
    EXPECT_EQ(save.said, "“experiment.vantorel” was replaced by another program while it was being saved; it is "
                         "left as it is.")
        << (pipe ? "a pipe" : "a link");
    EXPECT_EQ(contents(secret), "the saver's private text");
    fs::remove(target);
  }
}

namespace {

// Another process that holds a lease on a file, as a program reading it does (of kind F_RDLCK), or as
// a file server may (F_WRLCK), until an open that the lease holds off breaks it: it then says so and
// gives the lease back, so that the opener goes on once it is given back, and not before.
class LeaseHolder {
public:
  LeaseHolder(const fs::path& path, int kind) {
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
      ::fcntl(fd, F_SETLEASE, F_UNLCK);
      ::_exit(0);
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
  // Whether it was broken, and given back.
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

} // namespace

TEST_F(AtomicFileTest, ASaveIntoAFileThatAnotherProgramReadsWaitsForTheReadToEnd) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user needs root to play";
  // A member of the file's group saves it, writing into it, while the owner's program reads it under a
  // lease: the save waits for the lease to be given back, as any writer does, and then saves.
  const fs::path target = sharedFile(folder, {1234, 2000, 02770}, {1234, 2000, 0660}, std::nullopt);
  LeaseHolder reader(target, F_RDLCK);
  ASSERT_TRUE(reader.held);
  const OtherSave save = saveAsNobody(target, "new", {2000});
  EXPECT_EQ(save.said, "saved");
  EXPECT_TRUE(reader.broken()) << "the save did not wait for the read";
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(namesIn(target.parent_path()), std::vector<std::string>{"experiment.vantorel"});
}

TEST_F(AtomicFileTest, ReadsARegularFileWholeUpToTheLimit) {
  const fs::path path = folder / "experiment.vantorel";
  const std::string text = "{\"format\":2}";
  put(path, text);

  const auto read = AtomicFile::read(path, limit);
  ASSERT_TRUE(read.bytes.has_value()) << read.error;
  EXPECT_EQ(*read.bytes, text);

  // The limit itself is allowed; one byte more is refused.
  EXPECT_TRUE(AtomicFile::read(path, text.size()).bytes.has_value());
  const auto over = AtomicFile::read(path, text.size() - 1);
  EXPECT_FALSE(over.bytes.has_value());
  EXPECT_EQ(over.error, "File too large");

  put(path, "");
  const auto empty = AtomicFile::read(path, limit);
  ASSERT_TRUE(empty.bytes.has_value());
  EXPECT_EQ(*empty.bytes, "");
}

TEST_F(AtomicFileTest, WhatWasReadStaysAsItWasWhenAnotherProgramShrinksTheFile) {
  const fs::path path = folder / "shrinking.vantorel";
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  put(path, std::string(3 * page, 'x'));
  const AtomicFile::ReadResult read = AtomicFile::read(path, limit);
  ASSERT_TRUE(read.bytes.has_value()) << read.error;
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(page)), 0);
  put(path, std::string(page, 'y'));
  EXPECT_EQ(*read.bytes, std::string(3 * page, 'x'));
}

namespace {

// Puts a file through a cycle of writes in place on a thread of its own, counting the writes begun and
// done, so that what the file held between any two of them is known. A write gives part of the file
// new bytes, or cuts the file to a length.
class Rewriter {
public:
  struct Write {
    std::size_t at;
    std::string bytes;
    std::optional<std::size_t> cutTo; // instead of bytes
  };

  Rewriter(const fs::path& path, const std::string& initial, std::vector<Write> cycle)
      : cycle(std::move(cycle)) {
    std::string text = initial;
    for (const Write& write : this->cycle) {
      states.push_back(text);
      if (write.cutTo) {
        text.resize(*write.cutTo);
      } else {
        if (text.size() < write.at + write.bytes.size()) text.resize(write.at + write.bytes.size());
        text.replace(write.at, write.bytes.size(), write.bytes);
      }
    }
    EXPECT_EQ(text, initial) << "a cycle ends where it began";
    std::ofstream(path, std::ios::binary) << initial;
    fd = ::open(path.c_str(), O_WRONLY);
    EXPECT_GE(fd, 0);
    thread = std::thread([this] { run(); });
  }
  ~Rewriter() {
    stop = true;
    thread.join();
    ::close(fd);
  }

  std::uint64_t begun() const { return started.load(); }
  std::uint64_t done() const { return completed.load(); }
  bool failedToWrite() const { return failed.load(); }

  // Whether text is what the file held once some number of its writes from `from` to `to` were done.
  bool heldBetween(std::string_view text, std::uint64_t from, std::uint64_t to) const {
    for (std::uint64_t k = from; k <= to && k < from + states.size(); ++k)
      if (states[k % states.size()] == text) return true;
    return false;
  }

private:
  void run() {
    for (std::uint64_t k = 0, rested = 0; !stop; ++k) {
      const Write& write = cycle[k % cycle.size()];
      started.fetch_add(1);
      const bool written =
          write.cutTo ? ::ftruncate(fd, static_cast<off_t>(*write.cutTo)) == 0
                      : ::pwrite(fd, write.bytes.data(), write.bytes.size(), static_cast<off_t>(write.at)) ==
                            static_cast<ssize_t>(write.bytes.size());
      if (!written) failed = true;
      completed.fetch_add(1);
      // Now and then, at the end of a cycle, the file is left alone for a moment, so that some opens
      // find it at rest.
      if ((k + 1) % cycle.size() == 0 && k + 1 - rested >= 32) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        rested = k + 1;
      }
    }
  }

  std::vector<Write> cycle;
  std::vector<std::string> states; // before each write of the cycle
  int fd = -1;
  std::atomic<std::uint64_t> started{0}, completed{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  std::thread thread;
};

// Two texts of one length that differ at every byte, so that any mix of them shows.
std::string version(char first, std::size_t size) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(first + i % 10);
  return text;
}

// The writes that put text `to` over a file of its length, chunk by chunk, from its start or its end.
std::vector<Rewriter::Write> chunkwise(const std::string& to, std::size_t chunk, bool backwards) {
  std::vector<Rewriter::Write> writes;
  for (std::size_t at = 0; at < to.size(); at += chunk) writes.push_back({at, to.substr(at, chunk), {}});
  if (backwards) std::reverse(writes.begin(), writes.end());
  return writes;
}

} // namespace

TEST_F(AtomicFileTest, AFileAnotherProgramChangesWhileItIsReadIsReadAsItWasBetweenTwoWritesOrRefused) {
  // Whatever a read gives must be what the file held at one moment between two of the other program's
  // writes, and must stay so while its caller takes its time with it (as the decoder does); otherwise
  // the read is refused, and says why.
  const fs::path path = folder / "shared.vantorel";
  const std::size_t size = 70001; // not a whole number of pages, nor of chunks
  const std::string a = version('0', size), b = version('A', size);
  const std::string shortText = a.substr(0, 40000);
  const auto join = [](std::initializer_list<std::vector<Rewriter::Write>> parts) {
    std::vector<Rewriter::Write> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const std::vector<Rewriter::Write> cut{{0, {}, 0}};
  struct Case {
    std::string name;
    std::string initial;
    std::vector<std::string> versions; // the file's states at rest
    std::vector<Rewriter::Write> cycle;
  };
  const std::vector<Case> cases{
      {"two versions of one length written over each other in chunks, forwards and backwards",
       a,
       {a, b},
       join({chunkwise(b, 5000, false), chunkwise(a, 5000, false), chunkwise(b, 5000, true),
             chunkwise(a, 5000, true)})},
      {"each version written over the other at once",
       a,
       {a, b},
       join({chunkwise(b, size, false), chunkwise(a, size, false)})},
      {"a version that grows and shrinks",
       shortText,
       {shortText, a},
       {{shortText.size(), a.substr(shortText.size()), {}}, {0, {}, shortText.size()}}},
      {"a version cut to nothing and written again",
       a,
       {a, b, ""},
       join({cut, chunkwise(b, 16384, false), cut, chunkwise(a, 16384, false)})},
  };
  const std::string refusal =
      "“shared.vantorel” changed while it was being read; try again once no other program is writing to it.";
  for (const Case& c : cases) {
    Rewriter writer(path, c.initial, c.cycle);
    int atRest = 0, betweenWrites = 0, refused = 0, mixed = 0;
    for (int open = 0; open < 400; ++open) {
      const std::uint64_t from = writer.done();
      const AtomicFile::ReadResult read = AtomicFile::read(path, limit);
      const std::uint64_t to = writer.begun();
      if (!read.bytes) {
        EXPECT_EQ(read.error, refusal) << c.name;
        ++refused;
        continue;
      }
      // The writer goes on before the bytes are looked at.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (writer.done() < to + 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      const std::string got(read.bytes->view());
      if (!writer.heldBetween(got, from, to))
        ++mixed;
      else if (std::find(c.versions.begin(), c.versions.end(), got) != c.versions.end())
        ++atRest;
      else
        ++betweenWrites;
    }
    EXPECT_FALSE(writer.failedToWrite()) << c.name;
    EXPECT_EQ(mixed, 0) << c.name << ": " << atRest << " at rest, " << betweenWrites << " between writes, "
                        << refused << " refused";
    RecordProperty(c.name, std::to_string(atRest) + " at rest, " + std::to_string(betweenWrites) +
                               " between writes, " + std::to_string(refused) + " refused, " +
                               std::to_string(mixed) + " mixed");
  }
}

TEST_F(AtomicFileTest, RefusesAFileStatedAboveTheLimitBeforeReading) {
  const fs::path path = folder / "huge.vantorel";
  put(path, "");
  fs::resize_file(path, limit + 1); // sparse: takes no room on disk
  const auto read = AtomicFile::read(path, limit);
  EXPECT_FALSE(read.bytes.has_value());
  EXPECT_EQ(read.error, "File too large");
}

TEST_F(AtomicFileTest, RefusesMoreBytesThanTheStatedSizeAllowed) {
  // /proc files state a size of 0 and then deliver their text: the bytes read, not the stated size,
  // decide.
  const fs::path status = "/proc/self/status";
  if (!fs::exists(status)) GTEST_SKIP() << "no /proc";
  const auto small = AtomicFile::read(status, 16);
  EXPECT_FALSE(small.bytes.has_value());
  EXPECT_EQ(small.error, "File too large");

  const auto whole = AtomicFile::read(status, limit);
  ASSERT_TRUE(whole.bytes.has_value()) << whole.error;
  EXPECT_GT(whole.bytes->size(), 16u);
}

TEST_F(AtomicFileTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
  const fs::path fifo = folder / "pipe.vantorel";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    fs::path path;
    std::string error;
  };
  const std::vector<Case> cases = {
      // No size can be determined: refused as too large. No writer: a blocking open would never return.
      {fifo, "File too large"},
      {"/dev/null", "File too large"},
      {"/dev/zero", "File too large"},
      {folder, "Is a directory"},
      {folder / "missing.vantorel", "No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto read = AtomicFile::read(c.path, limit);
    EXPECT_FALSE(read.bytes.has_value()) << c.path;
    EXPECT_EQ(read.error, c.error) << c.path;
  }
}

namespace {

// Another process that writes to a file through a shared mapping while the file is read: it waits for
// a read to take the file's first bytes, then opens and maps the file and changes its first and last
// bytes back and forth until that read is done. The first byte turns to 'b' before the last and back to
// 'a' after it, so the file never holds its first byte at 'a' with its last at 'b'; a read that gives
// that has mixed two moments.
class MappingWriter {
public:
  MappingWriter(const fs::path& path, std::size_t size) : path(path) {
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(memory, MAP_FAILED);
    shared = new (memory) Shared{};
    std::string text(size, '.');
    text.front() = text.back() = 'a';
    std::ofstream(path, std::ios::binary) << text;
    const int reads = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(reads, 0);
    EXPECT_GE(::inotify_add_watch(reads, path.c_str(), IN_ACCESS), 0);
    child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) run(reads, size);
    ::close(reads);
  }
  ~MappingWriter() {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::munmap(shared, sizeof(Shared));
  }

  // A read of the file, given once the writer has let go of the file again.
  AtomicFile::ReadResult read() {
    AtomicFile::ReadResult result = AtomicFile::read(path, limit);
    const std::uint64_t done = shared->reads.fetch_add(1) + 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shared->sessions.load() < done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    EXPECT_EQ(shared->sessions.load(), done) << "the writer went on writing after the read";
    return result;
  }

  // How many times the writer, opening the file, found it being read and had to wait.
  std::uint64_t heldOff() const { return shared->heldOff.load(); }
  bool failed() const { return shared->failed.load(); }

private:
  struct Shared {
    std::atomic<std::uint64_t> reads{0}, sessions{0}, heldOff{0};
    std::atomic<bool> failed{false};
  };

  [[noreturn]] void run(int reads, std::size_t size) {
    for (std::uint64_t session = 1;; ++session) {
      pollfd read{reads, POLLIN, 0};
      while (::poll(&read, 1, -1) != 1) {
      }
      // Asked without waiting first, only to learn whether the read holds writers off.
      int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
      if (fd < 0 && errno == EWOULDBLOCK) {
        shared->heldOff.fetch_add(1);
        fd = ::open(path.c_str(), O_RDWR);
      }
      void* mapped = fd < 0 ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (mapped == MAP_FAILED) {
        shared->failed = true;
        ::_exit(1);
      }
      ::close(fd);
      char* bytes = static_cast<char*>(mapped);
      std::atomic_ref<char> first(bytes[0]), last(bytes[size - 1]);
      const auto reading = [&] { return shared->reads.load(std::memory_order_relaxed) < session; };
      const auto hold = [&] {
        for (int i = 0; i < 1024 && reading(); ++i) {
        }
      };
      while (reading()) {
        first = 'b';
        last = 'b';
        hold();
        last = 'a';
        first = 'a';
        hold();
      }
      ::munmap(mapped, size);
      // All the finished read took was reported before it was done: what is left is no sign of the next.
      alignas(inotify_event) char events[4096];
      while (::read(reads, events, sizeof events) > 0) {
      }
      shared->sessions = session;
    }
  }

  fs::path path;
  Shared* shared = nullptr;
  pid_t child = -1;
};

// A folder of its own in memory (tmpfs), where there is one; none otherwise.
std::optional<fs::path> memoryFolder() {
  struct statfs status {};
  if (::statfs("/dev/shm", &status) != 0 || status.f_type != TMPFS_MAGIC) return std::nullopt;
  std::string pattern = "/dev/shm/vantorel-atomic-XXXXXX";
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  return pattern;
}

} // namespace

TEST_F(AtomicFileTest, AProgramThatMapsTheFileToWriteWhileItIsReadWaitsAndIsNotReadMidChange) {
  // Stores through a mapping raise no notification and set no time: only the comparing of two readings
  // would see them, and a writer going back and forth can make the two agree. A program that opens the
  // file for writing once the read has begun must wait for it instead.
  const std::optional<fs::path> memory = memoryFolder();
  struct Place {
    std::string name;
    fs::path folder;
  };
  std::vector<Place> places{{"the folder of the tests", folder}};
  if (memory) places.push_back({"a folder in memory", *memory});
  const std::string refusal =
      "“mapped.vantorel” changed while it was being read; try again once no other program is writing to it.";
  for (const Place& place : places) {
    MappingWriter writer(place.folder / "mapped.vantorel", std::size_t(1) << 22);
    int whole = 0, refused = 0, mixed = 0, opens = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (; opens < 100 && std::chrono::steady_clock::now() < deadline; ++opens) {
      const AtomicFile::ReadResult read = writer.read();
      if (!read.bytes) {
        EXPECT_EQ(read.error, refusal) << place.name;
        ++refused;
      } else if (read.bytes->view().front() == 'a' && read.bytes->view().back() == 'b') {
        ++mixed;
      } else {
        ++whole;
      }
    }
    EXPECT_FALSE(writer.failed()) << place.name;
    EXPECT_EQ(mixed, 0) << place.name << ": " << whole << " whole, " << refused << " refused of " << opens;
    EXPECT_GT(writer.heldOff(), 0u) << place.name << ": the writer never had to wait for a read";
    RecordProperty(place.name, std::to_string(whole) + " whole, " + std::to_string(refused) + " refused, " +
                                   std::to_string(mixed) + " mixed; the writer waited " +
                                   std::to_string(writer.heldOff()) + " times of " + std::to_string(opens));
  }
  if (memory) fs::remove_all(*memory);
  // Nothing the writers' waiting sent this thread is left to it.
  sigset_t blocked, pending;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
  ASSERT_EQ(::sigpending(&pending), 0);
  EXPECT_EQ(::sigismember(&blocked, SIGIO), 0);
  EXPECT_EQ(::sigismember(&pending, SIGIO), 0);
}

TEST_F(AtomicFileTest, AFileThatCannotBeLeasedIsStillRead) {
  // Editors and loggers keep files open for writing, and other users' files are read too: none of
  // these holds writers off, and each is read and checked as any other.
  const fs::path path = folder / "kept-open.vantorel";
  const std::string text = version('0', 70001);
  // Whether a lease could be had on the file, by whoever asks.
  const auto leasable = [&] {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const bool granted = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    ::close(fd);
    return granted;
  };
  struct Case {
    std::string name;
    std::function<std::function<void()>()> hold; // gives what lets the file go again
    bool asAnotherUser;
  };
  const std::vector<Case> cases{
      {"open for writing elsewhere",
       [&]() -> std::function<void()> {
         const int fd = ::open(path.c_str(), O_WRONLY);
         EXPECT_GE(fd, 0);
         return [fd] { ::close(fd); };
       },
       false},
      {"mapped for writing elsewhere, its descriptor closed",
       [&]() -> std::function<void()> {
         const int fd = ::open(path.c_str(), O_RDWR);
         void* mapped = ::mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
         EXPECT_NE(mapped, MAP_FAILED);
         ::close(fd);
         return [mapped, size = text.size()] { ::munmap(mapped, size); };
       },
       false},
      {"owned by another user", [] { return [] {}; }, true},
  };
  for (const Case& c : cases) {
    if (c.asAnotherUser && ::geteuid() != 0) continue; // another user needs root to play
    put(path, text);
    const std::function<void()> letGo = c.hold();
    if (!c.asAnotherUser) {
      EXPECT_FALSE(leasable()) << c.name;
      const AtomicFile::ReadResult read = AtomicFile::read(path, limit);
      EXPECT_TRUE(read.bytes && *read.bytes == text) << c.name << ": " << read.error;
    } else {
      fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        if (leasable()) ::_exit(3);
        const AtomicFile::ReadResult read = AtomicFile::read(path, limit);
        ::_exit(read.bytes && *read.bytes == text ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": status " << status;
    }
    letGo();
  }
}


TEST_F(AtomicFileTest, AFileAnotherProgramHoldsALeaseOnIsReadOnceItIsGivenBack) {
  // A file server may hold a write lease on a file it serves, which any open breaks: the read waits for
  // it to be given back, as any opener does, rather than being refused.
  const fs::path path = folder / "served.vantorel";
  const std::string text = version('0', 70001);
  put(path, text);
  LeaseHolder server(path, F_WRLCK);
  if (!server.held) GTEST_SKIP() << "this filesystem keeps no leases";
  const AtomicFile::ReadResult read = AtomicFile::read(path, limit);
  EXPECT_TRUE(read.bytes && *read.bytes == text) << read.error;
  EXPECT_TRUE(server.broken()) << "the read did not wait for the lease";
}

namespace {

std::atomic<int> callersSignals{0};

// Whether SIGIO is blocked in this thread, or waits for it or the process: what a read must leave as it
// found it.
std::string sigioState() {
  sigset_t blocked, pending;
  if (::pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0 || ::sigpending(&pending) != 0) return "unknown";
  std::string state;
  if (::sigismember(&blocked, SIGIO) == 1) state += "blocked ";
  if (::sigismember(&pending, SIGIO) == 1) state += "pending ";
  return state.empty() ? "clear" : state;
}

} // namespace

TEST_F(AtomicFileTest, ASignalOfTheCallersOwnThatComesWhileAFileIsReadReachesItsHandlerOnce) {
  // The read blocks SIGIO in its thread while it holds its lease, and takes back the lease's own signal
  // alone: a SIGIO that a descriptor of the caller's sends the thread meanwhile is still delivered.
  const fs::path path = folder / "read.vantorel";
  put(path, std::string(std::size_t(16) << 20, 'x'));
  struct sigaction counting {}, previous{};
  counting.sa_handler = [](int) { callersSignals.fetch_add(1); };
  ASSERT_EQ(::sigaction(SIGIO, &counting, &previous), 0);
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_NONBLOCK | O_CLOEXEC), 0);
  const f_owner_ex self{F_OWNER_TID, ::gettid()};
  ASSERT_EQ(::fcntl(pipe[0], F_SETOWN_EX, &self), 0);
  ASSERT_EQ(::fcntl(pipe[0], F_SETFL, O_ASYNC | O_NONBLOCK), 0);
  const int reads = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(reads, 0);
  ASSERT_GE(::inotify_add_watch(reads, path.c_str(), IN_ACCESS), 0);

  constexpr int rounds = 5;
  for (int round = 0; round < rounds; ++round) {
    const int before = callersSignals.load();
    // Another thread writes to the pipe once the read has begun, so that its signal comes during it.
    std::thread neighbour([&] {
      alignas(inotify_event) char events[4096];
      if (::read(reads, events, sizeof events) > 0) {
        [[maybe_unused]] const ssize_t written = ::write(pipe[1], "x", 1);
      }
    });
    const AtomicFile::ReadResult read = AtomicFile::read(path, limit);
    neighbour.join();
    EXPECT_TRUE(read.bytes.has_value()) << read.error;
    EXPECT_EQ(callersSignals.load(), before + 1) << "round " << round;
    char drained[16];
    while (::read(pipe[0], drained, sizeof drained) > 0) {
    }
    alignas(inotify_event) char events[4096];
    ::fcntl(reads, F_SETFL, O_NONBLOCK);
    while (::read(reads, events, sizeof events) > 0) {
    }
    ::fcntl(reads, F_SETFL, 0);
  }
  EXPECT_EQ(sigioState(), "clear");
  ::close(reads);
  ::close(pipe[0]);
  ::close(pipe[1]);
  ::sigaction(SIGIO, &previous, nullptr);
}

#if defined(__x86_64__)
TEST_F(AtomicFileTest, ALeaseGivenBackLeavesTheThreadsSignalsAsTheyWereWhereTheSystemFailsACall) {
  // Another program opening the file for writing breaks the read's lease, whose signal would end a
  // process that leaves SIGIO to its default. Where taking it back fails, or unblocking SIGIO does once,
  // the process lives on, and SIGIO is left neither blocked nor waiting.
  const fs::path path = folder / "read.vantorel";
  put(path, std::string(std::size_t(16) << 20, 'x'));
  const auto readAndTell = [&] {
    const AtomicFile::ReadResult read = AtomicFile::read(path, limit);
    return std::string(read.bytes ? "read, " : "not read, ") + sigioState();
  };

  // Taking the lease's signal back never succeeds: the read runs until a writer, woken by its first
  // reading, has had to wait for it, where the filesystem keeps leases at all.
  const int probe = ::open(path.c_str(), O_RDONLY);
  const bool leasable = probe >= 0 && ::fcntl(probe, F_SETLEASE, F_RDLCK) == 0;
  ::close(probe);
  bool heldOff = !leasable;
  for (int round = 0; round < 20 && !heldOff; ++round) {
    const int reads = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(reads, 0);
    ASSERT_GE(::inotify_add_watch(reads, path.c_str(), IN_ACCESS), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      alignas(inotify_event) char events[4096];
      if (::read(reads, events, sizeof events) <= 0) ::_exit(2);
      int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      const bool waited = fd < 0 && errno == EWOULDBLOCK;
      if (waited) fd = ::open(path.c_str(), O_WRONLY);
      ::_exit(fd < 0 ? 2 : waited ? 1 : 0);
    }
    ::close(reads);
    const OtherSave reader = saveInChild(
        {}, {},
        [] { return failEvery(__NR_rt_sigtimedwait, EINVAL) ? std::string() : "skip: no filter can be set here"; },
        readAndTell);
    int written = 0;
    ASSERT_EQ(::waitpid(writer, &written, 0), writer);
    if (reader.said.starts_with("skip: ")) GTEST_SKIP() << reader.said.substr(6);
    EXPECT_TRUE(WIFEXITED(reader.status)) << "the reader ended with signal " << WTERMSIG(reader.status);
    EXPECT_EQ(reader.said, "read, clear");
    heldOff = WIFEXITED(written) && WEXITSTATUS(written) == 1;
  }
  EXPECT_TRUE(heldOff) << "no writer had to wait for a read";

  // Unblocking SIGIO fails once.
  bool failed = false;
  const OtherSave reader = runIntercepted(
      {__NR_rt_sigprocmask}, [] { return std::string(); }, readAndTell, [&](const Call& call) -> Verdict {
        if (call.arguments[0] == SIG_BLOCK || failed) return std::nullopt;
        failed = true;
        return EINVAL;
      });
  if (reader.said.starts_with("skip: ")) GTEST_SKIP() << reader.said.substr(6);
  EXPECT_TRUE(failed);
  EXPECT_EQ(reader.said, "read, clear");
}
#endif

} // namespace vantorel
