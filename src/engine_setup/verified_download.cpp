/*
 * Downloads an engine archive into a part file next to its destination and checks the length and
 * the SHA-256 digest against the record. The part file is renamed into place only when both match.
 * Attempt holds the state of one try and is filled in by the HTTP callbacks: the start callback
 * opens and empties the part file, and the piece callback hashes each piece, writes it and sends
 * throttled progress. fetch_engine_archive skips the download when the destination already matches
 * the record. Otherwise it tries up to three times, removing the part file after each failure and
 * pausing two seconds between tries unless a cancel comes first.
 */
#include "engine_setup/verified_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "engine_setup/engine_root.h"
#include "engine_setup/file_copy.h"
#include "engine_setup/messages.h"
#include "core/handles.h"
#include "platform/http_get.h"
#include "platform/sha256.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace msg = engine_messages;

constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kRetryPause{2000};
// The read buffer for hashing a file: 1 << 20 = 1,048,576 bytes.
constexpr std::size_t kBlock = 1 << 20;

// One attempt's temporary file, digest and count.
struct Attempt {
  const EngineDownload& record;
  const fs::path& part;
  EngineProgressReporter& reporter;
  UniqueFd file;
  Sha256 digest;
  std::uint64_t received = 0;

  // A body of another length than the record's is refused as corrupted as
  // soon as that is known, so a wrong or hostile answer cannot fill the disk.
  std::expected<void, std::string> start(std::uint64_t length) {
    // A length of 0 is not refused here; a wrong size is then caught piece by piece in write() and
    // by the final comparison.
    if (length != 0 && length != record.size) {
      return std::unexpected(msg::download_corrupt(record.file_name));
    }
    // O_TRUNC makes a retry start from an empty file, and the file is readable only by its owner
    // (mode 0600).
    file = UniqueFd(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (file.get() < 0) return std::unexpected(msg::text(msg::DISK_WRITE, msg::os_error_text(errno)));
    return {};
  }

  std::expected<void, std::string> write(std::string_view piece) {
    // received never exceeds record.size, so the subtraction cannot wrap. With a size of 100 and
    // 90 bytes received, a 20-byte piece is refused because 20 > 10.
    if (piece.size() > record.size - received) {
      return std::unexpected(msg::download_corrupt(record.file_name));
    }
    digest.update(piece);
    while (!piece.empty()) {
      // write() may store only part of a piece, so the loop continues with the rest and retries
      // when the call is interrupted.
      const ssize_t n = ::write(file.get(), piece.data(), piece.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(msg::text(msg::DISK_WRITE, msg::os_error_text(errno)));
      }
      received += static_cast<std::uint64_t>(n);
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
    // The clamp keeps the reported count within the total.
    reporter.emit_throttled(std::min(received, record.size), record.size);
    return {};
  }
};

std::expected<void, std::string> download_verified(EngineProgressReporter& reporter,
                                                   const std::atomic<bool>& cancel,
                                                   const EngineDownload& record,
                                                   const fs::path& part) {
  // A new Attempt for each try restarts the digest and the byte count.
  Attempt attempt{record, part, reporter, UniqueFd(), Sha256(), 0};
  const HttpGetHandlers handlers{
      .on_start = [&](std::uint64_t length) { return attempt.start(length); },
      .on_piece = [&](std::string_view piece) { return attempt.write(piece); },
      .should_stop = [&] { return cancel.load(); },
  };
  // The callbacks capture attempt by reference; it lives until http_get_stream returns.
  auto got = http_get_stream(record.url, {.user_agent = "Ardevo"}, handlers);
  if (!got) {
    const HttpGetError& error = got.error();
    switch (error.kind) {
      case HttpGetFailure::client:
      case HttpGetFailure::request:
        return std::unexpected(msg::download_failed(record.file_name, error.text));
      case HttpGetFailure::partway:
        return std::unexpected(msg::text(msg::DOWNLOAD_STOPPED, error.text));
      case HttpGetFailure::stopped:
        return std::unexpected(msg::text(msg::CANCELLED));
      case HttpGetFailure::local:
        return std::unexpected(error.text);
    }
  }
  // Closing explicitly catches an error that only shows up at close. release() stops UniqueFd from
  // closing the descriptor a second time.
  if (attempt.file && ::close(attempt.file.release()) != 0) {
    return std::unexpected(msg::text(msg::DISK_WRITE, msg::os_error_text(errno)));
  }
  // The length and the digest text must both match the record; a download of the right size with
  // any other content is reported as corrupted.
  if (attempt.received != record.size || attempt.digest.hex_digest() != record.sha256) {
    return std::unexpected(msg::download_corrupt(record.file_name));
  }
  return {};
}

// Waits out the pause between attempts; false when a cancel came first.
bool pause_unless_cancelled(const std::atomic<bool>& cancel) {
  const auto until = std::chrono::steady_clock::now() + kRetryPause;
  // The cancel flag is checked every 50 ms, so a cancel ends the two-second pause within about
  // that time.
  while (std::chrono::steady_clock::now() < until) {
    if (cancel.load()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !cancel.load();
}

}  // namespace

// Returns nullopt when the file cannot be opened or read, and nullopt never equals a record's
// digest.
std::optional<std::string> sha256_of_file(const fs::path& path) {
  UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return std::nullopt;
  Sha256 digest;
  std::string buffer(kBlock, '\0');
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    digest.update({buffer.data(), static_cast<std::size_t>(got)});
  }
  return digest.hex_digest();
}

std::expected<void, std::string> fetch_engine_archive(EngineProgressReporter& reporter,
                                                      const std::atomic<bool>& cancel,
                                                      std::string label,
                                                      const EngineDownload& record,
                                                      const fs::path& destination) {
  reporter.begin_step(std::move(label), record.size);
  std::error_code error;
  // The !error check covers a failing file_size, whose returned value would be meaningless.
  if (fs::is_regular_file(destination, error) && fs::file_size(destination, error) == record.size &&
      !error && sha256_of_file(destination) == record.sha256) {
    // Sends the full count so a step that needed no download still shows as complete.
    reporter.emit(record.size, record.size);
    return {};
  }
  if (auto made = create_folder_tree(destination.parent_path()); !made) {
    return std::unexpected(msg::os_error_text(made.error()));
  }
  const fs::path part = part_file_of(destination);
  for (int attempt = 1;; ++attempt) {
    auto downloaded = download_verified(reporter, cancel, record, part);
    if (downloaded) {
      // The archive appears under its final name only after verification, so a file under that
      // name is never a partial download.
      fs::rename(part, destination, error);
      if (error) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return std::unexpected(msg::os_error_text(error));
      }
      return {};
    }
    fs::remove(part, error);
    // A cancel returns the attempt's own error without pausing. For example, after failures on
    // tries 1 and 2 and two pauses, a third failure returns that try's error.
    if (cancel.load() || attempt == kAttempts) return downloaded;
    if (!pause_unless_cancelled(cancel)) return std::unexpected(msg::text(msg::CANCELLED));
  }
}

}  // namespace ardevo
