// Making (or finding) the playable copy of a media file.
#pragma once

#include <atomic>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "media_convert/media_probe.h"

namespace ardevo {

class Shell;
struct FfmpegReady;

inline constexpr std::string_view PLAYABLE_PROGRESS_EVENT = "playable-media://progress";

struct PlayableMedia {
  std::string path;      // the copy
  bool encoded = false;  // the video was re-encoded
};

nlohmann::ordered_json playable_media_json(const PlayableMedia& media);

// Broadcasts {"path", "percent", "mode"}; delivery failures are ignored.
void emit_playable_progress(Shell& shell, const std::string& source_path, double percent,
                            std::string_view mode);

// The percent an "out_time_us=" progress line stands for (0..99), or none
// for other lines, an unknown duration or an unreadable time.
std::optional<double> progress_percent(std::string_view line, const MediaProbe& probe);

// Blocking: probes, then answers the cached copy or converts. `cancel` is
// watched while ffmpeg converts.
std::expected<PlayableMedia, std::string> playable_media_worker(Shell& shell,
                                                                FfmpegReady& ready,
                                                                const std::string& path,
                                                                bool audio_only,
                                                                const std::atomic<bool>& cancel);

}  // namespace ardevo
