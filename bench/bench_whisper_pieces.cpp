// The CPU transcription against the recognition library alone and against
// whisper-cli from the same whisper.cpp source.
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
// 3. Side by side with whisper-cli at its defaults on a 2-minute excerpt
//    (base-size and tiny models): each side is one fresh process that loads the
//    model, reads the audio and transcribes it (ours: the job's CPU path
//    with its side threads), interleaved, median wall time of the rounds,
//    first with the machine as it is, then with one core kept busy by a
//    spinning child pinned to it. Goal: within 1.1x.
// 4. The work on one pinned core (taskset), in CPU time, on a 10-minute
//    file (tiny model) and a 2-minute one (base-size model): our
//    transcription; the bare library on exactly our pieces with our
//    parameters; the bare library on the whole file with our parameters;
//    whisper-cli on the whole file (one thread, its other defaults). Each of
//    our pieces fills a 30 s encoder window where the whole file needs one
//    window per 30 s; the split shows how much of our extra work that is.
//
// What the figures mean: the random-weight models recognise nothing, and
// their short output fails the library's log-probability test, so on both
// sides every window is decoded again at each fallback temperature. With the
// base-size model the encoder is still most of the work (about three
// quarters on one core); with the tiny model the fallback's decoding is.
// Both sides fall back alike per window (whisper-cli's first try is a
// 5-beam search where ours is greedy), so the ratios compare windows and
// overheads. The machine may be shared: only the ratios inside one run
// count; the load average is printed beside them.
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_bare_whisper.h"
#include "bench_support.h"
#include "platform/process.h"
#include "transcript/progress.h"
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

// ---- 3 and 4: whole transcriptions in child processes ----

std::vector<float> read_raw_samples(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<float> samples(std::filesystem::file_size(path) / sizeof(float));
  file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return samples;
}

// Speech with short pauses between the sentences, as a 16 kHz WAV file (for
// whisper-cli) and as raw 32-bit float samples (what our job gets from
// ffmpeg), `seconds` long.
struct Excerpt {
  std::filesystem::path wav;
  std::filesystem::path raw;
};

Excerpt make_excerpt(const std::string& name, int seconds) {
  const auto spoken = work_dir() / "spoken-once.wav";
  if (!std::filesystem::exists(spoken)) run({"espeak-ng", "-w", spoken.string(), SPEECH});
  Excerpt excerpt{work_dir() / (name + ".wav"), work_dir() / (name + ".f32")};
  run({"sox", spoken.string(), "-r", "16000", "-c", "1", "-b", "16", excerpt.wav.string(), "pad", "0", "0.4",
       "repeat", std::to_string(seconds / 10 + 1), "trim", "0", std::to_string(seconds)});
  run({"sox", excerpt.wav.string(), "-t", "raw", "-e", "floating-point", "-b", "32", excerpt.raw.string()});
  return excerpt;
}

// Child: our CPU transcription as the job runs it, side threads included.
void transcribe_as_job(const std::filesystem::path& model, const std::filesystem::path& raw) {
  quiet_whisper_log();
  const std::atomic<bool> cancel{false};
  auto result = run_cpu_transcription([](const TranscriptProgress&) {}, cancel, model, read_raw_samples(raw), "en");
  if (!result) throw std::runtime_error(result.error());
}

// Child: the bare library with our parameters, on the given spans
// ("start:end" in samples) or on the whole audio when none are given.
void transcribe_bare(const std::filesystem::path& model, const std::filesystem::path& raw,
                     const std::vector<std::string>& spans) {
  quiet_whisper_log();
  const auto samples = read_raw_samples(raw);
  std::vector<PieceSpan> pieces;
  for (const auto& span : spans) {
    const auto colon = span.find(':');
    pieces.push_back({std::stoull(span.substr(0, colon)), std::stoull(span.substr(colon + 1)), samples.size()});
  }
  if (pieces.empty()) pieces.push_back({0, samples.size(), samples.size()});
  bench::recognise_pieces_bare(model, samples, pieces);
}

[[noreturn]] void spin() {
  for (;;) asm volatile("" ::: "memory");
}

struct Cost {
  double wall = 0.0;  // seconds
  double cpu = 0.0;   // user + system seconds of the child
};

double cpu_seconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs a child to its end. Its CPU time is what the children reaped during
// the call used; the spinning child is reaped only after the measurements.
Cost measure(const std::vector<std::string>& argv) {
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  const auto start = Clock::now();
  auto output = run_process({.argv = argv}, {.max_output_bytes = std::size_t{1} << 24});
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (!output || !output->status.success()) {
    throw std::runtime_error(argv[0] + " failed: " + (output ? output->err : output.error()));
  }
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  return {wall, cpu_seconds(after) - cpu_seconds(before)};
}

std::vector<int> allowed_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) throw std::runtime_error("sched_getaffinity failed");
  std::vector<int> cores;
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &set)) cores.push_back(core);
  }
  return cores;
}

std::string load_average() {
  std::ifstream file("/proc/loadavg");
  double one = 0.0;
  double five = 0.0;
  file >> one >> five;
  char text[64];
  std::snprintf(text, sizeof text, "load %.1f / %.1f (1 / 5 min)", one, five);
  return text;
}

// This program's own path: a child started through taskset cannot name it
// as /proc/self/exe, which would be taskset then.
std::string self_path() {
  static const std::string path = std::filesystem::read_symlink("/proc/self/exe").string();
  return path;
}

std::vector<std::string> ours_argv(const std::filesystem::path& model, const Excerpt& excerpt) {
  return {self_path(), "--ours", model.string(), excerpt.raw.string()};
}

std::vector<std::string> cli_argv(const std::filesystem::path& model, const Excerpt& excerpt) {
  return {ARDEVO_WHISPER_CLI, "-m", model.string(), "-f", excerpt.wav.string()};
}

std::vector<std::string> pinned(int core, std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"taskset", "-c", std::to_string(core)});
  return argv;
}

constexpr int SIDE_BY_SIDE_ROUNDS = 5;

// Our process beside whisper-cli's, interleaved (the side that goes first
// alternates), median wall time.
void side_by_side(const std::string& title, const std::filesystem::path& model, const Excerpt& excerpt) {
  std::vector<double> ours;
  std::vector<double> cli;
  const std::string load_before = load_average();
  for (int round = 0; round < SIDE_BY_SIDE_ROUNDS; ++round) {
    if (round % 2 == 0) {
      ours.push_back(measure(ours_argv(model, excerpt)).wall);
      cli.push_back(measure(cli_argv(model, excerpt)).wall);
    } else {
      cli.push_back(measure(cli_argv(model, excerpt)).wall);
      ours.push_back(measure(ours_argv(model, excerpt)).wall);
    }
    std::printf("    round %d: ours %.3f s, whisper-cli %.3f s\n", round + 1, ours.back(), cli.back());
    std::fflush(stdout);
  }
  const double ratio = median(ours) / median(cli);
  std::printf("  %-34s ours %7.3f s  whisper-cli %7.3f s  ratio %.3f (goal <= 1.1: %s)  %d rounds, %s -> %s\n",
              title.c_str(), median(ours), median(cli), ratio, ratio <= 1.1 ? "met" : "NOT met",
              SIDE_BY_SIDE_ROUNDS, load_before.c_str(), load_average().c_str());
}

void compare_with_whisper_cli(const std::string& size) {
  const auto model = make_model(size);
  const auto excerpt = make_excerpt("two-minutes", 120);
  const auto cores = allowed_cores();
  std::printf("2-minute excerpt, %s random model, each side a fresh process (median wall time)\n", size.c_str());
  side_by_side("as the machine is:", model, excerpt);
  // The spinner stays pinned to one core for the whole comparison.
  auto spinner = ChildProcess::spawn({.argv = pinned(cores.front(), {self_path(), "--spin"}),
                                      .stdout_mode = Stdio::null,
                                      .stderr_mode = Stdio::null});
  if (!spinner) throw std::runtime_error("the spinning child did not start: " + spinner.error());
  side_by_side("core " + std::to_string(cores.front()) + " kept busy:", model, excerpt);
}

// The pieces our transcription recognises, as "start:end" arguments.
std::vector<std::string> recognised_spans(const std::filesystem::path& model, const std::filesystem::path& raw) {
  const std::atomic<bool> cancel{false};
  std::vector<std::string> spans;
  PieceRunHooks hooks;
  hooks.piece_done = [&](const PieceReport& report) {
    if (report.transcribed) spans.push_back(std::to_string(report.piece.start) + ":" + std::to_string(report.piece.end));
  };
  if (auto result = transcribe_in_pieces(model, read_raw_samples(raw), "en", cancel, hooks); !result) {
    throw std::runtime_error(result.error());
  }
  return spans;
}

void split_the_work_on_one_core(const std::string& size, int minutes, int rounds) {
  const auto model = make_model(size);
  const auto excerpt = make_excerpt(std::to_string(minutes) + "-minutes", minutes * 60);
  const auto spans = recognised_spans(model, excerpt.raw);
  const int core = allowed_cores().back();

  struct Side {
    const char* name;
    std::vector<std::string> argv;
    std::vector<double> cpu;
  };
  std::vector<std::string> bare_pieces = {self_path(), "--bare", model.string(), excerpt.raw.string()};
  bare_pieces.insert(bare_pieces.end(), spans.begin(), spans.end());
  std::vector<std::string> cli = cli_argv(model, excerpt);
  cli.insert(cli.end(), {"-t", "1"});
  std::vector<Side> sides = {
      {"ours, whole file", pinned(core, ours_argv(model, excerpt)), {}},
      {"bare library on our pieces", pinned(core, bare_pieces), {}},
      {"bare library, whole file", pinned(core, {self_path(), "--bare", model.string(), excerpt.raw.string()}), {}},
      {"whisper-cli -t 1, whole file", pinned(core, cli), {}},
  };
  const std::string load_before = load_average();
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < sides.size(); ++i) {
      Side& side = sides[(i + static_cast<std::size_t>(round)) % sides.size()];
      side.cpu.push_back(measure(side.argv).cpu);
    }
    std::printf("  round %d:", round + 1);
    for (const Side& side : sides) std::printf(" %.2f", side.cpu.back());
    std::printf(" s\n");
    std::fflush(stdout);
  }
  const double windows = std::ceil(static_cast<double>(minutes) * 60.0 / 30.0);
  std::printf("%d-minute file, %s random model, pinned to core %d, CPU time, median of %d rounds\n", minutes,
              size.c_str(), core, rounds);
  std::printf("  (%zu pieces recognised; the whole file is %.0f windows of 30 s; %s -> %s)\n", spans.size(),
              windows, load_before.c_str(), load_average().c_str());
  const double cli_cpu = median(sides.back().cpu);
  for (const Side& side : sides) {
    std::printf("  %-30s %8.3f s  %.3fx whisper-cli\n", side.name, median(side.cpu), median(side.cpu) / cli_cpu);
  }
  const double ours = median(sides[0].cpu);
  const double pieces = median(sides[1].cpu);
  const double whole = median(sides[2].cpu);
  std::printf("  ours / bare on our pieces (what is not the pieces'): %.3f\n", ours / pieces);
  std::printf("  bare on our pieces / bare whole (the pieces):        %.3f\n", pieces / whole);
  std::printf("  bare whole / whisper-cli (parameters, process):      %.3f\n", whole / cli_cpu);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // Child roles.
    if (!args.empty() && args[0] == "--spin") spin();
    if (args.size() == 3 && args[0] == "--ours") {
      transcribe_as_job(args[1], args[2]);
      return 0;
    }
    if (args.size() >= 3 && args[0] == "--bare") {
      transcribe_bare(args[1], args[2], {args.begin() + 3, args.end()});
      return 0;
    }
    if (!args.empty() && args[0] == "--hour") {
      measure_hour_of_audio();
      std::filesystem::remove_all(work_dir());
      return 0;
    }
    // "--cli [side-base] [side-tiny] [split-tiny] [split-base]": only the
    // comparisons with whisper-cli, all four unless some are named.
    const bool cli_only = !args.empty() && args[0] == "--cli";
    const auto wanted = [&](const std::string& part) {
      return !cli_only || args.size() == 1 || std::find(args.begin() + 1, args.end(), part) != args.end();
    };
    if (!cli_only) {
      compare_with_bare_call();
      std::fflush(stdout);
      auto child = run_process({.argv = {"/proc/self/exe", "--hour"}, .stderr_mode = Stdio::inherit});
      if (child) std::cout << child->out;
    }
    // The base-size model, whose encoder is most of the work, then the tiny
    // one, where the fallback's decoding weighs more.
    if (wanted("side-base")) compare_with_whisper_cli("base");
    std::fflush(stdout);
    if (wanted("side-tiny")) compare_with_whisper_cli("tiny");
    std::fflush(stdout);
    // The tiny model on ten minutes, the base-size model on two.
    if (wanted("split-tiny")) split_the_work_on_one_core("tiny", 10, 5);
    std::fflush(stdout);
    if (wanted("split-base")) split_the_work_on_one_core("base", 2, 5);
    std::filesystem::remove_all(work_dir());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_whisper_pieces: %s\n", error.what());
    std::filesystem::remove_all(work_dir());
    return 1;
  }
  return 0;
}
