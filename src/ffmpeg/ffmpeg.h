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

// runtime_tools_dir() / "ffmpeg".
std::optional<std::filesystem::path> ffmpeg_runtime_dir();
// The runtime folder's "ffmpeg" or "ffprobe" when an entry of that name exists.
std::optional<std::filesystem::path> find_runtime_tool(std::string_view name);
// The provisioned copy, else the one beside the executable, else the bare
// name for a PATH lookup. Every job that runs ffmpeg or ffprobe uses these.
// A candidate that does not answer "-version" never hides a later one that
// does, so each call runs one short probe.
std::filesystem::path resolve_ffmpeg_path();
std::filesystem::path resolve_ffprobe_path();
// The first candidate in that order that answers "-version", if any.
std::optional<std::filesystem::path> find_working_ffmpeg();
std::optional<std::filesystem::path> find_working_ffprobe();
// Runs `program -version`; true only when it started and exited with 0.
bool probe_tool_version(const std::filesystem::path& program);
bool ffmpeg_available();

// Blocks for the whole provisioning: call only on a blocking worker.
std::expected<void, std::string> ensure_ffmpeg_installed();
// ensure_ffmpeg_installed with its failure wrapped in the bilingual
// "Couldn't set up FFmpeg: ..." message.
std::expected<void, std::string> ensure_ffmpeg_blocking();

// One 160-pixel-wide JPEG frame of `input` at `output` (see grab_video_frame),
// provisioning ffmpeg first when none is found: how video thumbnails are made.
std::expected<void, std::string> grab_thumbnail_frame(const std::filesystem::path& input,
                                                      const std::filesystem::path& output);

// The payload of "ffmpeg-progress": phase "download", "unpack", "done" or
// "error"; both counts are 0 outside "download".
struct FfmpegProgress {
  std::string phase;
  std::uint64_t downloaded_bytes = 0;
  std::uint64_t total_bytes = 0;
};
nlohmann::json ffmpeg_progress_payload(const FfmpegProgress& progress);

// The process-wide slot through which provisioning reports progress; the
// setup hook installs a callback that broadcasts "ffmpeg-progress". Only the
// first callback set is kept.
using FfmpegProgressCallback = std::function<void(const nlohmann::json& payload)>;
void set_ffmpeg_progress_callback(FfmpegProgressCallback callback);
// Broadcasts "ffmpeg-progress" to every page; what the setup hook installs.
void emit_ffmpeg_progress(Shell& shell, const nlohmann::json& payload);

void register_ffmpeg_commands(CommandRegistry& registry);

}  // namespace ardevo
