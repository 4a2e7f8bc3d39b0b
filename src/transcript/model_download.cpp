/*
 * Downloads the Whisper model when its file is missing and reports whether it is present. The
 * transfer writes to a ".partial" file beside the model and emits throttled progress between 2 and
 * 35 percent. Each download failure kind is mapped to a job error text. The finished file must
 * pass the Whisper model check before it is renamed into place, so a failed or foreign body never
 * takes the model's name.
 */
#include "transcript/model_download.h"

#include <algorithm>

#include "core/file_checks.h"
#include "core/messages.h"
#include "platform/http_download.h"
#include "transcript/download_throttle.h"
#include "transcript/messages.h"
#include "whisper_pieces/messages.h"
#include "whisper_pieces/model_file_check.h"

namespace ardevo {

namespace {

namespace fs = std::filesystem;
namespace msg = transcript_messages;

constexpr const char* USER_AGENT = "Ardevo/0.1";

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// file_created picks a write failure over a create failure for local file errors. The digest and
// too_large kinds fall through to the generic download failure text.
std::string failure_text(const DownloadFailure& failure, bool file_created) {
  switch (failure.kind) {
    case DownloadFailureKind::client: return text(msg::HTTP_CLIENT_FAILED, failure.cause);
    case DownloadFailureKind::request: return text(msg::DOWNLOAD_FAILED, failure.cause);
    case DownloadFailureKind::local_file:
      return text(file_created ? msg::FILE_WRITE_FAILED : msg::FILE_CREATE_FAILED, failure.cause);
    case DownloadFailureKind::partway: return text(msg::DOWNLOAD_FAILED_PARTWAY, failure.cause);
    case DownloadFailureKind::ended_early: return text(msg::DOWNLOAD_CUT_OFF);
    case DownloadFailureKind::canceled: return text(msg::CANCELED);
    case DownloadFailureKind::digest:
    case DownloadFailureKind::too_large: break;
  }
  return text(msg::DOWNLOAD_FAILED, failure.cause);
}

}  // namespace

bool whisper_model_present(const fs::path& model_path) { return is_existing_regular_file(model_path); }

std::expected<void, std::string> download_whisper_model(const TranscriptEmitter& emit,
                                                        const std::atomic<bool>& cancel,
                                                        const fs::path& model_path, const std::string& url) {
  emit({"download", text(msg::DOWNLOADING_MODEL), 2.0, false, std::nullopt, std::nullopt});
  std::error_code error;
  fs::create_directories(model_path.parent_path(), error);
  if (error) return std::unexpected(text(msg::DOWNLOAD_FOLDER_FAILED, os_error_text(error)));
  fs::path partial = model_path;
  partial += ".partial";
  // A leftover partial file from an earlier attempt is removed so the download starts fresh.
  remove_quietly(partial);

  DownloadThrottle throttle;
  bool created = false;
  DownloadRequest request;
  request.url = url;
  request.user_agent = USER_AGENT;
  request.target = partial;
  request.canceled = [&cancel] { return cancel.load(); };
  request.on_progress = [&](const DownloadProgress& progress) {
    // The first piece marks the file as created, which failure_text uses to tell write errors from
    // create errors.
    if (progress.first) created = true;
    // The first and last pieces, and any piece inside the throttle window, emit nothing.
    if (progress.first || progress.last || !throttle.due()) return;
    // Maps the received bytes onto 0 to 35 percent. For example, 100 MB of 400 MB gives 8.75; with
    // no announced total, a flat 5 is shown.
    const double percent =
        progress.total ? std::min(35.0, static_cast<double>(progress.received) /
                                            static_cast<double>(progress.total) * 35.0)
                       : 5.0;
    emit({"download", msg::model_download_progress(progress.received), percent, false, std::nullopt,
          std::nullopt});
  };
  if (auto downloaded = download_to_file(request); !downloaded) {
    const auto kind = downloaded.error().kind;
    // Only canceled or cut-off transfers delete the partial file here. Other failures leave it,
    // and the next attempt removes it before starting.
    if (kind == DownloadFailureKind::canceled || kind == DownloadFailureKind::ended_early) {
      remove_quietly(partial);
    }
    return std::unexpected(failure_text(downloaded.error(), created));
  }
  // A server that announces no length, or a page standing in for the file
  // (a captive portal), must not leave a model that fails every later job.
  if (auto checked = check_whisper_model_file(partial); !checked) {
    remove_quietly(partial);
    // A truncated file is reported as a cut-off download, telling the user to try again.
    if (checked.error().fault == ModelFileFault::truncated) return std::unexpected(text(msg::DOWNLOAD_CUT_OFF));
    return std::unexpected(text(msg::DOWNLOAD_FAILED, whisper_messages::model_file_problem(checked.error())));
  }
  // The rename is the last step, so the model path only ever receives a file that passed the
  // check.
  fs::rename(partial, model_path, error);
  if (error) return std::unexpected(text(msg::MODEL_INSTALL_FAILED, os_error_text(error)));
  return {};
}

}  // namespace ardevo
