// What AtomicFile.cpp decides before either way of saving begins: names beside a target, the sweep of
// what killed saves left, links followed, and what is refused and left as it is.

#include "platform/AtomicFile.hpp"

#include "tests/platform/AtomicFileSupport.hpp"

#include <csignal>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantorel::testing {

TEST_F(AtomicFileTest, ATargetNameNearTheLengthLimitIsWritten) {
  // 255 bytes is the longest name a folder entry takes; the temporary file beside it must fit too.
  const std::string name = std::string(246, 'a') + ".vantorel";
  ASSERT_EQ(name.size(), 255u);
  EXPECT_EQ(AtomicFile::write(folder / name, "{}"), std::nullopt);
  EXPECT_EQ(contents(folder / name), "{}");
  EXPECT_EQ(names(), std::vector<std::string>{name});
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

namespace {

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

} // namespace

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
  // Whether the save that made a temporary still runs is told by the lock it holds on it, not by the
  // process id in its name: a save in another process id namespace (a sandbox, a container) has an id
  // that names no process here, or another one.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  const std::string alive = std::to_string(::getpid());
  const std::string held = ".out.csv.tmp-" + dead + "-7-2-1";
  for (const std::string& name :
       std::vector<std::string>{".out.csv.tmp-" + dead + "-0-1-0", held, ".out.csv.tmp-" + alive + "-0-1-0",
                                ".out.csv.tmp-1-0-1-0", ".other.csv.tmp-" + dead + "-0-1-0", ".out.csv.tmp-x-0"})
    put(folder / name, std::string(1000, 't'));
  const int holding = ::open((folder / held).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holding, 0);
  ASSERT_EQ(::flock(holding, LOCK_EX | LOCK_NB), 0);

  EXPECT_EQ(AtomicFile::write(folder / "out.csv", "new"), std::nullopt);
  EXPECT_EQ(names(), (std::vector<std::string>{".other.csv.tmp-" + dead + "-0-1-0", held, ".out.csv.tmp-x-0", "out.csv"}));
  ::close(holding);
  EXPECT_EQ(AtomicFile::write(folder / "out.csv", "again"), std::nullopt);
  EXPECT_EQ(names(), (std::vector<std::string>{".other.csv.tmp-" + dead + "-0-1-0", ".out.csv.tmp-x-0", "out.csv"}));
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

} // namespace vantorel::testing
