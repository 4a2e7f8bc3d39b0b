/*
 * Makes a thumbnail-sized still by running ffmpeg once per fixed argument list, with stderr
 * captured, until one run leaves an output file of at least kMinimumFrameBytes. Placeholders in
 * each list are replaced by the input and output paths. When an attempt fails, ffmpeg's stderr,
 * made valid UTF-8 and trimmed, becomes the message. grab_thumbnail_frame provisions ffmpeg first
 * when none is available.
 */
#include "ffmpeg/frame_grab.h"

#include <sys/stat.h>

#include <array>
#include <string_view>
#include <system_error>
#include <vector>

#include "ffmpeg/ffmpeg.h"
#include "ffmpeg/ffmpeg_messages.h"
#include "platform/process.h"

namespace ardevo {
namespace {

namespace fs = std::filesystem;
namespace msg = ffmpeg_messages;

// Placeholders compared by value and swapped for the real paths; they differ from every other
// entry in the lists.
constexpr std::string_view IN = "\x01IN";
constexpr std::string_view OUT = "\x01OUT";
// A frame larger than this is taken as written.
constexpr std::uintmax_t kMinimumFrameBytes = 65;

using ArgumentList = std::vector<std::string_view>;

// Seek after opening, seek before opening, first frame, the "thumbnail"
// filter's pick, and finally ffmpeg's own stream choice at any height.
const std::array<ArgumentList, 5>& attempts() {
  // The first four lists map the first video stream and scale to 160 wide with an even height
  // ("-2"); the last leaves the stream choice to ffmpeg and uses "-1" height.
  static const std::array<ArgumentList, 5> lists = {{
      {"-hide_banner", "-loglevel", "error", "-y", "-i", IN, "-ss", "0.5", "-map", "0:v:0", "-an",
       "-frames:v", "1", "-vf", "scale=160:-2:flags=fast_bilinear", "-q:v", "5", OUT},
      {"-hide_banner", "-loglevel", "error", "-y", "-ss", "1", "-i", IN, "-map", "0:v:0", "-an",
       "-frames:v", "1", "-vf", "scale=160:-2:flags=fast_bilinear", "-q:v", "5", OUT},
      {"-hide_banner", "-loglevel", "error", "-y", "-i", IN, "-map", "0:v:0", "-an", "-frames:v",
       "1", "-vf", "scale=160:-2:flags=fast_bilinear", "-q:v", "5", OUT},
      {"-hide_banner", "-loglevel", "error", "-y", "-i", IN, "-map", "0:v:0", "-an", "-vf",
       "thumbnail,scale=160:-2:flags=fast_bilinear", "-frames:v", "1", "-q:v", "5", OUT},
      {"-hide_banner", "-loglevel", "error", "-y", "-i", IN, "-an", "-frames:v", "1", "-vf",
       "scale=160:-1", "-q:v", "5", OUT},
  }};
  return lists;
}

// Invalid UTF-8 sequences become U+FFFD.
std::string valid_utf8(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // Example: lead 0xC3 gives 0xC3 >> 5 == 0x6, a 2-byte form; a stray continuation byte such as
    // 0x80 matches no form and gets length 0.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    bool ok = length > 0 && i + length <= bytes.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
      ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    }
    if (ok && length > 1) {
      // Reject overlong forms, surrogates and values past U+10FFFF.
      const auto second = static_cast<unsigned char>(bytes[i + 1]);
      // Example: 0xC0 0x80 is an overlong form; each rejected byte advances by one, so it becomes
      // two replacement characters.
      if (length == 2) ok = lead >= 0xC2;
      if (length == 3) ok = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0);
      if (length == 4) {
        ok = lead <= 0xF4 && !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
      }
    }
    if (ok) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      // Only one byte is consumed on failure, so valid text after a bad byte is kept, and a
      // sequence cut off at the end is replaced byte by byte.
      ++i;
    }
  }
  return out;
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

bool holds_frame(const fs::path& output) {
  struct stat info{};
  // A directory or a missing file counts as no frame; with the limit of 65, a 64-byte file fails
  // and a 65-byte file passes.
  return ::stat(output.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
         static_cast<std::uintmax_t>(info.st_size) >= kMinimumFrameBytes;
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

std::expected<void, std::string> grab_video_frame(const fs::path& input, const fs::path& output,
                                                  const FrameGrabOptions& grab_options) {
  auto program = find_working_ffmpeg();
  if (!program) return std::unexpected(msg::ffmpeg_not_found());

  std::string last = msg::grab_failed();
  for (const auto& list : attempts()) {
    // Each attempt starts without the previous attempt's output, so a leftover file cannot pass
    // the size check.
    remove_quietly(output);
    SpawnOptions options{.stdin_mode = Stdio::null,
                         .stdout_mode = Stdio::null,
                         .stderr_mode = Stdio::pipe};
    options.argv.push_back(program->string());
    for (auto argument : list) {
      options.argv.emplace_back(argument == IN ? input.string()
                                : argument == OUT ? output.string()
                                                  : std::string(argument));
    }
    // stderr is read up to 1 MiB, and each run is bounded by the caller's attempt limit, 60 s by
    // default.
    auto run = run_process(options, RunLimits{.timeout = grab_options.attempt_limit,
                                              .max_output_bytes = 1024 * 1024});
    if (!run) {
      last = msg::grab_start_failed(run.error());
      continue;
    }
    // A timed-out or failing run moves on to the next list; when ffmpeg printed anything, its own
    // words become the message.
    if (run->timed_out || !run->status.success()) {
      std::string error = trimmed(valid_utf8(run->err));
      last = error.empty() ? msg::grab_failed() : std::move(error);
      continue;
    }
    if (holds_frame(output)) return {};
    last = msg::grab_file_empty();
  }
  remove_quietly(output);
  return std::unexpected(last);
}

std::expected<void, std::string> grab_thumbnail_frame(const fs::path& input,
                                                      const fs::path& output) {
  if (!ffmpeg_available()) {
    if (auto installed = ensure_ffmpeg_blocking(); !installed) return installed;
  }
  return grab_video_frame(input, output);
}

}  // namespace ardevo
