// A fixture for the upscale room's tests: private data folders, English
// messages, a recording shell whose events can trigger a cancel, the fake
// engine installed on demand, and media fixtures made with the system's
// ffmpeg.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/shared_states.h"
#include "fakes/recording_shell.h"
#include "ffmpeg/ffmpeg_test_support.h"
#include "platform/process.h"
#include "upscale/job_state.h"
#include "upscale/models.h"

namespace ardevo::testing {

// Calls `on_event` for every event it records, on the emitting thread.
class HookedShell : public RecordingShell {
 public:
  std::function<void(std::string_view, const nlohmann::ordered_json&)> on_event;
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    RecordingShell::emit(event, payload);
    if (on_event) on_event(event, payload);
  }
};

class UpscaleTest : public ::testing::Test {
 protected:
  UpscaleTest()
      : data_env_("XDG_DATA_HOME", (temp_ / "data").string()),
        language_env_("LANGUAGE", "en"),
        record_env_("FAKE_UPSCALER_RECORD", (temp_ / "engine-args.txt").string()),
        mode_env_("FAKE_UPSCALER_MODE", std::nullopt) {}

  std::filesystem::path engine_folder() const {
    return temp_ / "data" / "com.tovaro.velparo.free" / "realesrgan";
  }

  // The fake engine and all model files in the app-data engine folder.
  void install_engine() {
    std::filesystem::create_directories(engine_folder() / "models");
    std::filesystem::copy_file(FAKE_UPSCALER_PATH, engine_folder() / "realesrgan-ncnn-vulkan",
                               std::filesystem::copy_options::overwrite_existing);
    for (std::string_view name : UPSCALE_MODEL_FILES) {
      write_file(engine_folder() / "models" / name, "model");
    }
  }

  // The engine's command lines so far, one list per run.
  std::vector<std::vector<std::string>> engine_runs() const {
    std::vector<std::vector<std::string>> runs(1);
    const std::string text = read_file(temp_ / "engine-args.txt");
    std::size_t start = 0;
    while (start < text.size()) {
      const auto end = text.find('\n', start);
      const std::string line = text.substr(start, end - start);
      if (line.empty()) {
        runs.emplace_back();
      } else {
        runs.back().push_back(line);
      }
      start = end == std::string::npos ? text.size() : end + 1;
    }
    runs.pop_back();
    return runs;
  }

  // Progress payloads of one event name, in order.
  std::vector<nlohmann::json> progress(std::string_view event) const {
    std::vector<nlohmann::json> payloads;
    for (const auto& recorded : shell_.events_named(event)) payloads.push_back(recorded.payload);
    return payloads;
  }
  std::vector<std::string> phases(std::string_view event) const {
    std::vector<std::string> names;
    for (const auto& payload : progress(event)) {
      const std::string phase = payload["phase"];
      if (names.empty() || names.back() != phase) names.push_back(phase);
    }
    return names;
  }

  // Cancels the job the first time an event of this phase arrives.
  void cancel_at_phase(std::string phase) {
    shell_.on_event = [this, phase, done = false](std::string_view, const nlohmann::json& payload) mutable {
      if (!done && payload["phase"] == phase) {
        done = true;
        cancel_upscale(states_.upscale_job);
      }
    };
  }

  std::string file(std::string_view name) const { return (temp_ / name).string(); }

  UpscaleReporter reporter() { return UpscaleReporter(shell_, "main"); }

  // A media file made by the system's ffmpeg ("-v error -y" added).
  static void make_fixture(const std::vector<std::string>& args) {
    SpawnOptions options;
    options.argv = {"/usr/bin/ffmpeg", "-v", "error", "-y"};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    auto run = run_process(options);
    if (!run || !run->status.success()) {
      throw std::runtime_error("fixture failed: " + (run ? run->err : run.error()));
    }
  }
  // ffprobe's values of `entries` for a file, one per line.
  static std::string probe(const std::filesystem::path& file, const std::string& entries,
                           const std::string& streams = "") {
    SpawnOptions options;
    options.argv = {"/usr/bin/ffprobe", "-v", "error"};
    if (!streams.empty()) options.argv.insert(options.argv.end(), {"-select_streams", streams});
    options.argv.insert(options.argv.end(),
                        {"-show_entries", entries, "-of", "default=nw=1:nk=1", file.string()});
    auto run = run_process(options);
    return run ? run->out : std::string();
  }

  bool leftover_job_folders() const {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(engine_folder(), error)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("job-") || name.starts_with("image-job-")) return true;
    }
    return false;
  }

  TempDir temp_;
  HookedShell shell_;
  SharedStates states_;

 private:
  ScopedEnv data_env_;
  ScopedEnv language_env_;
  ScopedEnv record_env_;
  ScopedEnv mode_env_;
};

}  // namespace ardevo::testing
