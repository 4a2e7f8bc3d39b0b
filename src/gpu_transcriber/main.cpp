// The GPU transcription program: recognises a file of 16 kHz mono float
// samples with whisper.cpp on ggml's Vulkan backend and reports on standard
// output, one line each, "PROGRESS <percent>" while it works and
// "RESULT <JSON array of {start, end, text}>" at the end.
//
//   trelvox-1.0.0 --model <model file> --pcm <samples file> --language <code>
//
// Exit code 0 with a RESULT line is success; 1 is a failure (told on
// standard error), 2 a wrong command line.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ggml-backend.h"
#include "whisper.h"

namespace {

struct Options {
  std::string model;
  std::string pcm;
  std::string language;
};

bool read_options(int argc, char** argv, Options& options) {
  if (argc != 7) return false;
  bool model = false, pcm = false, language = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view key = argv[i];
    if (key == "--model" && !model) {
      options.model = argv[i + 1];
      model = true;
    } else if (key == "--pcm" && !pcm) {
      options.pcm = argv[i + 1];
      pcm = true;
    } else if (key == "--language" && !language) {
      options.language = argv[i + 1];
      language = true;
    } else {
      return false;
    }
  }
  return model && pcm && language;
}

bool read_samples(const std::string& path, std::vector<float>& samples) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  const std::streamsize size = file.tellg();
  if (size < 0) return false;
  samples.resize(static_cast<std::size_t>(size) / sizeof(float));
  file.seekg(0);
  return static_cast<bool>(
      file.read(reinterpret_cast<char*>(samples.data()),
                static_cast<std::streamsize>(samples.size() * sizeof(float))));
}

// The library's warnings and errors go to standard error; its chatter does not.
void log_to_stderr(ggml_log_level level, const char* text, void*) {
  if (level == GGML_LOG_LEVEL_WARN || level == GGML_LOG_LEVEL_ERROR) std::fputs(text, stderr);
}

// whisper.cpp uses the first GPU device the backends list, else the CPU; the
// caller is told which, since a missing Vulkan device is otherwise silent.
void tell_device() {
  for (std::size_t i = 0; i < ggml_backend_dev_count(); ++i) {
    ggml_backend_dev_t device = ggml_backend_dev_get(i);
    const auto type = ggml_backend_dev_type(device);
    if (type == GGML_BACKEND_DEVICE_TYPE_GPU || type == GGML_BACKEND_DEVICE_TYPE_IGPU) {
      std::fprintf(stderr, "device: %s (%s)\n", ggml_backend_dev_name(device),
                   ggml_backend_dev_description(device));
      return;
    }
  }
  std::fputs("device: CPU (no usable Vulkan device)\n", stderr);
}

void report_progress(whisper_context*, whisper_state*, int progress, void*) {
  std::printf("PROGRESS %d\n", progress);
  std::fflush(stdout);
}

int thread_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores == 0) return 4;
  return static_cast<int>(cores > 8 ? 8 : cores);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!read_options(argc, argv, options)) {
    std::fputs("usage: trelvox --model <file> --pcm <file> --language <code>\n", stderr);
    return 2;
  }
  whisper_log_set(log_to_stderr, nullptr);
  std::vector<float> samples;
  if (!read_samples(options.pcm, samples)) {
    std::fprintf(stderr, "cannot read the samples file %s: %s\n", options.pcm.c_str(),
                 std::strerror(errno));
    return 1;
  }

  whisper_context_params context_params = whisper_context_default_params();
  context_params.use_gpu = true;
  context_params.gpu_device = 0;
  context_params.flash_attn = false;
  context_params.dtw_token_timestamps = false;
  whisper_context* context =
      whisper_init_from_file_with_params(options.model.c_str(), context_params);
  if (!context) {
    std::fprintf(stderr, "cannot load the model %s\n", options.model.c_str());
    return 1;
  }
  tell_device();

  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.greedy.best_of = 5;
  params.language = options.language.c_str();
  params.detect_language = false;
  params.n_threads = thread_count();
  params.translate = false;
  params.no_context = true;
  params.print_special = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  params.suppress_nst = true;
  params.progress_callback = report_progress;

  const int failed = whisper_full(context, params, samples.data(), static_cast<int>(samples.size()));
  if (failed != 0) {
    std::fprintf(stderr, "recognition failed with code %d\n", failed);
    whisper_free(context);
    return 1;
  }
  nlohmann::ordered_json segments = nlohmann::ordered_json::array();
  const int count = whisper_full_n_segments(context);
  for (int i = 0; i < count; ++i) {
    const char* text = whisper_full_get_segment_text(context, i);
    nlohmann::ordered_json segment;
    segment["start"] = static_cast<double>(whisper_full_get_segment_t0(context, i)) / 100.0;
    segment["end"] = static_cast<double>(whisper_full_get_segment_t1(context, i)) / 100.0;
    segment["text"] = text ? text : "";
    segments.push_back(std::move(segment));
  }
  whisper_free(context);
  // A token may end inside a multi-byte character: such bytes are replaced.
  const std::string line =
      "RESULT " + segments.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return 0;
}
