// The transcription job's overhead on a 10-minute media file (AAC: five
// seconds of speech, then silence):
// our job's steps (ffmpeg located, audio extracted through the pipe, the
// model loaded, the pieces recognised with side threads and filtering)
// beside ffmpeg's extraction alone plus the bare library calls on exactly the
// pieces our job recognised, in the same run, alternating, median of the
// rounds. Goal: within 1.1x. The model is the tiny random-weight test model,
// so the recognition is short and the job's own costs weigh the most.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/shared_states.h"
#include "bench_bare_whisper.h"
#include "bench_support.h"
#include "platform/process.h"
#include "transcript/job.h"
#include "transcript/transcript.h"
#include "whisper_pieces/transcribe_pieces.h"
#include "whisper_pieces/whisper_model.h"

namespace {

using namespace ardevo;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int ROUNDS = 5;
using bench::SPEECH;
using bench::run;
using bench::work_dir;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The pieces a transcription of `samples` recognises, in order.
std::vector<PieceSpan> recognised_pieces(const fs::path& model, std::vector<float> samples) {
  const std::atomic<bool> cancel{false};
  std::vector<PieceSpan> pieces;
  PieceRunHooks hooks;
  hooks.start_side_threads = [](std::shared_ptr<PieceShared>) -> std::expected<void, std::string> { return {}; };
  hooks.piece_done = [&](const PieceReport& report) {
    if (report.transcribed) pieces.push_back(report.piece);
  };
  if (auto result = transcribe_in_pieces(model, std::move(samples), "en", cancel, hooks); !result) {
    throw std::runtime_error(result.error());
  }
  return pieces;
}

double our_job(const fs::path& media) {
  TranscriptJobState job;
  FfmpegReady ffmpeg_ready;
  const auto start = Clock::now();
  auto result = transcript_job_main(job.cancel, ffmpeg_ready, [](const TranscriptProgress&) {},
                                    {media.string(), "en", false}, TranscriptSettings{});
  const double took = seconds_since(start);
  if (!result) throw std::runtime_error(result.error());
  return took;
}

double bare_calls(const fs::path& media, const fs::path& model, const std::vector<PieceSpan>& pieces) {
  const auto start = Clock::now();
  auto output = run_process({.argv = {"ffmpeg", "-v", "error", "-i", media.string(), "-ac", "1", "-ar", "16000",
                                      "-f", "f32le", "pipe:1"},
                             .stderr_mode = Stdio::null},
                            {.max_output_bytes = std::size_t{1} << 30});
  if (!output || !output->status.success()) throw std::runtime_error("ffmpeg failed");
  std::vector<float> samples(output->out.size() / sizeof(float));
  std::memcpy(samples.data(), output->out.data(), samples.size() * sizeof(float));
  bench::recognise_pieces_bare(model, samples, pieces);
  return seconds_since(start);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  try {
    quiet_whisper_log();
    setenv("XDG_DATA_HOME", work_dir().c_str(), 1);
    const fs::path model = *whisper_runtime_dir() / WHISPER_MODEL_FILE;
    run({"python3", ARDEVO_MODEL_TOOL, model.string()});
    const fs::path spoken = work_dir() / "spoken.wav";
    const fs::path joined = work_dir() / "joined.wav";
    const fs::path media = work_dir() / "ten-minutes.m4a";
    run({"espeak-ng", "-w", spoken.string(), SPEECH});
    // The random-weight model's short segments make every piece with speech
    // restart soon after its start, so speech is recognised many times over;
    // silent pieces are skipped, so the silence keeps the run short while the
    // job still extracts and analyses all ten minutes.
    const auto part = [&](const std::string& name, double seconds, bool speech) {
      const fs::path file = work_dir() / name;
      if (speech) {
        run({"sox", spoken.string(), "-r", "16000", "-c", "1", file.string(), "repeat", "9", "trim", "0",
             std::to_string(seconds)});
      } else {
        run({"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", file.string(), "trim", "0", std::to_string(seconds)});
      }
      return file.string();
    };
    run({"sox", part("a.wav", 5, true), part("b.wav", 595, false), joined.string()});
    run({"ffmpeg", "-v", "error", "-y", "-i", joined.string(), "-c:a", "aac", media.string()});

    auto samples = extract_pcm_audio("ffmpeg", media.string(), std::atomic<bool>{false});
    if (!samples) throw std::runtime_error(samples.error());
    const auto pieces = recognised_pieces(model, *samples);
    std::cout << "10 min of media, " << pieces.size() << " pieces recognised\n";

    std::vector<double> ours;
    std::vector<double> bare;
    for (int round = 0; round < ROUNDS; ++round) {
      ours.push_back(our_job(media));
      bare.push_back(bare_calls(media, model, pieces));
      std::cout << "round " << round + 1 << ": job " << ours.back() << " s, ffmpeg + library " << bare.back()
                << " s\n";
    }
    const double ratio = median(ours) / median(bare);
    std::cout << "median: job " << median(ours) << " s, ffmpeg + library " << median(bare) << " s, ratio "
              << ratio << " (goal <= 1.1): " << (ratio <= 1.1 ? "met" : "NOT met") << '\n';
    fs::remove_all(work_dir());
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "bench_transcript_job: " << error.what() << '\n';
    return 1;
  }
}
