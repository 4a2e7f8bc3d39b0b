/*
 * Provisions ffmpeg under one process-wide mutex. ensure_ffmpeg_installed checks availability
 * before and after taking the lock, so a caller that waited returns at once if another has already
 * succeeded. provision validates the source, makes the runtime folder, downloads with up to three
 * attempts two seconds apart, unpacks, checks that ffmpeg now starts, and reports "unpack" and
 * "done"; the caller reports "error".
 */
#include "ffmpeg/provisioning.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/ascii.h"
#include "ffmpeg/build_unpack.h"
#include "ffmpeg/ffmpeg.h"
#include "ffmpeg/ffmpeg_messages.h"
#include "ffmpeg/progress.h"
#include "platform/http_get.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace msg = ffmpeg_messages;

constexpr int kDownloadAttempts = 3;
constexpr std::chrono::seconds kRetryPause{2};

// Guards the whole provisioning, process-wide.
std::mutex& ffmpeg_install_lock() {
  static std::mutex lock;
  return lock;
}

std::expected<void, std::string> download_with_retries(const FfmpegSource& source,
                                                       const fs::path& archive) {
  for (int attempt = 1;; ++attempt) {
    auto downloaded = download_ffmpeg_archive(source, archive);
    if (downloaded) return {};
    // The partial archive is removed only after the last attempt; earlier failures leave it for
    // the next download to replace.
    if (attempt == kDownloadAttempts) {
      std::error_code ignored;
      fs::remove(archive, ignored);
      return downloaded;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

// Steps after the lock: source, folder, download, unpack, check. A source
// without an address or a pin is refused before anything is made or asked.
std::expected<void, std::string> provision(const FfmpegSource& source) {
  if (source.url.empty()) return std::unexpected(std::string(msg::DOWNLOAD_NOT_CONFIGURED));
  if (!is_sha256_hex(source.sha256)) return std::unexpected(std::string(msg::DOWNLOAD_NOT_PINNED));
  auto runtime_dir = ffmpeg_runtime_dir();
  if (!runtime_dir) return std::unexpected(std::string(msg::NO_LOCAL_APP_DATA));
  std::error_code error;
  fs::create_directories(*runtime_dir, error);
  if (error) return std::unexpected(msg::os_error_text(error));
  // The archive is named after the URL's file name, whose extension later decides between the ZIP
  // and TAR wording of read errors.
  const std::string archive_name = url_file_name(source.url);
  if (archive_name.empty()) return std::unexpected(std::string(msg::INVALID_URL));
  const fs::path archive = *runtime_dir / archive_name;

  if (auto downloaded = download_with_retries(source, archive); !downloaded) return downloaded;
  report_ffmpeg_progress({"unpack", 0, 0});
  auto unpacked = unpack_ffmpeg_build(archive, *runtime_dir);
  fs::remove(archive, error);
  if (!unpacked) return unpacked;
  if (!ffmpeg_available()) return std::unexpected(std::string(msg::NOT_STARTABLE));
  report_ffmpeg_progress({"done", 0, 0});
  return {};
}

}  // namespace

FfmpegSource ffmpeg_source(const FfmpegReady& ready) {
  FfmpegSource source = ready.download_source.value_or(
      FfmpegSource{std::string(FFMPEG_ARCHIVE_URL), std::string(FFMPEG_ARCHIVE_SHA256)});
  // Pins are compared as lower-case hex, so an upper-case pin is normalised here.
  source.sha256 = lower_ascii(source.sha256);
  return source;
}

std::expected<void, std::string> ensure_ffmpeg_installed(const FfmpegSource& source) {
  if (ffmpeg_available()) return {};
  std::scoped_lock guard(ffmpeg_install_lock());
  // Checked again under the lock: a caller that waited while another provisioned returns without
  // downloading.
  if (ffmpeg_available()) return {};
  auto result = provision(source);
  if (!result) report_ffmpeg_progress({"error", 0, 0});
  return result;
}

}  // namespace ardevo
