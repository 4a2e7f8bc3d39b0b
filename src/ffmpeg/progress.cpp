/*
 * Keeps one process-wide progress callback, set once through call_once and published through an
 * atomic flag. Turns FfmpegProgress into the JSON payload of "ffmpeg-progress".
 */
#include "ffmpeg/progress.h"

#include <atomic>
#include <mutex>

#include "shell/shell.h"

namespace ardevo {
namespace {

// Written once by the setup hook, read by provisioning threads afterwards.
struct ProgressSlot {
  std::once_flag set_once;
  FfmpegProgressCallback callback;
  std::atomic<bool> installed{false};
};

ProgressSlot& progress_slot() {
  static ProgressSlot slot;
  return slot;
}

}  // namespace

nlohmann::ordered_json ffmpeg_progress_payload(const FfmpegProgress& progress) {
  // ordered_json keeps insertion order, so the keys appear in this order in the payload.
  return nlohmann::ordered_json{{"phase", progress.phase},
                                {"downloadedBytes", progress.downloaded_bytes},
                                {"totalBytes", progress.total_bytes}};
}

void set_ffmpeg_progress_callback(FfmpegProgressCallback callback) {
  auto& slot = progress_slot();
  std::call_once(slot.set_once, [&] {
    slot.callback = std::move(callback);
    // The release store comes after the callback assignment, so a reader that sees the flag
    // through an acquire load also sees the callback.
    slot.installed.store(true, std::memory_order_release);
  });
}

void report_ffmpeg_progress(const FfmpegProgress& progress) {
  auto& slot = progress_slot();
  // Reports made before the setup hook installs a callback are dropped silently.
  if (!slot.installed.load(std::memory_order_acquire) || !slot.callback) return;
  slot.callback(ffmpeg_progress_payload(progress));
}

void emit_ffmpeg_progress(Shell& shell, const nlohmann::ordered_json& payload) {
  try {
    shell.emit("ffmpeg-progress", payload);
  } catch (const std::exception&) {
    // A report that cannot be delivered is dropped.
  }
}

}  // namespace ardevo
