#include "platform/AtomicFile.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel::AtomicFile {

namespace {

std::string describe(int error) {
  return std::system_category().message(error);
}

// Closes a descriptor once, keeping errno of the failure being reported intact.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() { close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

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

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// A name beside the target that no other writer picks: hidden, with the process id and a counter. Only
// the start of the target's name is kept, so that a target near the 255-byte name limit still gets one.
std::filesystem::path temporaryName(const std::filesystem::path& target, int attempt) {
  static std::atomic<std::uint64_t> counter{0};
  const auto clock = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string name = ".";
  name += target.filename().string().substr(0, 128);
  name += ".tmp-";
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(counter++);
  name += '-';
  name += std::to_string(clock % 1000000007u);
  name += '-';
  name += std::to_string(attempt);
  return target.parent_path() / name;
}

} // namespace

std::optional<std::string> write(const std::filesystem::path& target, std::string_view bytes) {
  if (target.filename().empty()) return describe(EISDIR);
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();

  // The temporary file gets the permissions of a newly made file (0666 less the umask), as the target
  // would have had if it were written directly.
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporaryName(target, attempt);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return describe(errno);
  }
  if (fd < 0) return describe(EEXIST);
  Descriptor file(fd);

  const auto fail = [&](int error) -> std::optional<std::string> {
    file.close();
    ::unlink(temporary.c_str());
    return describe(error);
  };

  if (const int error = writeAll(file.get(), bytes); error != 0) return fail(error);
  if (::fsync(file.get()) != 0) return fail(errno);
  if (const int error = file.close(); error != 0) return fail(error);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);

  // The rename is durable only once the folder is synced, so it is synced when it can be opened. The
  // target has been replaced whole by now: a failure from here on is no failure of the write, and
  // reporting one would claim the old file was left as it was.
  Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.valid()) ::fsync(directory.get());
  return std::nullopt;
}

ReadResult read(const std::filesystem::path& path, std::uint64_t limit) {
  // Non-blocking, so that opening a pipe with no writer cannot hang; the type check follows at once.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) return ReadResult{std::nullopt, describe(errno)};

  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return ReadResult{std::nullopt, describe(errno)};
  if (S_ISDIR(status.st_mode)) return ReadResult{std::nullopt, describe(EISDIR)};
  // A pipe or a device states no size, and a file whose size cannot be known is refused as too large.
  if (!S_ISREG(status.st_mode)) return ReadResult{std::nullopt, describe(EFBIG)};
  if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > limit)
    return ReadResult{std::nullopt, describe(EFBIG)};

  // The stated size only sizes the buffer: the file may grow while it is read, or state no size at all,
  // so reading stops one byte past the limit and that byte refuses the file.
  const std::uint64_t ceiling = limit + 1;
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(status.st_size + 1, ceiling)));
  std::size_t used = 0;
  while (used < ceiling) {
    if (used == bytes.size()) {
      const std::uint64_t grown = std::max<std::uint64_t>(bytes.size() * 2, 4096);
      bytes.resize(static_cast<std::size_t>(std::min(grown, ceiling)));
    }
    const ssize_t got = ::read(file.get(), bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadResult{std::nullopt, describe(errno)};
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  if (used > limit) return ReadResult{std::nullopt, describe(EFBIG)};
  bytes.resize(used);
  return ReadResult{std::move(bytes), {}};
}

} // namespace vantorel::AtomicFile
