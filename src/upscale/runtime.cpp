/*
 * Finds or installs the upscaling engine. ensure_upscale_runtime first looks for an engine folder
 * beside the executable, then the app-data runtime folder. Only when the runtime folder lacks the
 * program or a model file does it download the archive, unpack it, move the program to the
 * folder's top and copy the model files into "models". One process-wide mutex serializes installs,
 * and readiness is checked again after taking it. Download and unzip failures are turned into
 * upscale_text messages.
 */
#include "upscale/runtime.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include "core/ascii.h"
#include "core/messages.h"
#include "platform/http_download.h"
#include "files/files.h"
#include "files/zip_extract.h"
#include "platform/folders.h"
#include "upscale/job_state.h"
#include "upscale/models.h"
#include "upscale/upscale_messages.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace text = upscale_text;

// User-Agent header sent with the engine download.
constexpr const char* kUserAgent = "Ardevo/0.1";

// One engine download at a time in the whole process; a second caller waits
// and then finds the engine ready.
std::mutex& runtime_download_lock() {
  static std::mutex lock;
  return lock;
}

bool is_file(const fs::path& path) {
  std::error_code error;
  const auto status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

// Compares byte by byte after tolower on each byte; ranges::equal also requires equal lengths.
bool equals_ascii_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

std::optional<fs::path> executable_side_engine() {
  std::error_code error;
  // /proc/self/exe is the Linux link to the running executable. A read error, or a path with no
  // parent, gives no engine.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error || !self.has_parent_path()) return std::nullopt;
  const fs::path folder = self.parent_path() / "realesrgan";
  if (is_file(folder / UPSCALER_PROGRAM)) return folder;
  return std::nullopt;
}

// Before checking, copies model files found elsewhere under the folder into "models", so a folder
// holding them in a nested layout can count as ready.
bool engine_ready(const fs::path& folder) {
  if (!is_file(folder / UPSCALER_PROGRAM)) return false;
  ensure_upscale_models(folder);
  return std::ranges::all_of(UPSCALE_MODEL_FILES, [&](std::string_view name) {
    return is_file(folder / "models" / name);
  });
}

// ended_early reports the byte counts from the last progress callback, and too_large reports the
// configured limit, instead of the cause text. An unlisted kind falls back to the generic download
// text.
std::string download_error_text(const DownloadFailure& failure, const DownloadProgress& last) {
  switch (failure.kind) {
    case DownloadFailureKind::client: return text::http_client_failed(failure.cause);
    case DownloadFailureKind::request: return text::download_failed(failure.cause);
    case DownloadFailureKind::local_file: return text::file_create_failed(failure.cause);
    case DownloadFailureKind::partway: return text::download_failed_partway(failure.cause);
    case DownloadFailureKind::ended_early:
      return text::download_ended_early(last.received, last.total);
    case DownloadFailureKind::digest: return text::download_digest_mismatch();
    case DownloadFailureKind::too_large: return text::download_too_large(UPSCALER_ARCHIVE_SIZE_LIMIT);
    case DownloadFailureKind::canceled: return text::canceled();
  }
  return text::download_failed(failure.cause);
}

std::string unpack_error_text(const ZipFailure& failure) {
  switch (failure.step) {
    case ZipStep::open_archive: return text::zip_open_failed(failure.cause);
    case ZipStep::read_archive: return text::zip_read_failed(failure.cause);
    case ZipStep::read_entry: return text::zip_entry_unreadable(failure.cause);
    case ZipStep::create_folder: return text::folder_create_failed(failure.cause);
    case ZipStep::create_file: return text::extracted_file_create_failed(failure.cause);
    // extract uses the generic extraction text below.
    case ZipStep::extract: break;
  }
  return text::extraction_failed(failure.cause);
}

std::expected<void, std::string> download_engine(UpscaleJobState& state,
                                                 const UpscaleReporter& reporter,
                                                 const UpscalerSource& source,
                                                 const fs::path& folder, const fs::path& archive) {
  reporter.emit(UPSCALE_PROGRESS_EVENT,
                {"download", text::downloading_engine(), 0, false, std::nullopt});
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(text::download_folder_failed(os_error_text(error)));

  DownloadProgress last;
  DownloadRequest request{.url = source.url,
                          .sha256 = lower_ascii(source.sha256),
                          .user_agent = kUserAgent,
                          .target = archive,
                          .size_limit = UPSCALER_ARCHIVE_SIZE_LIMIT};
  // last is updated even on the first progress call, which sends no event.
  request.on_progress = [&](const DownloadProgress& progress) {
    last = progress;
    if (progress.first) return;
    reporter.emit(UPSCALE_PROGRESS_EVENT,
                  {"download", text::downloading_label(),
                   download_percent(progress.received, progress.total), false, std::nullopt});
  };
  // Passed to the download as its cancel check; it reads the same flag cancel_upscale sets.
  request.canceled = [&state] { return state.cancel.load(); };
  auto downloaded = download_to_file(request);
  if (!downloaded) {
    // A partial or refused archive is never kept: the next call starts afresh.
    fs::remove(archive, error);
    return std::unexpected(download_error_text(downloaded.error(), last));
  }
  return {};
}

std::expected<void, std::string> unpack_engine(const fs::path& folder, const fs::path& archive) {
  auto unpacked = unzip_into_folder(archive.string(), folder.string(),
                                    extraction_byte_limit(folder.string()));
  if (!unpacked) return std::unexpected(unpack_error_text(unpacked.error()));
  std::error_code error;
  // The archive is deleted only after a successful unpack; a removal error is ignored.
  fs::remove(archive, error);
  const fs::path target = folder / UPSCALER_PROGRAM;
  // When the archive put the program in a subfolder, the program is moved to the folder's top. If
  // the search returns the target itself, nothing moves. Directory order is unspecified, so with
  // several copies any one may be picked.
  if (auto found = find_file_named(folder, UPSCALER_PROGRAM); found && *found != target) {
    if (auto installed = install_engine_executable(*found, target); !installed) return installed;
  }
  ensure_upscale_models(folder);
  if (!is_file(target)) return std::unexpected(text::engine_extract_failed());
  // Archives made elsewhere carry no modes; the program must run.
  fs::permissions(target, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, error);
  return {};
}

}  // namespace

std::expected<fs::path, std::string> upscale_runtime_dir() {
  const fs::path folder = app_data_dir() / "realesrgan";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(text::runtime_folder_failed(os_error_text(error)));
  return folder;
}

// Example: 30 of 120 bytes gives 25. An unknown total of 0 shows 5. The result is capped at 99,
// below the 100 that the final event sends.
double download_percent(std::uint64_t received, std::uint64_t total) {
  const double percent =
      total != 0 ? static_cast<double>(received) / static_cast<double>(total) * 100 : 5;
  return std::min(percent, 99.0);
}

std::expected<fs::path, std::string> ensure_upscale_runtime(UpscaleJobState& state,
                                                            const UpscaleReporter& reporter,
                                                            const UpscalerSource& source) {
  if (auto beside = executable_side_engine()) return *beside;
  auto folder = upscale_runtime_dir();
  if (!folder) return folder;
  // This first check runs without the lock. It runs again after locking, so a caller that waited
  // on another's download returns that install instead of downloading again.
  if (engine_ready(*folder)) return folder;

  std::scoped_lock guard(runtime_download_lock());
  if (engine_ready(*folder)) return folder;
  const fs::path archive = *folder / UPSCALER_ARCHIVE_NAME;
  if (auto downloaded = download_engine(state, reporter, source, *folder, archive); !downloaded) {
    return std::unexpected(downloaded.error());
  }
  if (auto unpacked = unpack_engine(*folder, archive); !unpacked) {
    return std::unexpected(unpacked.error());
  }
  return folder;
}

// Best effort: errors creating the folder or copying are ignored, and a name not found stays
// missing for engine_ready or check_upscale_model_files to report.
void ensure_upscale_models(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder / "models", error);
  for (std::string_view name : UPSCALE_MODEL_FILES) {
    const fs::path target = folder / "models" / name;
    if (is_file(target)) continue;
    if (auto found = find_file_named(folder, name)) {
      fs::copy_file(*found, target, fs::copy_options::overwrite_existing, error);
    }
  }
}

// Depth-first search with an explicit stack, returning the first match at any depth, root
// included. A folder that can't be read is skipped. A symlink to a directory is not entered and is
// compared by name like a file. Names match ignoring ASCII case.
std::optional<fs::path> find_file_named(const fs::path& root, std::string_view name) {
  std::vector<fs::path> stack{root};
  while (!stack.empty()) {
    const fs::path folder = std::move(stack.back());
    stack.pop_back();
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) continue;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
      if (error) break;
      const fs::directory_entry& entry = *entries;
      std::error_code kind_error;
      if (entry.is_directory(kind_error) && !entry.is_symlink(kind_error)) {
        stack.push_back(entry.path());
      } else if (equals_ascii_ignoring_case(entry.path().filename().string(), name)) {
        return entry.path();
      }
    }
  }
  return std::nullopt;
}

std::expected<void, std::string> install_engine_executable(const fs::path& found,
                                                           const fs::path& target) {
  std::error_code error;
  // Tries a rename first. On any rename error, such as a move across file systems, it falls back
  // to a copy, which leaves the found file in place.
  fs::rename(found, target, error);
  if (error) {
    fs::copy_file(found, target, fs::copy_options::overwrite_existing, error);
    if (error) return std::unexpected(text::install_executable_failed(os_error_text(error)));
  }
  return {};
}

std::expected<void, std::string> check_upscale_model_files(const fs::path& folder,
                                                           std::string_view model,
                                                           std::uint32_t scale) {
  auto files = upscale_model_files(model, scale);
  if (!files) return std::unexpected(files.error());
  // Checks the .param file and then the .bin file, and names the first one missing.
  for (const std::string& name : {files->first, files->second}) {
    if (!is_file(folder / "models" / name)) {
      return std::unexpected(text::model_file_missing(name));
    }
  }
  return {};
}

}  // namespace ardevo
