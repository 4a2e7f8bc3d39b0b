/*
 * Parses what ffmpeg prints when given an input and no output, to learn the duration and the first
 * video and audio codecs. probe_media_streams runs ffmpeg with only standard error captured and a
 * one-minute limit. It makes that text valid UTF-8 and hands it to parse_media_probe, which scans
 * it line by line with duration_of, decimal and codec_after.
 */
#include "media_convert/media_probe.h"

#include <charconv>
#include <chrono>

#include "core/file_checks.h"
#include "core/utf8_text.h"
#include "media_convert/playable_messages.h"
#include "platform/process.h"

namespace ardevo {
namespace {

// `ffmpeg -i` only reads the container's header; a minute means it is stuck.
constexpr std::chrono::seconds PROBE_TIME_LIMIT{60};

std::optional<double> decimal(std::string_view text) {
  // from_chars accepts no leading '+', so one is removed, but not from "+-5", which then fails.
  // Trailing text such as "5s" also fails.
  if (text.starts_with('+') && text.size() > 1 && text[1] != '-') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "00:01:02.50, start: ..." -> 62.5; none for "N/A" or fewer than three parts.
std::optional<double> duration_of(std::string_view after_label) {
  // Cuts at the first comma and trims, so " 00:01:02.50, start: 0" becomes "00:01:02.50", read as
  // 0*3600 + 1*60 + 2.5 = 62.5. Anything after a third colon is ignored.
  std::string_view value = trim_unicode_whitespace(after_label.substr(0, after_label.find(',')));
  double parts[3];
  for (int index = 0; index < 3; ++index) {
    const auto colon = value.find(':');
    if (colon == std::string_view::npos && index < 2) return std::nullopt;
    const auto number = decimal(value.substr(0, colon));
    if (!number) return std::nullopt;
    parts[index] = *number;
    value = colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
  }
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

std::string codec_after(std::string_view line, std::string_view marker) {
  // The caller has already found the marker. The name ends at the first space, parenthesis or
  // comma and is lowered to ASCII lowercase, so "h264 (High), ..." gives "h264".
  std::string_view rest = line.substr(line.find(marker) + marker.size());
  rest = rest.substr(0, rest.find_first_of(" (,"));
  std::string codec(rest);
  for (char& c : codec) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return codec;
}

}  // namespace

MediaProbe parse_media_probe(std::string_view ffmpeg_output) {
  constexpr std::string_view duration_label = "Duration:";
  constexpr std::string_view video_marker = ": Video: ";
  constexpr std::string_view audio_marker = ": Audio: ";
  MediaProbe probe;
  for (std::string_view raw : split_output_lines(ffmpeg_output)) {
    const std::string_view line = trim_unicode_whitespace(raw);
    if (line.starts_with(duration_label)) {
      const auto duration = duration_of(line.substr(duration_label.size()));
      // A later Duration line replaces an earlier one.
      probe.duration_known = duration.has_value();
      probe.duration_seconds = duration.value_or(0.0);
    } else if (line.starts_with("Stream #")) {
      if (line.find(video_marker) != std::string_view::npos) {
        // Cover art appears as a video stream marked attached pic. It is skipped so that a real
        // video stream can still be taken.
        if (!probe.video_codec && line.find("(attached pic)") == std::string_view::npos) {
          probe.video_codec = codec_after(line, video_marker);
        }
      } else if (line.find(audio_marker) != std::string_view::npos && !probe.audio_codec) {
        probe.audio_codec = codec_after(line, audio_marker);
      }
    }
  }
  return probe;
}

std::expected<MediaProbe, std::string> probe_media_streams(const std::string& ffmpeg,
                                                           const std::string& path) {
  SpawnOptions options;
  options.argv = {ffmpeg, "-hide_banner", "-i", path};
  options.stdin_mode = Stdio::null;
  options.stdout_mode = Stdio::null;
  options.stderr_mode = Stdio::pipe;
  RunLimits limits;
  limits.timeout = PROBE_TIME_LIMIT;
  const auto run = run_process(options, limits);
  if (!run) return std::unexpected(playable_text::ffmpeg_start_failed(run.error()));
  // The exit status is not examined; only the printed text matters.
  return parse_media_probe(to_valid_utf8(run->err));
}

}  // namespace ardevo
