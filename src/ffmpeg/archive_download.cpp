#include "ffmpeg/archive_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>

#include "core/handles.h"
#include "core/messages.h"
#include "ffmpeg/ffmpeg_messages.h"
#include "ffmpeg/progress.h"
#include "platform/sha256.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace msg = ffmpeg_messages;

std::string errno_text() { return msg::system_error_text({errno, std::system_category()}); }

// The archive file and what has been written to it.
struct ArchiveSink {
  fs::path archive;
  UniqueFd file;
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  ProgressThrottle throttle{ProgressThrottle::Clock::now()};
  std::optional<Sha256> digest;

  void report() { report_ffmpeg_progress({"download", downloaded, total}); }

  std::expected<void, std::string> start(std::uint64_t length) {
    total = length;
    const int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(errno_text());
    file = UniqueFd(fd);
    throttle = ProgressThrottle(ProgressThrottle::Clock::now());
    report();
    return {};
  }

  std::expected<void, std::string> write(std::string_view piece) {
    while (!piece.empty()) {
      const ssize_t n = ::write(file.get(), piece.data(), piece.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(errno_text());
      }
      if (digest) digest->update(piece.substr(0, static_cast<std::size_t>(n)));
      downloaded += static_cast<std::uint64_t>(n);
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
    if (throttle.due(ProgressThrottle::Clock::now())) report();
    return {};
  }
};

}  // namespace

std::expected<void, std::string> download_ffmpeg_archive(const FfmpegSource& source,
                                                         const fs::path& archive) {
  ArchiveSink sink;
  sink.archive = archive;
  if (!source.sha256.empty()) sink.digest.emplace();

  HttpGetHandlers handlers{
      .on_start = [&](std::uint64_t length) { return sink.start(length); },
      .on_piece = [&](std::string_view piece) { return sink.write(piece); },
      .should_stop = {},
  };
  auto got = http_get_stream(source.url, {.user_agent = "Ardevo"}, handlers);
  if (!got) {
    const HttpGetError& error = got.error();
    switch (error.kind) {
      case HttpGetFailure::local:
        return std::unexpected(error.text);
      case HttpGetFailure::partway:
        if (error.cut_short) return std::unexpected(std::string(msg::kDownloadEndedEarly));
        return std::unexpected(with_cause(msg::kDownloadFailedPartway, error.text));
      case HttpGetFailure::request:
      case HttpGetFailure::stopped:
        return std::unexpected(with_cause(msg::kDownloadFailed, error.text));
    }
  }
  sink.report();
  if (auto error = sink.file.close()) return std::unexpected(msg::system_error_text(error));
  if (sink.digest && sink.digest->hex_digest() != source.sha256) {
    return std::unexpected(std::string(msg::kDigestMismatch));
  }
  return {};
}

}  // namespace ardevo
