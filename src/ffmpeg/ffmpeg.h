// Locating ffmpeg and ffprobe, and fetching them on first use.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ardevo {

class CommandRegistry;
class Shell;
struct DownloadSource;
struct FfmpegReady;

// runtime_tools_dir() / "ffmpeg".
std::optional<std::filesystem::path> ffmpeg_runtime_dir();
// The runtime folder's "ffmpeg" or "ffprobe" when an entry of that name exists.
std::optional<std::filesystem::path> find_runtime_tool(std::string_view name);
// The provisioned copy, else the one beside the executable, else the bare
// name for a PATH lookup: the one search order of ffmpeg and ffprobe.
// A candidate that does not answer "-version" never hides a later one that
// does, so each call runs one short probe; jobs use the cached forms below.
std::filesystem::path resolve_ffmpeg_path();
std::filesystem::path resolve_ffprobe_path();
// The first candidate in that order that answers "-version", if any.
std::optional<std::filesystem::path> find_working_ffmpeg();
std::optional<std::filesystem::path> find_working_ffprobe();
// Runs `program -version`; true only when it started and exited with 0.
bool probe_tool_version(const std::filesystem::path& program);
bool ffmpeg_available();

// Downloads and unpacks the build from `source` unless a working ffmpeg is
// found; a source without an address or a valid SHA-256 pin is refused before
// any request. Blocks for the whole provisioning: call only on a blocking
// worker.
std::expected<void, std::string> ensure_ffmpeg_installed(const DownloadSource& source);

// find_working_ffmpeg and find_working_ffprobe, remembered in `ready`: while
// the file found last is still the same file, no probe runs again. A file
// that vanished or changed is looked for afresh, once per call.
std::optional<std::filesystem::path> locate_ffmpeg(FfmpegReady& ready);
std::optional<std::filesystem::path> locate_ffprobe(FfmpegReady& ready);
// For jobs that run ffmpeg without first requiring it: the located ffmpeg,
// else resolve_ffmpeg_path's pick, whose start then fails in the system's words.
std::filesystem::path ffmpeg_program(FfmpegReady& ready);

// The programs a job starts; ffprobe is empty when none answers "-version".
struct FfmpegTools {
  std::filesystem::path ffmpeg;
  std::optional<std::filesystem::path> ffprobe;
};
// The one entry point of jobs that provision ffmpeg by themselves: locates
// ffmpeg, provisions it when none is found (failing with the bilingual
// "Couldn't set up FFmpeg: ..." message) and locates both tools afresh after
// it; "ffmpeg not found" when even then none runs. Blocks: call only on a
// blocking worker.
std::expected<FfmpegTools, std::string> ensure_ffmpeg_tools(FfmpegReady& ready);

// One 160-pixel-wide JPEG frame of `input` at `output` (see grab_video_frame),
// provisioning ffmpeg first when none is found: how video thumbnails are made.
std::expected<void, std::string> grab_thumbnail_frame(FfmpegReady& ready,
                                                      const std::filesystem::path& input,
                                                      const std::filesystem::path& output);

// The payload of "ffmpeg-progress": phase "download", "unpack", "done" or
// "error"; both counts are 0 outside "download".
struct FfmpegProgress {
  std::string phase;
  std::uint64_t downloaded_bytes = 0;
  std::uint64_t total_bytes = 0;
};
nlohmann::ordered_json ffmpeg_progress_payload(const FfmpegProgress& progress);

// The process-wide slot through which provisioning reports progress; the
// setup hook installs a callback that broadcasts "ffmpeg-progress". Only the
// first callback set is kept.
using FfmpegProgressCallback = std::function<void(const nlohmann::ordered_json& payload)>;
void set_ffmpeg_progress_callback(FfmpegProgressCallback callback);
// Broadcasts "ffmpeg-progress" to every page; what the setup hook installs.
void emit_ffmpeg_progress(Shell& shell, const nlohmann::ordered_json& payload);

void register_ffmpeg_commands(CommandRegistry& registry);

}  // namespace ardevo
