/*
 * Makes, or finds in a cache, a playable copy of a media file by running ffmpeg, and reports
 * conversion progress to the shell as events. playable_media_worker checks the source and locates
 * ffmpeg. It keys the cache by path, size and modification time, probes the streams and picks
 * remux or encode arguments. A non-empty cached copy is answered at once; otherwise ffmpeg writes
 * a partial file, and progress_percent turns its stdout progress lines into percent events. Only a
 * successful run is renamed to the cache name, after which 100 percent is sent and the cache is
 * pruned.
 */
#include "media_convert/playable_worker.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "core/file_checks.h"
#include "core/utf8_text.h"
#include "ffmpeg/ffmpeg.h"
#include "media/media_messages.h"
#include "media_convert/playable_args.h"
#include "media_convert/playable_cache.h"
#include "media_convert/playable_messages.h"
#include "platform/process.h"
#include "shell/shell.h"

namespace ardevo {
namespace fs = std::filesystem;
namespace {

// Progress text is small; errors at log level "error" are a few lines.
constexpr std::size_t CONVERSION_OUTPUT_CAP = 4 * 1024 * 1024;

// Folds seconds and nanoseconds into milliseconds, e.g. 5 s and 250000000 ns give 5250; a time
// before the epoch gives 0.
std::uint64_t modified_milliseconds(const struct stat& info) {
  if (info.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1'000'000;
}

// A missing or zero-length file does not count as a cached copy, so the conversion runs again.
bool is_usable_copy(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && info.st_size != 0;
}

void remove_quietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

std::string last_error_line(const std::string& errors) {
  const auto lines = split_output_lines(errors);
  if (lines.empty()) return {};
  return std::string(trim_unicode_whitespace(lines.back()));
}

}  // namespace

nlohmann::json playable_media_json(const PlayableMedia& media) {
  nlohmann::json answer;
  answer["path"] = media.path;
  answer["encoded"] = media.encoded;
  return answer;
}

void emit_playable_progress(Shell& shell, const std::string& source_path, double percent,
                            std::string_view mode) {
  nlohmann::json payload;
  payload["path"] = source_path;
  payload["percent"] = percent;
  payload["mode"] = mode;
  try {
    shell.emit(PLAYABLE_PROGRESS_EVENT, payload);
  } catch (const std::exception&) {
    // A progress event that cannot be delivered changes nothing.
  }
}

// Example: with a 200 s duration, "out_time_us=50000000" is 50 s, so 25. The cap of 99 leaves 100
// for the event sent once the copy is in place.
std::optional<double> progress_percent(std::string_view line, const MediaProbe& probe) {
  constexpr std::string_view prefix = "out_time_us=";
  if (line.size() < 12 || !line.starts_with(prefix) || !probe.duration_known) return std::nullopt;
  const std::string_view text = trim_unicode_whitespace(line.substr(prefix.size()));
  double microseconds = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), microseconds);
  // from_chars must consume the whole trimmed text, so a value with trailing characters or no
  // digits is refused.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  // Written as a negated comparison so that a zero, negative or NaN duration is refused before the
  // division.
  if (!(probe.duration_seconds > 0.0)) return std::nullopt;
  const double percent = microseconds / 1'000'000.0 / probe.duration_seconds * 100.0;
  return std::clamp(percent, 0.0, 99.0);
}

std::expected<PlayableMedia, std::string> playable_media_worker(Shell& shell,
                                                                const std::string& path,
                                                                bool audio_only,
                                                                const std::atomic<bool>& cancel) {
  if (!is_existing_regular_file(path)) return std::unexpected(playable_text::file_not_found());
  // Found once: every lookup runs "ffmpeg -version", which costs as much as the probe.
  auto working = find_working_ffmpeg();
  if (!working) {
    // Without a working ffmpeg, ensure_ffmpeg_blocking must succeed before resolve_ffmpeg_path
    // names the binary; its error is answered unchanged.
    if (auto ready = ensure_ffmpeg_blocking(); !ready) return std::unexpected(ready.error());
  }
  const std::string ffmpeg = working ? working->string() : resolve_ffmpeg_path().string();

  const fs::path folder = playable_cache_dir();
  std::error_code folder_error;
  fs::create_directories(folder, folder_error);
  if (folder_error) return std::unexpected(media_text::os_error(folder_error.value()));

  struct stat source {};
  if (::stat(path.c_str(), &source) != 0) return std::unexpected(media_text::os_error(errno));
  // Size and modification time are part of the key, so an edited source gets a new cache name
  // instead of a stale copy.
  const std::string key = playable_cache_key(path, static_cast<std::uint64_t>(source.st_size),
                                             modified_milliseconds(source));
  const fs::path cache_file = folder / playable_file_name(key, audio_only);

  // The probe runs before the cache lookup because the answer for a cached copy also reports
  // whether it was encoded.
  auto probe = probe_media_streams(ffmpeg, path);
  if (!probe) return std::unexpected(probe.error());
  if (!probe->video_codec && !probe->audio_codec) {
    return std::unexpected(playable_text::no_playable_streams());
  }
  const bool no_video = audio_only || !probe->video_codec;
  const PlayableCodecArgs codec = playable_codec_args(*probe, no_video);
  // Every progress event carries this mode, so each one says whether the copy is being remuxed or
  // encoded.
  const std::string_view mode = codec.encoded ? "encode" : "remux";

  if (is_usable_copy(cache_file)) {
    // A fresh time keeps a copy in use out of the pruning.
    ::utimensat(AT_FDCWD, cache_file.c_str(), nullptr, 0);
    return PlayableMedia{cache_file.string(), codec.encoded};
  }

  // ffmpeg writes to a side file, so a half-written copy never sits under the name is_usable_copy
  // accepts.
  const fs::path partial = playable_partial_path(cache_file);
  // -1 marks a start whose percent cannot be computed because the duration is unknown.
  emit_playable_progress(shell, path, probe->duration_known ? 0.0 : -1.0, mode);

  SpawnOptions options;
  options.argv = {ffmpeg};
  for (auto& argument : playable_conversion_args(path, codec.args, partial.string())) {
    options.argv.push_back(std::move(argument));
  }
  // No stdin, so ffmpeg cannot stop to read input; stdout carries the progress lines and stderr
  // the error text read on failure.
  options.stdin_mode = Stdio::null;
  options.stdout_mode = Stdio::pipe;
  options.stderr_mode = Stdio::pipe;
  RunLimits limits;
  limits.cancel = &cancel;
  limits.max_output_bytes = CONVERSION_OUTPUT_CAP;
  limits.on_stdout_line = [&](std::string_view line) {
    // Once cancel is set, further lines are ignored, so no progress event follows a cancellation.
    if (cancel.load()) return;
    if (auto percent = progress_percent(line, *probe))
      emit_playable_progress(shell, path, *percent, mode);
  };
  const auto run = run_process(options, limits);
  if (!run) {
    remove_quietly(partial);
    return std::unexpected(playable_text::ffmpeg_start_failed(run.error()));
  }

  // A cancel set by the time ffmpeg exits wins over its result, and the partial file is removed.
  if (run->canceled || cancel.load()) {
    remove_quietly(partial);
    return std::unexpected(playable_text::conversion_cancelled());
  }
  if (!run->status.success()) {
    remove_quietly(partial);
    // stderr that is not valid UTF-8 is dropped, which leaves the failure message without detail.
    const std::string errors = is_valid_utf8(run->err) ? run->err : std::string();
    const std::string detail = last_error_line(errors);
    if (detail.empty()) return std::unexpected(playable_text::conversion_failed());
    return std::unexpected(playable_text::conversion_failed(detail));
  }

  std::error_code rename_error;
  // Only now does the copy get the name a later lookup accepts; a failed rename answers the system
  // error.
  fs::rename(partial, cache_file, rename_error);
  if (rename_error) return std::unexpected(media_text::os_error(rename_error.value()));

  emit_playable_progress(shell, path, 100.0, mode);
  prune_playable_cache(folder, cache_file);
  return PlayableMedia{cache_file.string(), codec.encoded};
}

}  // namespace ardevo
