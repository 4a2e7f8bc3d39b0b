// The CPU transcription against the recognition library alone.
//
// 1. Per piece, on the same 30 s of espeak-ng speech and a random-weight
//    model of the base model's size: our pipeline (frame analysis, silence
//    test, recognition, segment filter) beside a bare whisper_full_with_state
//    call with exactly our parameters, alternating, median of the rounds.
//    Goal: within 1.05x, raw segments identical. whisper-cli from the same
//    source runs once with the nearest flags, for reference.
// 2. Peak memory of a 60-minute transcription (the tiny test model) above
//    the loaded model, beside the samples' own size (64,000 bytes a second).
//    It runs in a child process of its own so earlier runs do not count.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/process.h"
#include "whisper_pieces/transcribe_pieces.h"
#include "whisper_pieces/whisper_model.h"

namespace {

using namespace ardevo;
using Clock = std::chrono::steady_clock;

const char* const SPEECH =
    "The weather was warm and clear, so we walked along the river to the old market. There were "
    "stalls with fresh bread, cheese, apples and flowers, and a man was playing the violin near the "
    "bridge. We bought some fruit and sat on a bench to watch the boats go by. Later in the afternoon "
    "the wind grew stronger, and dark clouds came in from the west, so we hurried home before the rain.";

using bench::run;
using bench::work_dir;

std::filesystem::path make_model(const std::string& size) {
  const auto path = work_dir() / ("model-" + size + ".bin");
  if (!std::filesystem::exists(path)) run({"python3", ARDEVO_MODEL_TOOL, "--size", size, path.string()});
  return path;
}

// 30 s of speech as a 16 kHz WAV file and as samples.
std::vector<float> make_speech(const std::filesystem::path& wav) {
  const auto spoken = work_dir() / "spoken.wav";
  run({"espeak-ng", "-w", spoken.string(), SPEECH});
  run({"sox", spoken.string(), "-r", "16000", "-c", "1", "-b", "16", wav.string(), "pad", "0", "60",
       "trim", "0", "30"});
  auto output = run_process({.argv = {"sox", wav.string(), "-t", "raw", "-e", "floating-point", "-b", "32", "-"}});
  if (!output || !output->status.success()) throw std::runtime_error("sox failed");
  std::vector<float> samples(output->out.size() / sizeof(float));
  std::memcpy(samples.data(), output->out.data(), samples.size() * sizeof(float));
  return samples;
}

struct PipelineRun {
  double seconds = 0.0;
  std::vector<RawSegment> segments;
};

PipelineRun run_pipeline(const std::filesystem::path& model, const std::vector<float>& samples) {
  const std::atomic<bool> cancel{false};
  PipelineRun run;
  Clock::time_point loop_start;
  PieceRunHooks hooks;
  hooks.start_side_threads = [&](std::shared_ptr<PieceShared>) -> std::expected<void, std::string> {
    loop_start = Clock::now();
    return {};
  };
  hooks.piece_done = [&](const PieceReport& report) {
    run.seconds = std::chrono::duration<double>(Clock::now() - loop_start).count();
    run.segments = report.segments;
  };
  auto result = transcribe_in_pieces(model, samples, "en", cancel, hooks);
  if (!result) throw std::runtime_error(result.error());
  return run;
}

PipelineRun run_bare(whisper_context* context, const std::vector<float>& samples) {
  whisper_state* state = whisper_init_state(context);
  std::atomic<bool> abort{false};
  const auto params = piece_params("en", recognition_thread_count(), &abort);
  const auto start = Clock::now();
  const int code = whisper_full_with_state(context, state, params, samples.data(), static_cast<int>(samples.size()));
  PipelineRun run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (code != 0) throw std::runtime_error("whisper_full_with_state failed");
  for (int i = 0; i < whisper_full_n_segments_from_state(state); ++i) {
    run.segments.push_back({whisper_full_get_segment_text_from_state(state, i),
                            whisper_full_get_segment_t0_from_state(state, i),
                            whisper_full_get_segment_t1_from_state(state, i)});
  }
  whisper_free_state(state);
  return run;
}

bool same_segments(const std::vector<RawSegment>& ours, std::vector<RawSegment> bare) {
  if (ours.size() != bare.size()) return false;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // Ours are trimmed; the library's texts start with a space.
    const auto first = bare[i].text.find_first_not_of(' ');
    bare[i].text = first == std::string::npos ? "" : bare[i].text.substr(first);
    while (!bare[i].text.empty() && bare[i].text.back() == ' ') bare[i].text.pop_back();
    if (!(ours[i] == bare[i])) return false;
  }
  return true;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void compare_with_bare_call() {
  quiet_whisper_log();
  const auto model = make_model("base");
  const auto wav = work_dir() / "speech.wav";
  const auto samples = make_speech(wav);
  auto context = load_whisper_model(model);
  if (!context) throw std::runtime_error(context.error());

  constexpr int ROUNDS = 3;
  std::vector<double> ours;
  std::vector<double> bare;
  bool identical = true;
  for (int round = 0; round < ROUNDS; ++round) {
    const auto pipeline = run_pipeline(model, samples);
    const auto library = run_bare(context->get(), samples);
    ours.push_back(pipeline.seconds);
    bare.push_back(library.seconds);
    identical = identical && same_segments(pipeline.segments, library.segments);
  }
  const double ours_median = median(ours);
  const double bare_median = median(bare);
  std::printf("30 s piece, base-size random model, %d threads, median of %d rounds\n",
              recognition_thread_count(), ROUNDS);
  std::printf("  our pipeline per piece:        %8.3f s\n", ours_median);
  std::printf("  bare whisper_full_with_state:  %8.3f s\n", bare_median);
  std::printf("  ratio: %.3f (goal <= 1.05); raw segments identical: %s\n", ours_median / bare_median,
              identical ? "yes" : "NO");

  const auto started = Clock::now();
  const auto cli = run_process({.argv = {ARDEVO_WHISPER_CLI, "-m", model.string(), "-f", wav.string(), "-t",
                                         std::to_string(recognition_thread_count()), "-bs", "1", "-bo", "5",
                                         "-nfa", "-sns", "-l", "en", "-np"}});
  const double cli_seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (cli && cli->status.success()) {
    std::printf("  whisper-cli -bs 1 -bo 5 -nfa -sns (process, with model load): %.3f s\n", cli_seconds);
  } else {
    std::printf("  whisper-cli did not run\n");
  }
}

long kib_from_status(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
  }
  return 0;
}

// In the child: 60 minutes of speech transcribed with the tiny model.
void measure_hour_of_audio() {
  quiet_whisper_log();
  const auto model = make_model("tiny");
  const auto clip = make_speech(work_dir() / "speech.wav");
  const long before = kib_from_status("VmRSS:");
  std::vector<float> hour;
  hour.reserve(clip.size() * 120);
  for (int i = 0; i < 120; ++i) hour.insert(hour.end(), clip.begin(), clip.end());
  const double sample_bytes = static_cast<double>(hour.size() * sizeof(float));
  const std::atomic<bool> cancel{false};
  const auto start = Clock::now();
  auto result = transcribe_in_pieces(model, std::move(hour), "en", cancel, {});
  if (!result) throw std::runtime_error(result.error());
  const double model_bytes = static_cast<double>(std::filesystem::file_size(model));
  const double above_model = static_cast<double>(kib_from_status("VmHWM:") - before) * 1024.0 - model_bytes;
  std::printf("60 minutes of audio (tiny random model), %.0f s to transcribe\n",
              std::chrono::duration<double>(Clock::now() - start).count());
  std::printf("  samples' own size:               %8.1f MB\n", sample_bytes / 1e6);
  std::printf("  peak memory above loaded model:  %8.1f MB  (ratio %.3f, goal <= 1.2)\n", above_model / 1e6,
              above_model / sample_bytes);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc > 1 && std::string(argv[1]) == "--hour") {
      measure_hour_of_audio();
      std::filesystem::remove_all(work_dir());
      return 0;
    }
    compare_with_bare_call();
    std::fflush(stdout);
    auto child = run_process({.argv = {"/proc/self/exe", "--hour"}, .stderr_mode = Stdio::inherit});
    if (child) std::cout << child->out;
    std::filesystem::remove_all(work_dir());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_whisper_pieces: %s\n", error.what());
    std::filesystem::remove_all(work_dir());
    return 1;
  }
  return 0;
}
