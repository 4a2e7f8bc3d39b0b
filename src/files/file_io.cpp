#include "files/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/handles.h"
#include "core/path_parts.h"
#include "core/siphash.h"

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

// The start of the names of the new files made while saving `target`:
// ".ardevo-save-<16 hex digits of the target's name>-". Short, so that a
// target whose name is already at the length limit still gets one.
std::string temporary_prefix(const std::string& target) {
  return ".ardevo-save-" + siphash13_hex(last_component(target).value_or(target)) + "-";
}

// A new name beside the target: the prefix, this process's id, a counter and
// a random number.
std::string temporary_sibling(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  const auto folder = parent_part(target);
  const std::string leaf = temporary_prefix(target) + std::to_string(::getpid()) + "-" +
                           std::to_string(counter++) + "-" + std::to_string(random() % 1000000) +
                           ".tmp";
  return folder ? join_path(*folder, leaf) : leaf;
}

// Removes what an earlier save of `target` left behind when it was killed
// mid-write: files of our own pattern for that name, made by another process
// and no longer locked by it. A save holds a lock on its new file until it
// renames it, so a save still running elsewhere keeps its file.
void remove_stale_temporaries(const std::string& target) {
  const auto folder = parent_part(target);
  const std::string prefix = temporary_prefix(target);
  const std::string own_process = prefix + std::to_string(::getpid()) + "-";
  UniqueFd folder_fd(::open(folder ? folder->c_str() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd) return;
  DirHandle dir(::fdopendir(::dup(folder_fd.get())));
  if (!dir) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(prefix) && name.ends_with(".tmp") && !name.starts_with(own_process)) {
      stale.emplace_back(name);
    }
  }
  for (const auto& name : stale) {
    UniqueFd fd(::openat(folder_fd.get(), name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info{};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    ::unlinkat(folder_fd.get(), name.c_str(), 0);
  }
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
  UniqueFd fd(::open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::unexpected(ReadFailure{false, errno});
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(ReadFailure{false, errno});
  if (!S_ISREG(info.st_mode)) return std::unexpected(ReadFailure{false, EINVAL, true});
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

  remove_stale_temporaries(target);
  const std::string temporary = temporary_sibling(target);
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd) {
    // A folder we may not add names to, holding a file we may write: the
    // only way left is to write the file itself.
    if (errno == EACCES || errno == EPERM) return overwrite_in_place(target, bytes);
    return std::unexpected(errno);
  }
  // Marks the new file as in use until it is renamed: the lock belongs to the
  // open file, which this second descriptor keeps open past the close below.
  UniqueFd in_use(::dup(fd.get()));
  if (in_use) ::flock(in_use.get(), LOCK_EX | LOCK_NB);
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
