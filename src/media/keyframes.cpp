/*
 * Collects a video's keyframe times by trying up to three external probes in turn and returning
 * the first one that yields any time. Each probe's text is wrapped in an OutputLines cursor and
 * drained by one parse_* function through collect_times, which then sorts the times and drops
 * near-duplicates with sort_unique_times. The two ffprobe strategies run only when ffprobe is
 * located, and any failure in either is passed over silently. The ffmpeg showinfo pass reads
 * stderr instead of stdout; it is the last resort and the only one whose failure is reported with
 * detail.
 */
#include "media/keyframes.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/file_checks.h"
#include "core/utf8_text.h"
#include "ffmpeg/ffmpeg.h"
#include "media/media_messages.h"
#include "media/tool_runs.h"

namespace ardevo {
namespace {

// Half a millisecond: times closer than this to the last kept time count as the same keyframe.
constexpr double MIN_TIME_GAP = 0.0005;

// A time text: not empty, not "N/A", a decimal number, finite and not negative.
std::optional<double> accepted_time(std::string_view text) {
  if (text.empty() || text == "N/A") return std::nullopt;
  std::string_view digits = text;
  // from_chars does not accept a leading "+", so one is stripped; "+-1" and a lone "+" keep it and
  // then fail the parse.
  if (digits.starts_with('+') && digits.size() > 1 && digits[1] != '-') digits.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be the number, so "1.5s" or "1.5 " is rejected rather than read as 1.5.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // from_chars accepts "inf" and "nan", so they are turned away here along with negative times.
  if (!std::isfinite(value) || value < 0.0) return std::nullopt;
  return value;
}

// The part before the first comma and the part between it and the next one.
struct CsvFields {
  std::string_view first;
  std::string_view second;
};

std::optional<CsvFields> first_two_fields(std::string_view line) {
  const auto comma = line.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(comma + 1);
  // For "1.5,K_,x", first is "1.5" and second is "K_"; for "1.5,K", find gives npos and second
  // becomes the whole rest, "K".
  return CsvFields{line.substr(0, comma), rest.substr(0, rest.find(','))};
}

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first word of a text; words are separated by white space.
std::optional<std::string_view> first_word(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return std::nullopt;
  std::size_t end = 0;
  while (end < trimmed.size()) {
    // ASCII white space ends the word cheaply without decoding.
    if (is_ascii_space(trimmed[end])) break;
    const std::string_view rest = trimmed.substr(end);
    const DecodedChar decoded = decode_utf8_char(rest);
    // A multi-byte character ends the word only when trimming it leaves nothing, that is, when it
    // is Unicode white space.
    if (decoded.length > 1 && trim_unicode_whitespace(rest.substr(0, decoded.length)).empty())
      break;
    end += decoded.length;
  }
  return trimmed.substr(0, end);
}

bool is_time_char(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// For example, "12.5," becomes "12.5"; only digits, '-' and '.' survive at the ends, while the
// middle is left for accepted_time to judge.
std::string_view strip_non_time_chars(std::string_view word) {
  while (!word.empty() && !is_time_char(word.front())) word.remove_prefix(1);
  while (!word.empty() && !is_time_char(word.back())) word.remove_suffix(1);
  return word;
}

template <typename Parser>
std::vector<double> collect_times(std::string_view text, Parser parse) {
  // OutputLines holds views into text, so text must stay alive until the loop ends.
  OutputLines lines(text);
  std::vector<double> times;
  while (auto time = parse(lines)) times.push_back(*time);
  return sort_unique_times(std::move(times));
}

// One ffprobe strategy: its sorted times, or nothing when it did not start,
// failed or printed no usable time.
template <typename Parser>
std::optional<std::vector<double>> probe_strategy(const std::vector<std::string>& argv,
                                                  Parser parse) {
  const auto run = run_tool(argv);
  if (!run || !run->status.success()) return std::nullopt;
  // The output is made valid UTF-8 before parsing, so line splitting and trimming never see broken
  // sequences.
  auto times = collect_times(to_valid_utf8(run->out), parse);
  if (times.empty()) return std::nullopt;
  return times;
}

// The last three lines of a text, last first, joined by spaces.
std::string last_lines_reversed(std::string_view text) {
  const auto lines = split_output_lines(text);
  std::string joined;
  // Fewer than three lines yields just those; empty output yields an empty string.
  const std::size_t take = std::min<std::size_t>(3, lines.size());
  for (std::size_t i = 0; i < take; ++i) {
    if (i > 0) joined += ' ';
    joined += lines[lines.size() - 1 - i];
  }
  return joined;
}

}  // namespace

// The lines are views into text and are not copies; the caller's text must outlive this object.
OutputLines::OutputLines(std::string_view text) : lines_(split_output_lines(text)) {}

std::optional<std::string_view> OutputLines::next() {
  if (index_ >= lines_.size()) return std::nullopt;
  // Each line is returned once; after the end every call answers nothing.
  return lines_[index_++];
}

std::optional<double> parse_packet_keyframe(OutputLines& lines) {
  while (auto raw = lines.next()) {
    const std::string_view line = trim_unicode_whitespace(*raw);
    const auto fields = first_two_fields(line);
    // The flags column counts as a keyframe when it holds 'K' anywhere, as in "K_" or "K__".
    if (!fields || fields->second.find('K') == std::string_view::npos) continue;
    if (auto time = accepted_time(trim_unicode_whitespace(fields->first))) return time;
  }
  return std::nullopt;
}

std::optional<double> parse_frame_keyframe(OutputLines& lines) {
  while (auto raw = lines.next()) {
    const std::string_view line = trim_unicode_whitespace(*raw);
    const auto fields = first_two_fields(line);
    if (!fields) continue;
    const std::string_view first = trim_unicode_whitespace(fields->first);
    const std::string_view second = trim_unicode_whitespace(fields->second);
    std::string_view time_text;
    // The column order is not assumed: "0" in the second column marks a non-key frame, "1" there
    // makes the first column the time, and "1" in the first column makes the second the time. For
    // example, "1,2.5" yields 2.5, and "1,1" yields 1.0.
    if (second == "0") continue;
    if (second == "1") {
      time_text = first;
    } else if (first == "1") {
      time_text = second;
    } else {
      continue;
    }
    if (auto time = accepted_time(time_text)) return time;
  }
  return std::nullopt;
}

std::optional<double> parse_showinfo_keyframe(OutputLines& lines) {
  constexpr std::string_view marker = "pts_time:";
  while (auto raw = lines.next()) {
    const std::string_view line = trim_unicode_whitespace(*raw);
    const auto at = line.find(marker);
    if (at == std::string_view::npos) continue;
    // For "pts_time:12.5 pos:100", the word right after the marker is "12.5".
    const auto word = first_word(line.substr(at + marker.size()));
    if (!word) continue;
    if (auto time = accepted_time(strip_non_time_chars(*word))) return time;
  }
  return std::nullopt;
}

std::vector<double> sort_unique_times(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::vector<double> kept;
  kept.reserve(times.size());
  for (double time : times) {
    // Gaps are measured against the last kept time, not the previous input: 0, 0.0003 and 0.0006
    // keep 0 and 0.0006.
    if (kept.empty() || time - kept.back() >= MIN_TIME_GAP) kept.push_back(time);
  }
  return kept;
}

std::expected<std::vector<double>, std::string> keyframes_blocking(FfmpegReady& ready,
                                                                   const std::string& path) {
  // Only regular files: ffprobe would wait forever on a FIFO or device.
  if (!is_existing_regular_file(path)) return std::unexpected(text(media_text::VIDEO_FILE_NOT_FOUND));

  // The first working ffprobe, or none: what resolving and then probing it gives.
  if (const auto found = locate_ffprobe(ready)) {
    const std::string ffprobe = found->string();
    if (auto times =
            probe_strategy({ffprobe, "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "packet=pts_time,flags", "-of", "csv=p=0", path},
                           parse_packet_keyframe)) {
      // The packet listing is tried first; it is used whenever it yields at least one time.
      return std::move(*times);
    }
    // With -skip_frame nokey, ffprobe decodes only keyframes, so this listing holds keyframes
    // alone.
    if (auto times = probe_strategy(
            {ffprobe, "-v", "error", "-select_streams", "v:0", "-skip_frame", "nokey",
             "-show_entries", "frame=pts_time,key_frame", "-of", "csv=p=0", path},
            parse_frame_keyframe)) {
      return std::move(*times);
    }
  }

  // Also reached when ffprobe cannot be located at all.
  const auto ffmpeg = locate_ffmpeg(ready);
  if (!ffmpeg) return std::unexpected(text(media_text::FFMPEG_NOT_FOUND));
  // The null muxer throws the output away; showinfo logs each decoded keyframe to stderr, which is
  // why stderr is parsed, and -an leaves audio out.
  const auto run = run_tool({ffmpeg->string(), "-hide_banner", "-skip_frame", "nokey", "-i", path,
                             "-an", "-vf", "showinfo", "-fps_mode", "vfr", "-f", "null", "-"});
  // Only a failure to start is reported here; a non-zero exit still goes on to parse whatever
  // stderr holds.
  if (!run) return std::unexpected(text(media_text::KEYFRAME_START_FAILED, run.error()));
  const std::string errors = to_valid_utf8(run->err);
  auto times = collect_times(errors, parse_showinfo_keyframe);
  if (!times.empty()) return times;

  // The last three stderr lines, newest first, usually hold the reason ffmpeg gave up.
  const std::string detail = last_lines_reversed(errors);
  if (trim_unicode_whitespace(detail).empty()) {
    return std::unexpected(text(media_text::KEYFRAMES_UNREADABLE));
  }
  return std::unexpected(text(media_text::KEYFRAMES_UNREADABLE, detail));
}

}  // namespace ardevo
