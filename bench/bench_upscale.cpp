// The video upscale job's overhead: the whole job on a 20 s 360p clip with
// the fake engine, beside the same three steps (ffmpeg extract, engine run,
// ffmpeg join) done by a shell script, measured in the same run. Also how
// often a progress poll lists a folder of 20,000 frames.
//
//   bench_upscale [rounds]      exits 1 when the job takes over 1.15x the script
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "fakes/recording_shell.h"
#include "upscale/child_watch.h"
#include "upscale/frame_count.h"
#include "upscale/job_state.h"
#include "upscale/models.h"
#include "upscale/video_job.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Compares the video upscale job, run with a fake upscaler, against a shell script that performs
// the same extract, upscale and join steps, keeping the best time of each over the rounds. main
// sets XDG_DATA_HOME to a temporary folder, installs the fake engine with placeholder model files,
// and renders a 20 s 640x360 clip. The sides alternate within the rounds. PhaseClock receives the
// job's progress events, printing when each phase begins and letting job_run confirm the run ended
// in "done". A second check counts how often FrameCounter actually lists a 20,000-frame folder
// under polling, and the exit status is 0 only if both limits hold.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Status 2 separates a broken setup from a missed limit, which returns 1.
void must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_upscale: %s failed\n", what);
    std::exit(2);
  }
}

// The script is wrapped in single quotes, so it must not contain one itself.
int shell(const std::string& script) {
  const std::string command = "/bin/sh -c '" + script + "'";
  return std::system(command.c_str());
}

double script_run(const fs::path& work, const fs::path& engine, const fs::path& clip) {
  // A fresh folder on every run keeps frames from an earlier run out of the extract and upscale
  // steps.
  fs::remove_all(work / "s");
  fs::create_directories(work / "s" / "extract");
  const std::string dir = (work / "s").string();
  // set -e stops at the first failing step, so the nonzero status reaches must. The engine runs
  // from its own folder at scale 2 with tile 200 on GPU 0, and the join uses 30 fps plus the
  // clip's audio if there is any.
  const std::string script =
      "set -e; ffmpeg -hide_banner -loglevel error -y -i " + clip.string() +
      " -qscale:v 2 -fps_mode passthrough " + dir + "/extract/%08d.jpg 2>" + dir + "/extract.log; " +
      "cd " + engine.string() + "; ./realesrgan-ncnn-vulkan -i " + dir + "/extract -o " + dir +
      "/upscaled -n realesr-animevideov3 -s 2 -t 200 -g 0 -f jpg -m " + engine.string() +
      "/models 2>" + dir + "/upscale.log >/dev/null; " +
      "ffmpeg -hide_banner -loglevel error -y -framerate 30/1 -i " + dir +
      "/upscaled/%08d.jpg -i " + clip.string() +
      " -map 0:v:0 -map 1:a? -c:v libx264 -pix_fmt yuv420p -crf 18 -c:a copy -shortest " + dir +
      "/out.mp4 2>" + dir + "/mux.log";
  const auto start = Clock::now();
  must(shell(script) == 0, "the script");
  std::printf("  script   %6.2f s\n", seconds_since(start));
  const double took = seconds_since(start);
  fs::remove_all(work / "s");
  return took;
}

// Notes when each phase begins, to show where the job's time goes.
class PhaseClock : public ardevo::testing::RecordingShell {
 public:
  // Forwards to RecordingShell first, so events_named still sees every event. It prints only when
  // the phase changes, which gives one line per phase.
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    RecordingShell::emit(event, payload);
    const std::string phase = payload["phase"];
    if (phase != last_) {
      std::printf("  %-8s from %6.2f s\n", phase.c_str(), seconds_since(start_));
      last_ = phase;
    }
  }
  // Clearing last_ makes the next run's first phase print again.
  void restart() {
    start_ = Clock::now();
    last_.clear();
  }

 private:
  Clock::time_point start_ = Clock::now();
  std::string last_;
};

double job_run(ardevo::UpscaleJobState& state, PhaseClock& recorder,
               const fs::path& work, const fs::path& clip) {
  recorder.restart();
  const auto start = Clock::now();
  // The state is reused across rounds, so busy and cancel are reset before each run.
  state.busy = true;
  state.cancel = false;
  ardevo::FfmpegReady ffmpeg_ready;
  ardevo::run_video_upscale_job(state, ffmpeg_ready, ardevo::UpscaleReporter(recorder, "main"),
                                {clip.string(), (work / "job-out.mp4").string(), "animevideov3",
                                 "realesr-animevideov3", 2});
  const double took = seconds_since(start);
  // The recorder keeps events from every round, so back() is this run's final event; the job
  // counts as passed only if that event's phase is "done".
  const auto events = recorder.events_named(ardevo::UPSCALE_PROGRESS_EVENT);
  must(!events.empty() && events.back().payload["phase"] == "done", "the job");
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument makes atoi return 0, so no round runs, both bests stay at 1e9 and the
  // ratio is 1.
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2;
  char pattern[] = "/tmp/bench-upscale-XXXXXX";
  must(mkdtemp(pattern) != nullptr, "mkdtemp");
  const fs::path work = pattern;
  setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
  const fs::path engine = work / "data" / "com.tovaro.velparo.free" / "realesrgan";
  fs::create_directories(engine / "models");
  fs::copy_file(FAKE_UPSCALER_PATH, engine / "realesrgan-ncnn-vulkan");
  for (std::string_view name : ardevo::UPSCALE_MODEL_FILES) {
    std::ofstream(engine / "models" / name) << "model";
  }
  const fs::path clip = work / "clip.mp4";
  must(shell("ffmpeg -v error -y -f lavfi -i testsrc=size=640x360:rate=30 -f lavfi -i "
             "sine=frequency=440 -t 20 -c:v libx264 -pix_fmt yuv420p -c:a aac " +
             clip.string()) == 0,
       "making the clip");

  ardevo::UpscaleJobState state;
  PhaseClock recorder;
  double best_script = 1e9, best_job = 1e9;
  for (int round = 0; round < rounds; ++round) {
    // Alternating which goes first evens out a machine whose load drifts.
    if (round % 2 == 0) {
      best_job = std::min(best_job, job_run(state, recorder, work, clip));
      best_script = std::min(best_script, script_run(work, engine, clip));
    } else {
      best_script = std::min(best_script, script_run(work, engine, clip));
      best_job = std::min(best_job, job_run(state, recorder, work, clip));
    }
  }
  const double ratio = best_job / best_script;
  std::printf("video job, 20 s 360p x2: job %.2f s, script %.2f s, ratio %.3f (limit 1.15)\n",
              best_job, best_script, ratio);

  // Progress polls every 300 ms for 5 s over a folder of 20,000 frames.
  const fs::path frames = work / "frames";
  fs::create_directories(frames);
  // Empty files named 00000001.jpg through 00020000.jpg.
  for (int i = 1; i <= 20000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%08d.jpg", i);
    std::ofstream(frames / name);
  }
  ardevo::FrameCounter counter(frames);
  const auto polls_start = Clock::now();
  int polls = 0;
  // Polls for 5 s at the job's own interval. listings() counts real directory reads, so staying at
  // or under one per second requires most count() calls to reuse an earlier listing.
  while (seconds_since(polls_start) < 5) {
    counter.count();
    ++polls;
    std::this_thread::sleep_for(ardevo::UPSCALE_POLL_INTERVAL);
  }
  const double listings_per_second = counter.listings() / seconds_since(polls_start);
  std::printf("frame polls over 20,000 frames: %d polls, %llu listings, %.2f listings/s (limit 1)\n",
              polls, static_cast<unsigned long long>(counter.listings()), listings_per_second);
  fs::remove_all(work);
  // 1e-9 allows for rounding when the rate lands at exactly one listing per second.
  return ratio <= 1.15 && listings_per_second <= 1.0 + 1e-9 ? 0 : 1;
}
