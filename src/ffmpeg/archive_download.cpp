/*
 * Runs a single download of the build archive through download_to_file, with the SHA-256 pin
 * passed in the request, and turns each failure kind into one English message. Progress callbacks
 * are thinned by a ProgressThrottle and forwarded as "download" reports.
 */
#include "ffmpeg/archive_download.h"

#include "core/messages.h"
#include "ffmpeg/ffmpeg_messages.h"
#include "ffmpeg/progress.h"

namespace ardevo {

namespace msg = ffmpeg_messages;

std::expected<void, std::string> download_ffmpeg_archive(const FfmpegSource& source,
                                                         const std::filesystem::path& archive) {
  ProgressThrottle throttle(ProgressThrottle::Clock::now());
  DownloadRequest request{.url = source.url,
                          .sha256 = source.sha256,
                          .user_agent = "Ardevo",
                          .target = archive};
  request.on_progress = [&throttle](const DownloadProgress& progress) {
    // The first and last reports always go out, so the page sees the start and the final count;
    // between them, at most one goes out per 250 ms interval.
    if (progress.first || progress.last || throttle.due(ProgressThrottle::Clock::now())) {
      report_ffmpeg_progress({"download", progress.received, progress.total});
    }
  };
  auto downloaded = download_to_file(request);
  if (downloaded) return {};
  const DownloadFailure& failure = downloaded.error();
  switch (failure.kind) {
    case DownloadFailureKind::client:
    case DownloadFailureKind::local_file:
    case DownloadFailureKind::too_large:
      // These kinds carry a complete message of their own, so the cause is used alone; an empty
      // cause falls back to the generic wording.
      return std::unexpected(failure.cause.empty() ? std::string(msg::DOWNLOAD_FAILED)
                                                   : failure.cause);
    case DownloadFailureKind::request:
    case DownloadFailureKind::canceled:
      return std::unexpected(with_cause(msg::DOWNLOAD_FAILED, failure.cause));
    case DownloadFailureKind::partway:
      return std::unexpected(with_cause(msg::DOWNLOAD_FAILED_PARTWAY, failure.cause));
    case DownloadFailureKind::ended_early:
      return std::unexpected(std::string(msg::DOWNLOAD_ENDED_EARLY));
    case DownloadFailureKind::digest:
      return std::unexpected(std::string(msg::DIGEST_MISMATCH));
  }
  // Reached only for a kind value outside the listed cases.
  return std::unexpected(std::string(msg::DOWNLOAD_FAILED));
}

}  // namespace ardevo
