#include "files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>

#include "core/handles.h"
#include "core/path_parts.h"

namespace ardevo {

namespace {

std::expected<void, int> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// A short name for the new file beside the target (short, so that a target
// whose name is already at the length limit still gets one).
std::string temporary_sibling(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  const auto folder = parent_part(target);
  const std::string leaf = ".ardevo-save-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter++) + "-" + std::to_string(random() % 1000000) +
                           ".tmp";
  return folder ? join_path(*folder, leaf) : leaf;
}

// The path the bytes must finally replace: a link's target, so that saving
// through a link keeps the link.
std::string resolve_target(std::string_view path) {
  std::string target(path);
  char resolved[PATH_MAX];
  struct stat info{};
  if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
      ::realpath(target.c_str(), resolved) != nullptr) {
    target = resolved;
  }
  return target;
}

std::expected<void, int> overwrite_in_place(const std::string& target, std::string_view bytes) {
  UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) return std::unexpected(errno);
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  if (::fsync(fd.get()) != 0) return std::unexpected(errno);
  return {};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, ReadFailure> read_file_limited(std::string_view path,
                                                                        std::uint64_t limit) {
  UniqueFd fd(::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(ReadFailure{false, errno});
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(ReadFailure{false, errno});
  if (static_cast<std::uint64_t>(info.st_size) > limit) return std::unexpected(ReadFailure{true, 0});

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) {
      if (bytes.size() > limit) return std::unexpected(ReadFailure{true, 0});
      bytes.resize(bytes.size() + 4096);
    }
    const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadFailure{false, errno});
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > limit) return std::unexpected(ReadFailure{true, 0});
  bytes.resize(filled);
  return bytes;
}

std::expected<void, int> write_file_replacing(std::string_view path, std::string_view bytes) {
  const std::string target = resolve_target(path);
  struct stat existing{};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return std::unexpected(EISDIR);

  const std::string temporary = temporary_sibling(target);
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd) {
    // A folder we may not add names to, holding a file we may write: the
    // only way left is to write the file itself.
    if (errno == EACCES || errno == EPERM) return overwrite_in_place(target, bytes);
    return std::unexpected(errno);
  }
  auto fail = [&](int error) -> std::expected<void, int> {
    ::unlink(temporary.c_str());
    return std::unexpected(error);
  };
  if (exists) {
    if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) return fail(errno);
    // Keeping the owner needs privileges; without them the file is ours.
    [[maybe_unused]] const int ignored = ::fchown(fd.get(), existing.st_uid, existing.st_gid);
  }
  if (auto written = write_all(fd.get(), bytes); !written) return fail(written.error());
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (::close(fd.release()) != 0) return fail(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace ardevo
