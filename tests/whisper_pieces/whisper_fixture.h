// Fixtures for tests that run the recognition library: a generated model
// with random weights and speech made by espeak-ng with silence spliced in by
// sox, both made at test time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ardevo::testing {

// A tiny random-weight model, made once per test program.
const std::filesystem::path& random_test_model();

// The same with a decoder context of `text_ctx` tokens, made on each call.
std::filesystem::path random_test_model_with_text_ctx(int text_ctx);

// A temporary folder removed when the test program ends.
const std::filesystem::path& fixture_dir();

// One part of a test recording: speech cut or padded to `seconds`, or
// silence when `text` is empty.
struct AudioPart {
  std::string text;
  double seconds;
};

// The parts joined, as 16 kHz mono float samples.
std::vector<float> make_test_audio(const std::vector<AudioPart>& parts);

}  // namespace ardevo::testing
