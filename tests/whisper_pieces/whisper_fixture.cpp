/*
 * Builds the inputs for recognition tests by running outside programs, with every generated file
 * placed under one temporary folder. fixture_dir() creates that folder on first use, and its
 * static holder removes the folder and everything in it when the program's statics are destroyed.
 * run() turns a failed launch or a non-zero exit into an exception, so a missing tool stops the
 * test instead of yielding an empty model or recording. The plain model is generated once and
 * reused. The text-context models and the audio parts are regenerated on each call and overwrite
 * files of the same name.
 */
#include "whisper_fixture.h"

#include <stdlib.h>

#include <cstring>
#include <stdexcept>

#include "platform/process.h"

namespace ardevo::testing {

namespace {

// Tests compare English messages; the language is fixed before first use.
[[maybe_unused]] const bool english_messages = [] {
  // The third argument 1 overwrites any LANGUAGE value already in the environment.
  setenv("LANGUAGE", "en", 1);
  return true;
}();

void run(const std::vector<std::string>& argv) {
  auto output = run_process({.argv = argv});
  if (!output) throw std::runtime_error(argv[0] + ": " + output.error());
  if (!output->status.success()) throw std::runtime_error(argv[0] + " failed: " + output->err);
}

struct FixtureDir {
  std::filesystem::path path;
  FixtureDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ardevo-whisper-XXXXXX").string();
    // mkdtemp rewrites the six X characters in place, so the pattern must be a writable buffer and
    // is passed through data().
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~FixtureDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::filesystem::path& fixture_dir() {
  static FixtureDir dir;
  return dir.path;
}

const std::filesystem::path& random_test_model() {
  static const std::filesystem::path model = [] {
    const auto path = fixture_dir() / "test-model.bin";
    run({"python3", ARDEVO_TEST_MODEL_TOOL, path.string()});
    return path;
  }();
  return model;
}

std::filesystem::path random_test_model_with_text_ctx(int text_ctx) {
  // Each text_ctx value gets its own file name, so models for different contexts can coexist;
  // repeating a value regenerates the same file.
  const auto path = fixture_dir() / ("test-model-text-ctx-" + std::to_string(text_ctx) + ".bin");
  run({"python3", ARDEVO_TEST_MODEL_TOOL, "--text-ctx", std::to_string(text_ctx), path.string()});
  return path;
}

std::vector<float> make_test_audio(const std::vector<AudioPart>& parts) {
  std::vector<std::string> join{"sox"};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto part = fixture_dir() / ("part" + std::to_string(i) + ".wav");
    const std::string seconds = std::to_string(parts[i].seconds);
    if (parts[i].text.empty()) {
      // With no text, the part is pure silence: sox generates it from the null input and trims it
      // to the requested length.
      run({"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", part.string(), "trim", "0", seconds});
    } else {
      const auto spoken = fixture_dir() / "spoken.wav";
      run({"espeak-ng", "-w", spoken.string(), parts[i].text});
      // The speech gets 60 seconds of silence appended before trimming, so a short utterance still
      // fills `seconds` and longer speech is cut.
      run({"sox", spoken.string(), "-r", "16000", "-c", "1", "-b", "16", part.string(), "pad", "0",
           "60", "trim", "0", seconds});
    }
    join.push_back(part.string());
  }
  // The joined result goes to stdout ("-") as raw 32-bit float samples, which are read back from
  // the captured output.
  join.insert(join.end(), {"-t", "raw", "-e", "floating-point", "-b", "32", "-r", "16000", "-c", "1", "-"});
  // The 512 MiB cap bounds the captured output; at 16000 four-byte samples per second, that is
  // about 8388 seconds of audio.
  auto output = run_process({.argv = join}, {.max_output_bytes = 512 * 1024 * 1024});
  if (!output || !output->status.success()) throw std::runtime_error("sox could not join the parts");
  // The integer division drops any trailing bytes that do not make up a whole float.
  std::vector<float> samples(output->out.size() / sizeof(float));
  std::memcpy(samples.data(), output->out.data(), samples.size() * sizeof(float));
  return samples;
}

}  // namespace ardevo::testing
