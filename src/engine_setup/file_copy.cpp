/*
 * Copies single engine files with progress and cancellation, writing each into a ".part" file
 * beside the target. The ".part" file is renamed into place only after every byte is written and
 * the file is closed, so a target is either absent, the earlier file, or whole.
 * copy_file_with_progress drives copy_piece in a loop, checking the cancel flag between pieces and
 * adding moved bytes to the caller's counter. PartFile removes the temporary file on every early
 * return. name_copied_file_with_progress gives an existing copy a second name and falls back to a
 * full copy when linking or sizing fails.
 */
#include "engine_setup/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine_setup/engine_root.h"
#include "engine_setup/messages.h"
#include "core/handles.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace msg = engine_messages;

// The cancel flag and the progress report are checked once per piece, that is once per 1 MiB at
// most.
constexpr std::size_t kPiece = 1 << 20;

// Removes the temporary file unless the copy kept it.
class PartFile {
 public:
  explicit PartFile(fs::path path) : path_(std::move(path)) {}
  ~PartFile() {
    if (!kept_) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }
  void keep() { kept_ = true; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool kept_ = false;
};

std::string errno_text(int error) { return msg::os_error_text(error); }

// A failure of the reporter's step on `path`.
std::unexpected<std::string> failed_on(const EngineProgressReporter& reporter, const fs::path& path,
                                       std::string_view reason) {
  return std::unexpected(msg::step_failed_on(reporter.label(), path, reason));
}

std::expected<void, std::string> create_parent(const EngineProgressReporter& reporter,
                                               const fs::path& target) {
  if (auto made = create_folder_tree(target.parent_path()); !made) {
    return failed_on(reporter, target.parent_path(), msg::os_error_text(made.error()));
  }
  return {};
}

// One piece: in the kernel when it can, else through a buffer. Answers the
// bytes moved (0 at the end) or the failing side with its error.
struct PieceError {
  // True when the target side failed, so the caller names the part file with a disk-write error
  // instead of blaming the source.
  bool writing;
  int error;
};

std::expected<std::size_t, PieceError> copy_piece(int in, int out, std::string& buffer,
                                                  bool& kernel_copy) {
  if (kernel_copy) {
    const ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, kPiece, 0);
    if (moved >= 0) return static_cast<std::size_t>(moved);
    // Out-of-space, quota and file-size errors belong to the target and end the copy at once.
    if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) {
      return std::unexpected(PieceError{true, errno});
    }
    // Only errors meaning the kernel cannot copy between these descriptors (different file
    // systems, no such call, unsupported file) switch to the buffered path. Any other error is
    // blamed on the source.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
      return std::unexpected(PieceError{false, errno});
    }
    // The caller keeps kernel_copy across pieces, so the switch lasts for the rest of this file.
    kernel_copy = false;
  }
  buffer.resize(kPiece);
  ssize_t got;
  do got = ::read(in, buffer.data(), buffer.size());
  while (got < 0 && errno == EINTR);
  if (got < 0) {
    if (errno == EPIPE) return 0;  // a broken pipe is the end of the source
    return std::unexpected(PieceError{false, errno});
  }
  std::size_t written = 0;
  // Short writes are retried until the whole piece is out, so the returned count equals the bytes
  // written.
  while (written < static_cast<std::size_t>(got)) {
    const ssize_t n = ::write(out, buffer.data() + written, static_cast<std::size_t>(got) - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(PieceError{true, errno});
    }
    written += static_cast<std::size_t>(n);
  }
  return static_cast<std::size_t>(got);
}

}  // namespace

fs::path part_file_of(const fs::path& path) {
  fs::path part = path;
  part += ".part";
  return part;
}

std::expected<void, std::string> copy_file_with_progress(EngineProgressReporter& reporter,
                                                         const std::atomic<bool>& cancel,
                                                         const fs::path& source,
                                                         const fs::path& target,
                                                         std::uint64_t& counter,
                                                         std::uint64_t total) {
  // Only a regular file is read. Opening does not wait (for a writer to a
  // pipe, say) and takes no link in the file's own place.
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!in) return failed_on(reporter, source, errno_text(errno));
  struct stat info{};
  if (::fstat(in.get(), &info) != 0) return failed_on(reporter, source, errno_text(errno));
  if (!S_ISREG(info.st_mode)) return failed_on(reporter, source, msg::text(msg::NOT_A_REGULAR_FILE));
  const auto size = static_cast<std::uint64_t>(info.st_size);
  std::error_code error;
  // Size alone decides here: a 4 GiB model already at its place adds 4 GiB to the counter and is
  // not read again.
  if (fs::is_regular_file(target, error) && fs::file_size(target, error) == size && !error) {
    counter += size;
    reporter.emit_throttled(counter, total);
    return {};
  }
  if (auto made = create_parent(reporter, target); !made) return made;

  // An owner-execute bit on the source gives 0755, else 0644. No other bits of the source mode are
  // carried over.
  const mode_t mode = (info.st_mode & S_IXUSR) ? 0755 : 0644;
  PartFile part(part_file_of(target));
  UniqueFd out(::open(part.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!out) return failed_on(reporter, part.path(), errno_text(errno));

  std::string buffer;
  bool kernel_copy = true;
  for (;;) {
    if (cancel.load()) return std::unexpected(msg::text(msg::CANCELLED));
    auto moved = copy_piece(in.get(), out.get(), buffer, kernel_copy);
    if (!moved) {
      const std::string reason = errno_text(moved.error().error);
      if (moved.error().writing) return failed_on(reporter, part.path(), msg::text(msg::DISK_WRITE, reason));
      return failed_on(reporter, source, reason);
    }
    if (*moved == 0) break;
    counter += *moved;
    reporter.emit_throttled(counter, total);
  }
  ::fchmod(out.get(), mode);
  // Closing is checked because a deferred write error can surface only here. release() hands the
  // descriptor over so UniqueFd does not close it a second time.
  if (::close(out.release()) != 0) {
    return failed_on(reporter, part.path(), msg::text(msg::DISK_WRITE, errno_text(errno)));
  }
  // The rename replaces an existing target whole; if it fails, PartFile still removes the ".part"
  // file.
  fs::rename(part.path(), target, error);
  if (error) return failed_on(reporter, target, msg::os_error_text(error));
  part.keep();
  return {};
}

std::expected<void, std::string> name_copied_file_with_progress(EngineProgressReporter& reporter,
                                                                const std::atomic<bool>& cancel,
                                                                const fs::path& source,
                                                                const fs::path& copy,
                                                                const fs::path& target,
                                                                std::uint64_t& counter,
                                                                std::uint64_t total) {
  if (cancel.load()) return std::unexpected(msg::text(msg::CANCELLED));
  std::error_code error;
  const std::uint64_t size = fs::file_size(copy, error);
  // A copy that cannot be sized, for example a missing one, falls back to a full copy from the
  // source.
  if (error) return copy_file_with_progress(reporter, cancel, source, target, counter, total);
  // When copy and target are already the same file, nothing is linked and the size is only
  // counted. An error from equivalent also leads to linking.
  if (!fs::equivalent(copy, target, error) || error) {
    if (auto made = create_parent(reporter, target); !made) return made;
    const fs::path part = part_file_of(target);
    // A stale part file is cleared first, since link fails when its new name already exists.
    fs::remove(part, error);
    // Linking fails across file systems or where hard links are unsupported; the fallback then
    // copies from the source.
    if (::link(copy.c_str(), part.c_str()) != 0) {
      return copy_file_with_progress(reporter, cancel, source, target, counter, total);
    }
    fs::rename(part, target, error);
    if (error) {
      std::error_code ignored;
      fs::remove(part, ignored);
      return failed_on(reporter, target, msg::os_error_text(error));
    }
  }
  counter += size;
  reporter.emit_throttled(counter, total);
  return {};
}

}  // namespace ardevo
