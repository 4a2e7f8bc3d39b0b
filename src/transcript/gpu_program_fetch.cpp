// Where the GPU transcription program lives, and its download when it is
// nowhere: streamed to a partial file, checked against the pinned SHA-256,
// renamed into place and made executable.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>

#include "core/file_checks.h"
#include "core/messages.h"
#include "platform/folders.h"
#include "platform/http_download.h"
#include "platform/sha256.h"
#include "transcript/download_throttle.h"
#include "transcript/gpu_program.h"
#include "transcript/messages.h"
#include "transcript/transcript.h"

#ifndef ARDEVO_GPU_PROGRAM_URL
#define ARDEVO_GPU_PROGRAM_URL ""
#endif
#ifndef ARDEVO_GPU_PROGRAM_SHA256
#define ARDEVO_GPU_PROGRAM_SHA256 ""
#endif

namespace ardevo {

namespace {

namespace fs = std::filesystem;

constexpr const char* USER_AGENT = "Ardevo/0.1";

// Builds a failed-kind error; canceled errors are built where they occur, with empty text.
GpuRunError failed(std::string text) { return {GpuRunError::Kind::failed, std::move(text)}; }

// Hashes the file in 64 KiB chunks; the loop condition also takes the last short chunk, where read
// fails but gcount is still above zero. Used only to name the digest that actually arrived.
std::string file_digest(const fs::path& path) {
  Sha256 digest;
  std::ifstream file(path, std::ios::binary);
  std::array<char, 64 * 1024> buffer{};
  while (file.read(buffer.data(), buffer.size()) || file.gcount() > 0) {
    digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(file.gcount())));
  }
  return digest.hex_digest();
}

// The client's and the system's texts; transfer failures behind "download: ".
std::string download_failure_text(const DownloadFailure& failure) {
  // Canceled and digest failures are handled before this is called, so they fall to the default
  // branch only in principle; every other kind not listed passes its cause through unchanged.
  switch (failure.kind) {
    case DownloadFailureKind::request:
    case DownloadFailureKind::partway:
      return "download: " + failure.cause;
    case DownloadFailureKind::ended_early:
      return "download: the transfer ended before all announced bytes came";
    default:
      return failure.cause;
  }
}

// Downloads the program to `program`, through the partial file beside it.
std::expected<void, GpuRunError> download_gpu_program(const TranscriptEmitter& emit,
                                                      const std::atomic<bool>& cancel,
                                                      const GpuProgramSource& source,
                                                      const fs::path& program) {
  // The folder is made first, and a partial file left from an earlier attempt is removed with its
  // error ignored; later checks of `error` follow only calls that reassign it.
  std::error_code error;
  fs::create_directories(program.parent_path(), error);
  if (error) return std::unexpected(failed(os_error_text(error)));
  const fs::path partial = program.parent_path() / GPU_PROGRAM_PARTIAL_NAME;
  fs::remove(partial, error);

  // Both source checks come before any network traffic, so a missing address or digest fails
  // without a request.
  if (source.url.empty()) {
    return std::unexpected(failed("download: no download address is set for the GPU transcription program"));
  }
  // A program is run only when its bytes match a pinned digest.
  if (!is_sha256_hex(source.sha256)) {
    return std::unexpected(failed("download: no valid SHA-256 is set for the GPU transcription program"));
  }
  DownloadThrottle throttle;
  DownloadRequest request;
  request.url = source.url;
  request.sha256 = source.sha256;
  request.user_agent = USER_AGENT;
  request.target = partial;
  // The download client polls this to stop partway; the job's cancel flag is read directly.
  request.canceled = [&cancel] { return cancel.load(); };
  request.on_progress = [&](const DownloadProgress& progress) {
    // The first and last progress reports emit nothing, and throttle.due() is asked only for the
    // rest, so only emitted events count as the last one. A known total maps onto 38..44: half
    // received gives 38 + 6 × 0.5 = 41; an unknown total shows a fixed 40.
    if (progress.first || progress.last || !throttle.due()) return;
    const double percent =
        progress.total ? 38.0 + 6.0 * static_cast<double>(progress.received) / static_cast<double>(progress.total)
                       : 40.0;
    emit({"download", transcript_messages::gpu_program_download_progress(progress.received), percent, false,
          std::nullopt, std::nullopt});
  };
  // The digest in the request makes the client check the bytes itself and report a mismatch as the
  // digest failure kind.
  auto downloaded = download_to_file(request);
  if (!downloaded) {
    const DownloadFailure& failure = downloaded.error();
    if (failure.kind == DownloadFailureKind::canceled) {
      fs::remove(partial, error);
      return std::unexpected(GpuRunError{GpuRunError::Kind::canceled, {}});
    }
    // The partial file is hashed before it is removed, so the message names the digest that came
    // instead of the pinned one.
    if (failure.kind == DownloadFailureKind::digest) {
      const std::string actual = file_digest(partial);
      fs::remove(partial, error);
      return std::unexpected(failed("the downloaded program doesn't match (sha256 " + actual + ")"));
    }
    // Other failures leave the partial file in place; the next download attempt removes it before
    // starting.
    return std::unexpected(failed(download_failure_text(failure)));
  }
  // Only bytes that passed the digest check are renamed to the program's name; the partial file
  // sits in the same folder, so this is a rename within one directory.
  fs::rename(partial, program, error);
  if (error) return std::unexpected(failed(os_error_text(error)));
  // Mode 0755 lets the owner read, write and run the program and everyone else read and run it.
  if (::chmod(program.c_str(), 0755) != 0) return std::unexpected(failed(os_error_text(errno)));
  return {};
}

}  // namespace

// The address and pinned digest come from build-time definitions; download_gpu_program checks both
// before any transfer.
GpuProgramSource built_in_gpu_program_source() {
  return {ARDEVO_GPU_PROGRAM_URL, ARDEVO_GPU_PROGRAM_SHA256};
}

std::expected<fs::path, std::string> gpu_program_path() {
  auto dir = whisper_runtime_dir();
  if (!dir) return std::unexpected(dir.error());
  return *dir / "gpu" / GPU_PROGRAM_NAME;
}

std::optional<fs::path> installed_gpu_program() {
  if (auto folder = executable_folder()) {
    if (const fs::path beside = *folder / GPU_PROGRAM_NAME; is_existing_regular_file(beside)) return beside;
  }
  if (auto downloaded = gpu_program_path(); downloaded && is_existing_regular_file(*downloaded)) return *downloaded;
  return std::nullopt;
}

GpuRunResult transcribe_with_gpu_program(const TranscriptEmitter& emit, const std::atomic<bool>& cancel,
                                         const GpuProgramSource& source, const fs::path& model_path, std::span<const float> samples,
                                         const std::string& language) {
  // The download path is resolved even when a program sits beside the executable, since the
  // samples file goes into the same folder; failing to resolve it stops the GPU path either way.
  auto download_path = gpu_program_path();
  if (!download_path) return std::unexpected(failed(download_path.error()));
  std::optional<fs::path> program = installed_gpu_program();
  if (!program) {
    if (auto downloaded = download_gpu_program(emit, cancel, source, *download_path); !downloaded) {
      return std::unexpected(downloaded.error());
    }
    // After a successful download the program is the freshly renamed file at the download path.
    program = *download_path;
  }
  // The folder is created again here because it exists only if a download already ran.
  const fs::path pcm = download_path->parent_path() / GPU_PCM_FILE;
  std::error_code error;
  fs::create_directories(pcm.parent_path(), error);
  if (error) return std::unexpected(failed(os_error_text(error)));
  return run_gpu_program(emit, cancel, *program, pcm, model_path, samples, language);
}

}  // namespace ardevo
