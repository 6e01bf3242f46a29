// Saving by replacing (AtomicFileReplacing.cpp): a new file renamed over the target, which keeps its
// owner, access control list, attributes and permissions, or the save is refused.

#include "platform/AtomicFile.hpp"

#include "tests/platform/AtomicFileSupport.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vantorel::testing {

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

TEST_F(AtomicFileTest, AMissingFolderIsReportedAndNothingIsMade) {
  const auto error = AtomicFile::write(folder / "absent" / "out.csv", "data");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "No such file or directory");
  EXPECT_TRUE(names().empty());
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

constexpr const char* defaultList = "system.posix_acl_default";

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

// The owner of the files saved below, who is also in the shared group, and the folder's owner.
constexpr uid_t fileOwner = 1234;
constexpr gid_t ownersGroup = 1234;
constexpr gid_t sharedGroup = 2000;

// Makes a child the owner, with the usual umask (022); why it could not.
std::string becomeOwner() {
  ::umask(022);
  const gid_t groups[] = {sharedGroup};
  if (::setgroups(1, groups) == 0 && ::setgid(ownersGroup) == 0 && ::setuid(fileOwner) == 0) return {};
  return "could not become the file's owner";
}

// A folder of the owner's that anyone may list and enter, as a home or a group's folder often is, with
// the default access control list given, if any.
fs::path folderOthersMayList(const fs::path& folder, const std::optional<std::string>& inherited) {
  const fs::path inner = folder / "shared";
  fs::remove_all(inner);
  fs::create_directory(inner);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(::chown(inner.c_str(), fileOwner, ownersGroup), 0);
  EXPECT_EQ(::chmod(inner.c_str(), 0755), 0);
  if (inherited) {
    EXPECT_EQ(::setxattr(inner.c_str(), defaultList, inherited->data(), inherited->size(), 0), 0);
  }
  return inner;
}

// The owner's file of the given group and mode in inner, which holds "old".
fs::path ownersFile(const fs::path& inner, gid_t group, mode_t mode) {
  const fs::path target = inner / "experiment.vantorel";
  std::ofstream(target, std::ios::binary) << "old";
  EXPECT_EQ(::chown(target.c_str(), fileOwner, group), 0);
  EXPECT_EQ(::chmod(target.c_str(), mode), 0);
  return target;
}


// New contents that the owner alone may read, told apart from anything else by the mark they carry.
constexpr const char* ownersOnly = "the owner's own readings";

} // namespace

TEST_F(AtomicFileTest, NoOneElseCanOpenANamedReplacementWhileItMayHoldTheNewBytes) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user needs root to play";
  // Where no unnamed file can be made (FUSE mounts, NFS), the replacement has a name from the start,
  // and anyone who may list the folder can open it by that name at any moment and keep what they
  // opened. Another user tries every name there at every call the save makes on its files, from before
  // the first is made to after the rename, and reads all they got once it is done.
  struct Case {
    std::string name;
    std::optional<mode_t> mode; // of the owner's file there; none: no file yet
    gid_t group;
    std::optional<std::string> folderDefault;
    bool othersMayRead; // the saved file, so what they got of it once it had its permissions is theirs
  };
  // default:user:4321:rw-, which a new file takes; the onlooker is named nowhere
  const std::string inherited = aclOf({{1, 6, noId}, {2, 6, 4321}, {4, 4, noId}, {16, 6, noId}, {32, 0, noId}});
  const std::vector<Case> cases{
      {"a file only its owner may use", 0600, ownersGroup, std::nullopt, false},
      {"a file its group may read, a group the onlooker is not in", 0640, sharedGroup, std::nullopt, false},
      {"a new file", std::nullopt, ownersGroup, std::nullopt, true},
      {"a new file in a folder with a default access control list", std::nullopt, ownersGroup, inherited, false},
  };
  const std::vector<int> calls{__NR_openat,   __NR_flock,     __NR_fstat,     __NR_newfstatat,   __NR_fchown,
                               __NR_pwrite64, __NR_fgetxattr, __NR_fsetxattr, __NR_fremovexattr, __NR_fchmod,
                               __NR_fsync,    __NR_fcntl,     __NR_close,     __NR_unlink,       __NR_linkat,
                               __NR_rename,   __NR_renameat,  __NR_renameat2};
  const std::string bytes = std::string(ownersOnly) + "\n" + std::string(10000, 'r');
  for (const Case& c : cases) {
    if (c.folderDefault && !takesAttributes(folder)) continue; // no list to inherit here
    const fs::path inner = folderOthersMayList(folder, c.folderDefault);
    const fs::path target = c.mode ? ownersFile(inner, c.group, *c.mode) : inner / "experiment.vantorel";
    const std::optional<Standing> before = c.mode ? std::optional(standingOf(target)) : std::nullopt;

    Onlooker onlooker(inner, target.filename(), false);
    ASSERT_TRUE(onlooker.ready) << c.name;
    const OtherSave save = runIntercepted(
        calls, becomeOwner, [&] { return AtomicFile::write(target, bytes).value_or("saved"); },
        [&](const Call& call) -> Verdict {
          if (call.number == __NR_openat && (call.arguments[2] & O_TMPFILE) == O_TMPFILE) return EOPNOTSUPP;
          onlooker.look();
          return std::nullopt;
        });
    if (save.said.starts_with("skip: ")) GTEST_SKIP() << save.said.substr(6);
    const Onlooker::Seen seen = onlooker.finish();
    EXPECT_EQ(save.said, "saved") << c.name;
    EXPECT_EQ(contents(target), bytes) << c.name;
    EXPECT_GT(seen.tried, 0) << c.name << ": the onlooker saw no name made";
    if (!c.othersMayRead) {
      EXPECT_EQ(seen.bytes.find(ownersOnly), std::string::npos)
          << c.name << ": another user read the new contents, through one of " << seen.opened << " files opened";
    }
    const Standing after = standingOf(target);
    if (before) {
      EXPECT_EQ(after.owner, before->owner) << c.name;
      EXPECT_EQ(after.group, before->group) << c.name;
      EXPECT_EQ(after.mode, before->mode) << c.name;
      EXPECT_EQ(after.list, before->list) << c.name;
    } else {
      // As a file made there at once would be: the umask's, or the folder's default list's.
      const fs::path made = inner / "made at once";
      const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      ASSERT_GE(fd, 0);
      ::close(fd);
      const Standing expected = standingOf(made);
      fs::remove(made);
      EXPECT_EQ(after.mode, c.folderDefault ? expected.mode : 0644u) << c.name << std::oct << ": " << after.mode;
      EXPECT_EQ(after.list, expected.list) << c.name;
      EXPECT_EQ(after.list.has_value(), c.folderDefault.has_value()) << c.name;
      EXPECT_EQ(after.owner, fileOwner) << c.name;
      EXPECT_EQ(after.group, ownersGroup) << c.name;
    }
    EXPECT_EQ(namesIn(inner), std::vector<std::string>{"experiment.vantorel"}) << c.name;
  }
}

TEST_F(AtomicFileTest, AnotherUserWatchingTheFolderReadsNoneOfTheSavesOfAFileOfTheOwnersAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user needs root to play";
  // Where no unnamed file can be made, another user who may list the folder opens each name the moment
  // the system tells them it is made, and keeps what they opened, over many saves.
  const fs::path inner = folderOthersMayList(folder, std::nullopt);
  const fs::path target = ownersFile(inner, ownersGroup, 0600);
  const Standing before = standingOf(target);
  const auto bytesOf = [](int save) {
    return std::string(ownersOnly) + " " + std::to_string(save) + "\n" + std::string(1 << 20, 'r');
  };
  constexpr int saves = 20;

  Onlooker onlooker(inner, target.filename(), true);
  ASSERT_TRUE(onlooker.ready);
  const OtherSave saved = saveInChild({}, {}, becomeOwner, [&]() -> std::string {
    if (!refuseUnnamedFiles()) return "skip: no filter can be set here";
    for (int save = 0; save < saves; ++save)
      if (std::optional<std::string> error = AtomicFile::write(target, bytesOf(save))) return *error;
    return "saved";
  });
  if (saved.said.starts_with("skip: ")) GTEST_SKIP() << saved.said.substr(6);
  const Onlooker::Seen seen = onlooker.finish();
  EXPECT_EQ(saved.said, "saved");
  EXPECT_EQ(contents(target), bytesOf(saves - 1));
  EXPECT_GE(seen.tried, saves); // a temporary for each save at least
  EXPECT_EQ(seen.bytes.find(ownersOnly), std::string::npos)
      << "another user read new contents, through one of " << seen.opened << " files opened of " << seen.tried;
  const Standing after = standingOf(target);
  EXPECT_EQ(after.owner, before.owner);
  EXPECT_EQ(after.group, before.group);
  EXPECT_EQ(after.mode, before.mode);
  EXPECT_EQ(namesIn(inner), std::vector<std::string>{"experiment.vantorel"});
}
#endif

} // namespace vantorel::testing
