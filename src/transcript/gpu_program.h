// The GPU path of a transcription: our GPU transcription program (whisper.cpp
// on Vulkan), found beside the application or in the runtime folder, else
// downloaded; run once on the job's samples, its progress turned into events.
//
// The program's protocol: "--model <file> --pcm <file> --language <code>";
// on standard output "PROGRESS <percent>" lines and a "RESULT <JSON array of
// {start, end, text}>" line (the last one counts); exit code 0 for success.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "transcript/progress.h"
#include "transcript/transcript.h"
#include "whisper_pieces/transcript_segment.h"

namespace ardevo {

inline constexpr std::string_view GPU_PROGRAM_NAME = "trelvox-1.0.0";
// The download in progress; renamed to the program once its digest matches.
inline constexpr std::string_view GPU_PROGRAM_PARTIAL_NAME = "trelvox-1.0.0.partial";
inline constexpr std::string_view GPU_PCM_FILE = "input.f32";

// whisper_runtime_dir() / "gpu" / GPU_PROGRAM_NAME: where a download goes.
std::expected<std::filesystem::path, std::string> gpu_program_path();

// The program to run when one is there: beside our own executable first,
// then gpu_program_path(); regular files only (links followed).
std::optional<std::filesystem::path> installed_gpu_program();

struct GpuRunError {
  enum class Kind { canceled, failed };
  Kind kind;
  std::string text;  // English, for the log; empty for canceled
};
using GpuRunResult = std::expected<std::vector<TranscriptSegment>, GpuRunError>;

// The whole GPU path: the program located or downloaded from `source`, then
// run on the samples. `cancel` is the job's flag and must outlive the call's
// threads (the job state does).
GpuRunResult transcribe_with_gpu_program(const TranscriptEmitter& emit, const std::atomic<bool>& cancel,
                                         const GpuProgramSource& source,
                                         const std::filesystem::path& model_path,
                                         std::span<const float> samples, const std::string& language);

// One run of `program`: writes the samples to `pcm_path`, runs it, and
// deletes the file again whatever happens once it was started.
GpuRunResult run_gpu_program(const TranscriptEmitter& emit, const std::atomic<bool>& cancel,
                             const std::filesystem::path& program, const std::filesystem::path& pcm_path,
                             const std::filesystem::path& model_path, std::span<const float> samples,
                             const std::string& language);

// Reads the program's standard output line by line until its end, a read
// error or a line that is not UTF-8, emitting one event per "PROGRESS " line
// (elapsed time counted from `started`). Answers the text after the last
// "RESULT ", if any.
std::optional<std::string> read_gpu_program_output(int fd, const TranscriptEmitter& emit,
                                                   std::chrono::steady_clock::time_point started);

// The percentage of a "PROGRESS " line's rest: a decimal number clamped to
// 0..100; 0 for anything that is not one (NaN included).
double gpu_progress_percent(std::string_view text);

// The segments of a RESULT value: the array's complete {start, end, text}
// objects in order; nothing when the value is not an array.
std::optional<std::vector<TranscriptSegment>> parse_gpu_program_result(const nlohmann::json& value);

// The last five lines of the error output, newest first, joined by " | ".
std::string error_output_tail(std::string_view text);

}  // namespace ardevo
