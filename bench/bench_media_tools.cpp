// The media room's ffmpeg jobs beside ffmpeg doing the same work alone, run
// interleaved in one process so machine load hits both sides alike:
//   - an uncached video thumbnail (get_video_thumbnail's work) against a bare
//     one-frame grab with the thumbnail's own first argument list;
//   - waveform peaks of a long MP3 against ffmpeg decoding it with the same
//     arguments into /dev/null.
// The media is generated with the machine's ffmpeg into a temporary folder.
//
//   bench_media_tools [rounds] [mp3 minutes]     (defaults 15 and 60)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/shared_states.h"
#include "fakes/recording_shell.h"
#include "ffmpeg/ffmpeg.h"
#include "files/thumbnails/thumbnails.h"
#include "media/waveform.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void run_or_die(const std::vector<std::string>& argv) {
  auto run = ardevo::run_process(ardevo::SpawnOptions{.argv = argv});
  if (!run || !run->status.success()) {
    std::fprintf(stderr, "failed: %s\n%s\n", argv.front().c_str(),
                 run ? run->err.c_str() : run.error().c_str());
    std::exit(1);
  }
}

double seconds_of(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs `ours` and `bare` alternately, `rounds` times each, and prints both
// medians and their ratio.
void compare(const char* title, int rounds, const std::function<void()>& ours,
             const std::function<void()>& bare) {
  std::vector<double> ours_seconds, bare_seconds;
  for (int round = 0; round < rounds; ++round) {
    ours_seconds.push_back(seconds_of(ours));
    bare_seconds.push_back(seconds_of(bare));
  }
  const double ours_median = median(ours_seconds);
  const double bare_median = median(bare_seconds);
  std::printf("%-34s ours %8.1f ms   bare %8.1f ms   ratio %.3f\n", title, ours_median * 1e3,
              bare_median * 1e3, ours_median / bare_median);
  std::fflush(stdout);
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "ardevo-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void bench_video_thumbnail(const fs::path& folder, int rounds) {
  const fs::path clip = folder / "clip.mp4";
  run_or_die({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
              "testsrc=size=1280x720:rate=25:duration=10", "-c:v", "libx264", "-pix_fmt",
              "yuv420p", clip.string()});
  const fs::path bare_out = folder / "bare.jpg";
  const std::vector<std::string> bare_grab{
      "ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", clip.string(), "-ss", "0.5",
      "-map", "0:v:0", "-an", "-frames:v", "1", "-vf", "scale=160:-2:flags=fast_bilinear",
      "-q:v", "5", bare_out.string()};
  const fs::path thumbs = folder / "cache" / "com.tovaro.velparo.free" / "video-thumbs";

  ardevo::testing::RecordingShell shell;
  ardevo::FfmpegReady ready;
  auto thumbnail = [&] {
    fs::remove_all(thumbs);  // every round makes the frame afresh
    auto made = ardevo::make_video_thumbnail(shell, ready, clip.string(), ardevo::grab_thumbnail_frame);
    if (!made) {
      std::fprintf(stderr, "thumbnail failed: %s\n", made.error().c_str());
      std::exit(1);
    }
  };
  thumbnail();  // the first thumbnail of a run also finds ffmpeg
  compare("video thumbnail (uncached)", rounds, thumbnail, [&] { run_or_die(bare_grab); });
}

void bench_waveform_peaks(const fs::path& folder, int rounds, int minutes) {
  const fs::path song = folder / "long.mp3";
  run_or_die({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
              "anoisesrc=color=pink:sample_rate=44100:duration=" + std::to_string(minutes * 60),
              "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", song.string()});
  const std::vector<std::string> bare_decode{
      "ffmpeg", "-v", "error", "-i", song.string(), "-ac", "1", "-vn", "-filter:a",
      "aresample=8000", "-flush_packets", "0", "-f", "f32le", "-y", "/dev/null"};
  ardevo::FfmpegReady ready;
  auto peaks = [&] {
    auto made = ardevo::waveform_peaks_blocking(ready, song.string(), 4096);
    if (!made) {
      std::fprintf(stderr, "peaks failed: %s\n", made.error().c_str());
      std::exit(1);
    }
  };
  const std::string title = "waveform peaks (" + std::to_string(minutes) + " min MP3)";
  compare(title.c_str(), rounds, peaks, [&] { run_or_die(bare_decode); });
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const int minutes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
  TempFolder folder;
  // The program's own folders point into the temporary folder, so the
  // thumbnail cache starts empty and no provisioned ffmpeg is found there.
  ::setenv("XDG_CACHE_HOME", (folder.path() / "cache").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
  bench_video_thumbnail(folder.path(), rounds);
  bench_waveform_peaks(folder.path(), std::max(3, rounds / 3), minutes);
  return 0;
}
