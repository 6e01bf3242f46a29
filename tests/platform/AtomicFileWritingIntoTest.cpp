// Saving by writing into the file itself (AtomicFileWritingInto.cpp), as another user's save of a
// shared file does: its old contents kept beside it and put back, whatever other members of the folder
// do meanwhile.

#include "platform/AtomicFile.hpp"

#include "tests/platform/AtomicFileSupport.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vantorel::testing {

namespace {

constexpr uid_t nobody = 65534;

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

// Saves 10000 bytes into target as user 65534 of group 2000, where no file may grow past 4096 bytes: the
// system ends the save (SIGXFSZ) as it writes into the file, once its copy of the file's old contents
// (of 4096 bytes at most) is made, as a save killed midway.
OtherSave killedMidway(const fs::path& target) {
  return saveAsNobody(target, std::string(10000, 'n'), {2000}, [] {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const rlimit small{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &small);
  });
}

// A file of the saver's (user 65534), readable by them alone, in a folder of theirs in folder: what a
// link another member plants must not lead a save or a search to.
fs::path saversSecret(const fs::path& folder) {
  const fs::path secret = folder / "saver's own" / "private";
  fs::create_directory(secret.parent_path());
  std::ofstream(secret, std::ios::binary) << "the saver's private text";
  EXPECT_EQ(::chown(secret.parent_path().c_str(), nobody, nobody), 0);
  EXPECT_EQ(::chown(secret.c_str(), nobody, nobody), 0);
  EXPECT_EQ(::chmod(secret.c_str(), 0600), 0);
  return secret;
}


// Takes any bytes for a whole version of the file: copies are then told apart by who made them alone.
bool anyBytes(std::string_view) {
  return true;
}
constexpr std::uint64_t noLimit = ~std::uint64_t(0);

// The copy keptCopy names to the user of the given groups (the first their own), or "none".
std::string keptCopyFor(uid_t user, const std::vector<gid_t>& groups, const fs::path& target,
                        const std::function<bool(std::string_view)>& whole = anyBytes,
                        std::uint64_t limit = noLimit) {
  return askAs(user, groups, [&] {
    const std::optional<AtomicFile::KeptCopy> copy = AtomicFile::keptCopy(target, limit, whole);
    return copy ? copy->path.string() : std::string("none");
  });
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
    int lock; // of another program's on the file (flock), as a save writing into it or a
              // reader holds; 0: none
    std::optional<std::string> error; // none: saved
    bool sameFile;                    // written into rather than replaced
  };
  using Groups = std::vector<gid_t>;
  const std::vector<Case> cases{
      {"root's file that a list lets the saver read and write, in a folder anyone may add to",
       Ownership{0, 0, 0777}, Ownership{0, 0, 0640}, grantingNobody(6), Groups{}, 0, std::nullopt, true},
      {"a file of the group's shared folder, saved by a member of the group", Ownership{1234, 2000, 02770},
       Ownership{1234, 2000, 0660}, std::nullopt, Groups{2000}, 0, std::nullopt, true},
      {"the saver's own file, in a group the saver is not in", Ownership{0, 0, 01777},
       Ownership{nobody, 2000, 0640}, std::nullopt, Groups{}, 0, std::nullopt, true},
      {"the saver's own file, in a group of the saver's", Ownership{0, 0, 01777},
       Ownership{nobody, 2000, 0640}, readByAnother, Groups{2000}, 0, std::nullopt, false},
      {"root's file that a list lets the saver write but not read", Ownership{0, 0, 0777},
       Ownership{0, 0, 0640}, grantingNobody(2), Groups{}, 0, unreadable, true},
      {"root's file that a list lets the saver read and write, in a folder only root may add to",
       Ownership{0, 0, 0755}, Ownership{0, 0, 0640}, grantingNobody(6), Groups{}, 0, "Permission denied",
       true},
      {"a file of the group's, while another save writes into it", Ownership{1234, 2000, 02770},
       Ownership{1234, 2000, 0660}, std::nullopt, Groups{2000}, LOCK_EX,
       "“experiment.vantorel” is locked by another program; it is left as it is.", true},
      {"a file of the group's, while a reader holds a lock on it", Ownership{1234, 2000, 02770},
       Ownership{1234, 2000, 0660}, std::nullopt, Groups{2000}, LOCK_SH,
       "“experiment.vantorel” is locked by another program; it is left as it is.", true},
  };
  for (const Case& c : cases) {
    const fs::path target = sharedFile(folder, c.folder, c.file, c.list);
    const Standing before = standingOf(target);
    ASSERT_EQ(before.list.has_value(), c.list.has_value()) << c.name;
    const std::vector<std::string> namesBefore = namesIn(target.parent_path());
    if (c.lock == 0) {
      std::vector<gid_t> groups{nobody};
      groups.insert(groups.end(), c.saverGroups.begin(), c.saverGroups.end());
      EXPECT_EQ(askAs(nobody, groups, [&] { return AtomicFile::refusal(target).value_or("saved"); }),
                c.error.value_or("saved"))
          << c.name << ": refusal() does not tell what write() does";
    }

    const int other = c.lock != 0 ? ::open(target.c_str(), O_RDONLY) : -1;
    if (c.lock != 0) {
      EXPECT_EQ(::flock(other, c.lock), 0);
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

    // The copy is named to the saver, who made it, and to no one else, root included; the saver's next
    // complete save of the file takes it away.
    EXPECT_EQ(AtomicFile::keptCopy(target, noLimit, anyBytes), std::nullopt) << c.name;
    const auto holdsOld = [&](std::string_view bytes) { return bytes == old; };
    EXPECT_EQ(keptCopyFor(nobody, {nobody, 2000}, target, holdsOld), copy.string());
    EXPECT_EQ(keptCopyFor(65533, {2000}, target), "none");
    EXPECT_EQ(saveAsNobody(target, "again", {2000}).said, "saved");
    EXPECT_EQ(contents(target), "again");
    EXPECT_EQ(namesIn(target.parent_path()), std::vector<std::string>{"experiment.vantorel"});
    EXPECT_EQ(AtomicFile::keptCopy(target, noLimit, anyBytes), std::nullopt);
  }
}

TEST_F(AtomicFileTest, SavesIntoAnotherUsersFileKilledAtRandomMomentsLeaveItWholeOrItsOldContentsNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user needs root to play";
  // A member of the file's group saves it over and over and is killed at a random moment, forty times:
  // each time, the file holds one whole version, or a copy of the version it held before, that the user
  // is pointed to, lies beside it. The next save that is complete leaves nothing beside the file.
  const fs::path target = sharedFile(folder, {1234, 2000, 02770}, {1234, 2000, 0660}, std::nullopt);
  const auto versionOf = [](char fill) { return std::string(std::size_t(1) << 21, fill); };
  const auto isWhole = [](std::string_view bytes) {
    return bytes == "old" || (bytes.size() == std::size_t(1) << 21 &&
                              bytes.find_first_not_of(bytes[0]) == std::string_view::npos);
  };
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
    if (isWhole(contents(target))) continue;
    ++damaged;
    const std::string named = keptCopyFor(nobody, {nobody, 2000}, target, isWhole);
    const std::optional<fs::path> copy = named == "none" ? std::nullopt : std::optional<fs::path>(named);
    ASSERT_TRUE(copy.has_value()) << "a damaged file with nothing to recover it from, after kill " << kill;
    const std::string kept = contents(*copy);
    EXPECT_TRUE(isWhole(kept)) << "the copy is no whole version";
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

#if defined(__x86_64__)
namespace {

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
  const fs::path secret = saversSecret(folder);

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
          // A save that opened a pipe for its old contents would wait on it forever: it is let go, and found
          // out.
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
            const bool ok =
                pipe ? ::mkfifo(made.c_str(), 0666) == 0 : ::symlink(secret.c_str(), made.c_str()) == 0;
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
#endif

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

TEST_F(AtomicFileTest, ASaveIntoAFileThisProgramReadsBackToBackIsMadeEveryTime) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user needs root to play";
  // Two programs of the owner's read the file again and again, as windows reloading it would, each read
  // taking a new lease the moment the last is given back, so that some lease is nearly always held:
  // every save of a member's still gets in.
  const fs::path target = sharedFile(folder, {1234, 2000, 02770}, {1234, 2000, 0660}, std::nullopt);
  const std::size_t size = std::size_t(64) << 20;
  const std::string versions[2] = {std::string(size, 'a'), std::string(size, 'b')};
  put(target, versions[0]);
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  pid_t readers[2];
  for (pid_t& reader : readers) {
    reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
      for (;;) AtomicFile::read(target, std::uint64_t(1) << 29);
    }
  }
  // The readers are under way once the system lists a lease on the file.
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !leaseListed(status, false) && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::yield();
  int saved = 0;
  std::string took;
  for (int save = 1; save <= 10; ++save) {
    const std::string& bytes = versions[save % 2];
    const auto start = std::chrono::steady_clock::now();
    const OtherSave made = saveAsNobody(target, bytes, {2000});
    took.append(1, ' ').append(std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count()));
    EXPECT_EQ(made.said, "saved") << "save " << save;
    if (made.said == "saved") {
      ++saved;
      std::ifstream in(target, std::ios::binary);
      std::string held(bytes.size() + 1, '\0');
      in.read(held.data(), static_cast<std::streamsize>(held.size()));
      held.resize(static_cast<std::size_t>(in.gcount()));
      EXPECT_TRUE(held == bytes) << "save " << save;
    }
  }
  for (const pid_t reader : readers) {
    ::kill(reader, SIGKILL);
    ::waitpid(reader, nullptr, 0);
  }
  EXPECT_EQ(saved, 10);
  RecordProperty("saves, ms", took);
}

TEST_F(AtomicFileTest, ASaveIntoAFileAnotherProgramKeepsALeaseOnEndsWithinSecondsAndLosesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user needs root to play";
  // A program of the owner's holds a read lease on the file and does not give it back when the save
  // asks: the save waits for it a few seconds, not for as long as the system lets a lease be kept, and
  // then says so, the file left as it was. One that gives it back within those seconds, or gives it
  // back and asks for a new one at once, lets the save in: while a save waits to open the file, no new
  // lease is had on it.
  const std::string refused =
      "Another program is using “experiment.vantorel” and did not let go of it within 5 "
      "seconds; it is left as it is.";
  struct Case {
    const char* how;
    LeaseHolder::Answer answer;
    std::chrono::milliseconds delay;
    bool saved;
  };
  const std::vector<Case> cases{
      {"kept", LeaseHolder::Answer::keeps, {}, false},
      {"taken again at once", LeaseHolder::Answer::takesAgain, {}, true},
      {"given back after 4.9 s", LeaseHolder::Answer::givesBack, std::chrono::milliseconds(4900), true},
  };
  for (const auto& [how, answer, delay, saved] : cases) {
    const fs::path target = sharedFile(folder, {1234, 2000, 02770}, {1234, 2000, 0660}, std::nullopt);
    const Standing before = standingOf(target);
    LeaseHolder reader(target, F_RDLCK, answer, delay);
    ASSERT_TRUE(reader.held);
    const auto start = std::chrono::steady_clock::now();
    const OtherSave save = saveAsNobody(target, "new", {2000});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << how;
    EXPECT_TRUE(reader.broken()) << how;
    EXPECT_EQ(save.said, saved ? "saved" : refused) << how;
    EXPECT_EQ(contents(target), saved ? "new" : "old") << how;
    const Standing after = standingOf(target);
    EXPECT_EQ(after.owner, before.owner) << how;
    EXPECT_EQ(after.mode, before.mode) << how;
    EXPECT_EQ(after.inode, before.inode) << how;
    EXPECT_EQ(namesIn(target.parent_path()), std::vector<std::string>{"experiment.vantorel"}) << how;
  }
}

TEST_F(AtomicFileTest, TheCopyNamedAfterAKilledSaveIsOneTheSaverMadeAndNothingPutBesideIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "the members of a shared folder need root to play";
  // A member's save into the owner's file is killed midway and leaves its copy of the old contents.
  // Another member of the folder then puts things of their own under copies' names, dated later, and
  // the saver has files of their own there that no save made: only the saver's copy is named, and only
  // to the saver.
  const fs::path target = sharedFile(folder, {1234, 2000, 02775}, {1234, 2000, 0660}, std::nullopt);
  std::ofstream(target, std::ios::binary) << std::string(3000, 'o');
  const OtherSave killed = killedMidway(target);
  ASSERT_TRUE(WIFSIGNALED(killed.status)) << killed.said;
  const fs::path shared = target.parent_path();
  const std::vector<std::string> left = namesIn(shared);
  ASSERT_EQ(left.size(), 2u);
  const fs::path copy = shared / left[1];

  const std::string prefix = (shared / "experiment.vantorel.before-save-").string();
  const auto later = [](const std::string& path) {
    const timespec times[2] = {{::time(nullptr) + 86400, 0}, {::time(nullptr) + 86400, 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
  };
  const auto file = [&](const std::string& path, mode_t mode, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    const bool made = fd >= 0 && ::write(fd, "planted", 7) == 7 && ::ftruncate(fd, size) == 0 &&
                      ::fchmod(fd, mode) == 0 && ::close(fd) == 0;
    return made && later(path);
  };
  const std::string member = askAs(65533, {2000}, [&] {
    const bool made = file(prefix + "4242-feedfacefeedface", 0644, 7) &&
                      file(prefix + "4243-feedfacefeedface", 0644, off_t(64) << 30) && // sparse
                      file(prefix + "4244-feedfacefeedface", 0640, 7) &&
                      ::symlink(copy.c_str(), (prefix + "4245-feedfacefeedface").c_str()) == 0 &&
                      later(prefix + "4245-feedfacefeedface") &&
                      ::mkfifo((prefix + "4246-feedfacefeedface").c_str(), 0666) == 0 &&
                      later(prefix + "4246-feedfacefeedface");
    return std::string(made ? "made" : std::strerror(errno));
  });
  ASSERT_EQ(member, "made");
  const std::string saver = askAs(nobody, {nobody, 2000}, [&] {
    const bool made = file(prefix + "1-x", 0600, 7) && file(prefix + "4247-feedfacefeedface", 0644, 7) &&
                      file(prefix + "4248-feedfacefeedface.old", 0600, 7);
    return std::string(made ? "made" : std::strerror(errno));
  });
  ASSERT_EQ(saver, "made");

  // Whatever they hold: the copy is told by who made it.
  EXPECT_EQ(keptCopyFor(nobody, {nobody, 2000}, target), copy.string());
  EXPECT_EQ(keptCopyFor(65533, {2000}, target), "none");
  EXPECT_EQ(AtomicFile::keptCopy(target, noLimit, anyBytes), std::nullopt) << "root made no copy";
}

TEST_F(AtomicFileTest, AfterTwoSavesKilledInARowTheCopyNamedIsTheLatestThatHoldsAWholeVersion) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user needs root to play";
  // A member's save into the owner's file is killed midway, and so is the next: the first leaves a copy
  // of the version the file held, the second a later copy of what the first left of the file. The
  // latest copy whose bytes pass for a whole version, within the limit, is named.
  const fs::path target = sharedFile(folder, {1234, 2000, 02770}, {1234, 2000, 0660}, std::nullopt);
  const fs::path shared = target.parent_path();
  const std::string old(3000, 'o');
  std::ofstream(target, std::ios::binary) << old;
  const OtherSave first = killedMidway(target);
  ASSERT_TRUE(WIFSIGNALED(first.status)) << first.said;
  std::vector<std::string> names = namesIn(shared);
  ASSERT_EQ(names.size(), 2u);
  const fs::path firstCopy = shared / names[1];
  // Dated an hour back, so that which copy is the later does not hang on the grain of the clock.
  const timespec earlier[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, firstCopy.c_str(), earlier, 0), 0);
  const std::string left = contents(target);
  ASSERT_NE(left, old);
  ASSERT_GT(left.size(), old.size()); // the file grew as far as the limit let the save write

  const OtherSave second = killedMidway(target);
  ASSERT_TRUE(WIFSIGNALED(second.status)) << second.said;
  names = namesIn(shared);
  ASSERT_EQ(names.size(), 3u);
  names.erase(std::remove(names.begin(), names.end(), firstCopy.filename().string()), names.end());
  ASSERT_EQ(names.size(), 2u);
  const fs::path secondCopy = shared / names[1];
  ASSERT_EQ(contents(firstCopy), old);
  ASSERT_EQ(contents(secondCopy), left);

  const auto holding = [](const std::string& version) {
    return [version](std::string_view bytes) { return bytes == version; };
  };
  struct Case {
    std::string name;
    std::function<bool(std::string_view)> whole;
    std::uint64_t limit;
    std::string named;
  };
  const std::vector<Case> cases{
      {"the first version alone is whole", holding(old), noLimit, firstCopy.string()},
      {"any bytes are whole", anyBytes, noLimit, secondCopy.string()},
      {"what the first save left is whole", holding(left), noLimit, secondCopy.string()},
      {"nothing is whole", [](std::string_view) { return false; }, noLimit, "none"},
      {"the first version alone is whole, and at the limit", holding(old), old.size(), firstCopy.string()},
      {"the first version alone is whole, and above the limit", holding(old), old.size() - 1, "none"},
      {"any bytes are whole, the later copy above the limit", anyBytes, old.size(), firstCopy.string()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keptCopyFor(nobody, {nobody, 2000}, target, c.whole, c.limit), c.named) << c.name;

  // When the copy named was made: its time of last change.
  const std::string made = askAs(nobody, {nobody, 2000}, [&] {
    const std::optional<AtomicFile::KeptCopy> copy = AtomicFile::keptCopy(target, noLimit, holding(old));
    return copy ? std::to_string(std::chrono::system_clock::to_time_t(copy->made)) : std::string("none");
  });
  EXPECT_EQ(made, std::to_string(earlier[1].tv_sec));
}

#if defined(__x86_64__)
TEST_F(AtomicFileTest, WhatAnotherMemberPutsAtACopysNameAsItIsLookedAtIsPassedOverWithoutWaitingOnIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "the members of a shared folder need root to play";
  // Besides the copy a killed save of theirs left, the saver has a later file under a copy's name that
  // is like one a save makes. As it is opened to be looked at, another member of the folder puts a pipe,
  // or a link to the saver's private file, at its name: neither is waited on or read, and the copy the
  // save left is named.
  constexpr uid_t member = 65533;
  const fs::path secret = saversSecret(folder);
  for (const bool pipe : {true, false}) {
    const char* const what = pipe ? "a pipe" : "a link";
    const fs::path target = sharedFile(folder, {1234, 2000, 02775}, {1234, 2000, 0660}, std::nullopt);
    const fs::path shared = target.parent_path();
    std::ofstream(target, std::ios::binary) << std::string(3000, 'o');
    const OtherSave killed = killedMidway(target);
    ASSERT_TRUE(WIFSIGNALED(killed.status)) << killed.said;
    const std::vector<std::string> left = namesIn(shared);
    ASSERT_EQ(left.size(), 2u);
    const fs::path copy = shared / left[1];
    const fs::path later = shared / "experiment.vantorel.before-save-4250-feedfacefeedface";
    const auto makeLater = [&] {
      const int fd = ::open(later.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      const timespec times[2] = {{::time(nullptr) + 86400, 0}, {::time(nullptr) + 86400, 0}};
      const bool made = fd >= 0 && ::write(fd, "later", 5) == 5 && ::futimens(fd, times) == 0;
      if (fd >= 0) ::close(fd);
      return std::string(made ? "made" : std::strerror(errno));
    };
    ASSERT_EQ(askAs(nobody, {nobody, 2000}, makeLater), "made");

    bool swapped = false, waited = false;
    int idle = 0; // timeouts in a row while the test waits for the next call
    const OtherSave found = runIntercepted(
        {__NR_openat}, nobodyIn({2000}),
        [&] {
          const std::optional<AtomicFile::KeptCopy> kept = AtomicFile::keptCopy(target, noLimit, anyBytes);
          return kept ? kept->path.string() : std::string("none");
        },
        [&](const Call& call) -> Verdict {
          idle = 0;
          // The first open of anything but a folder: that of a file under a copy's name, the later first.
          if (swapped || (call.arguments[2] & O_DIRECTORY)) return std::nullopt;
          swapped = true;
          const fs::path made = shared / ".member";
          asUser(member, {2000}, [&] {
            const bool ok =
                pipe ? ::mkfifo(made.c_str(), 0666) == 0 : ::symlink(secret.c_str(), made.c_str()) == 0;
            if (!ok || ::rename(made.c_str(), later.c_str()) != 0) ::_exit(3);
          });
          return std::nullopt;
        },
        [&] {
          // A search held on the pipe for seconds is waiting on it: it is let go, and found out.
          if (!pipe || !swapped || ++idle < 300) return;
          const int writer = ::open(later.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (writer >= 0) {
            waited = true;
            ::close(writer);
          }
        });
    if (found.said.starts_with("skip: ")) GTEST_SKIP() << found.said.substr(6);
    EXPECT_TRUE(swapped) << what << ": the file under a copy's name was never opened to be read";
    EXPECT_FALSE(waited) << what << ": the search waited on a pipe";
    EXPECT_EQ(found.said, copy.string()) << what;
    EXPECT_EQ(contents(secret), "the saver's private text") << what;
  }
}
#endif

#if defined(__x86_64__)
namespace {

// Saves bytes to target as a process of a process id namespace of its own would, as a save in a sandbox
// or a container sharing the folder does, as the given user where one is given (root otherwise); what
// it said. Process ids of this namespace name no process there, or another one.
std::string saveInANamespaceOfItsOwn(const fs::path& target, const std::string& bytes, std::optional<uid_t> user,
                                     const std::vector<gid_t>& groups) {
  return saveInChild(target, bytes, [&] {
           if (::unshare(CLONE_NEWPID) != 0) return std::string("skip: no process id namespace can be made here");
           const pid_t first = ::fork();
           if (first < 0) return std::string("could not start the namespace's first process");
           if (first > 0) {
             ::waitpid(first, nullptr, 0);
             ::_exit(0);
           }
           return !user || become(*user, *user, groups) ? std::string() : "could not become another user";
         }).said;
}

} // namespace

TEST_F(AtomicFileTest, ASaveInProgressKeepsWhatItMadeBesideTheFileWhateverAnotherSaveSeesOfItsProcess) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user and another namespace need root to play";
  // A save is stopped midway, with a file of its own beside the target, while another save of the same
  // file runs, in this process id namespace or in one of its own: the first save's file is left to it.
  struct Case {
    std::string name;
    bool replacing;    // the owner's save, by a temporary renamed over the file; else a member's into it
    bool ownNamespace; // the other save runs in a namespace of its own
  };
  const std::vector<Case> cases{
      {"the temporary of a save that replaces the file", true, false},
      {"the same, the other save in a namespace of its own", true, true},
      {"the copy's temporary, where no unnamed file can be made", false, false},
      {"the same, the other save in a namespace of its own", false, true},
  };
  for (const Case& c : cases) {
    const fs::path target = sharedFile(folder, {1234, 2000, 02770}, {1234, 2000, 0660}, std::nullopt);
    std::string other;
    const auto otherSave = [&] {
      if (c.ownNamespace)
        other = saveInANamespaceOfItsOwn(target, "other", c.replacing ? std::nullopt : std::optional(nobody), {2000});
      else if (c.replacing)
        other = saveInChild(target, "other", [] { return std::string(); }).said;
      else
        other = saveAsNobody(target, "other", {2000}).said;
    };
    const OtherSave save =
        c.replacing
            ? runIntercepted(
                  {__NR_rename, __NR_renameat, __NR_renameat2}, [] { return std::string(); },
                  [&] { return AtomicFile::write(target, "new").value_or("saved"); },
                  [&](const Call&) -> Verdict {
                    if (other.empty()) otherSave(); // the temporary is named by now
                    return std::nullopt;
                  })
            : runIntercepted(
                  {__NR_openat, __NR_pwrite64}, nobodyIn({2000}),
                  [&] { return AtomicFile::write(target, "new").value_or("saved"); },
                  [&](const Call& call) -> Verdict {
                    if (call.number == __NR_openat)
                      return (call.arguments[2] & O_TMPFILE) == O_TMPFILE ? Verdict(EOPNOTSUPP) : std::nullopt;
                    if (other.empty()) otherSave(); // the copy's first bytes, into its temporary
                    return std::nullopt;
                  });
    if (save.said.starts_with("skip: ")) GTEST_SKIP() << save.said.substr(6);
    if (other.starts_with("skip: ")) GTEST_SKIP() << other.substr(6);
    EXPECT_EQ(save.said, "saved") << c.name;
    EXPECT_EQ(other, c.replacing ? "saved"
                                 : "“experiment.vantorel” is locked by another program; it is left as it is.")
        << c.name;
    EXPECT_EQ(contents(target), "new") << c.name;
    EXPECT_EQ(namesIn(target.parent_path()), std::vector<std::string>{"experiment.vantorel"}) << c.name;
  }
}
#endif

} // namespace vantorel::testing
