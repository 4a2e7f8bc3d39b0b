/*
 * Checks that Whisper model files are validated before loading. A randomly generated test model
 * must pass the check, load and run recognition. Copies of its bytes that are cut short, or
 * patched at fixed header offsets, must be refused with a message naming where the file breaks.
 * Folders and missing paths must report the system's open error.
 */
#include "whisper_pieces/model_file_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "whisper_fixture.h"
#include "whisper_pieces/whisper_model.h"

namespace ardevo {
namespace {

using testing::fixture_dir;
using testing::random_test_model;

// Reads the whole generated model into a string so that the cases can slice or patch its bytes.
std::string model_bytes() {
  std::ifstream in(random_test_model(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::filesystem::path write_model(const std::string& name, const std::string& bytes) {
  const auto path = fixture_dir() / name;
  // The ofstream is a temporary, so it is closed and flushed at the end of this statement, before
  // the path is returned.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(ModelFileCheck, the_generated_test_model_is_complete_and_loads) {
  const std::string bytes = model_bytes();
  // The model is over a megabyte, so the 80,000- and 600,000-byte cuts below fall inside the file.
  EXPECT_GT(bytes.size(), 1'000'000u);
  EXPECT_TRUE(check_whisper_model_file(random_test_model()).has_value());
  auto context = load_whisper_model(random_test_model());
  ASSERT_TRUE(context.has_value()) << context.error();
  EXPECT_TRUE(whisper_is_multilingual(context->get()));
  EXPECT_TRUE(create_whisper_state(context->get()).has_value());
}

TEST(ModelFileCheck, broken_files_are_refused_with_a_clear_message) {
  const std::string good = model_bytes();
  std::string wrong_vocab = good;
  const std::int32_t vocab = 1'000'000;
  // Patches 32-bit values at fixed offsets after the first four bytes: the vocabulary size at 4,
  // the text context at 4 + 5 × 4 = 24, and the mel filter bins at 4 + 11 × 4 + 4 = 52. memcpy
  // writes these values in host byte order.
  std::memcpy(wrong_vocab.data() + 4, &vocab, sizeof vocab);
  const auto with_text_ctx = [&good](std::int32_t text_ctx) {
    std::string bytes = good;
    std::memcpy(bytes.data() + 4 + 5 * 4, &text_ctx, sizeof text_ctx);
    return bytes;
  };
  std::string wrong_filter = good;
  const std::int32_t bins = 4'000;
  std::memcpy(wrong_filter.data() + 4 + 11 * 4 + 4, &bins, sizeof bins);

  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  // Each truncation names where the reader ran out: 20 bytes end inside the parameters, 80,000
  // inside the vocabulary and 600,000 inside a tensor's data. Dropping only the last byte names
  // the final tensor. Text contexts of 1, 2, 15 and 449 are all refused.
  const std::vector<Case> cases = {
      {"empty", "", "Couldn't load the model: The model file is empty"},
      {"a WAV file", "RIFF\x24\x00\x00\x00WAVEfmt ", "Couldn't load the model: The file is not a Whisper model"},
      {"cut inside the parameters", good.substr(0, 20),
       "Couldn't load the model: The model file is cut short: the file ends inside the model parameters"},
      {"cut inside the vocabulary", good.substr(0, 80'000),
       "Couldn't load the model: The model file is cut short: the file ends inside the vocabulary"},
      {"cut inside the weights", good.substr(0, 600'000),
       "Couldn't load the model: The model file is cut short: the file ends inside the data of tensor "
       "encoder.positional_embedding"},
      {"last byte missing", good.substr(0, good.size() - 1),
       "Couldn't load the model: The model file is cut short: the file ends inside the data of tensor "
       "decoder.blocks.0.cross_attn.out.bias"},
      {"impossible vocabulary size", wrong_vocab,
       "Couldn't load the model: The model file is damaged: vocabulary size"},
      {"mel filters of the wrong size", wrong_filter,
       "Couldn't load the model: The model file is damaged: mel filter size"},
      // Too small for the decoder's prompt and batches; the library would
      // write past its buffers at the first recognition.
      {"a text context of 1", with_text_ctx(1), "Couldn't load the model: The model file is damaged: context size"},
      {"a text context of 2", with_text_ctx(2), "Couldn't load the model: The model file is damaged: context size"},
      {"a text context of 15", with_text_ctx(15), "Couldn't load the model: The model file is damaged: context size"},
      {"a text context of 449", with_text_ctx(449), "Couldn't load the model: The model file is damaged: context size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case overwrites the same broken.bin, and each load must fail with the full message.
    const auto path = write_model("broken.bin", c.bytes);
    auto loaded = load_whisper_model(path);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), c.message);
  }
}

TEST(ModelFileCheck, the_smallest_accepted_text_context_runs_both_kinds_of_recognition) {
  // A model built with MIN_WHISPER_TEXT_CTX must not only load but also run both parameter sets.
  // The per-piece set gets an abort flag that stays false throughout.
  const auto model = testing::random_test_model_with_text_ctx(MIN_WHISPER_TEXT_CTX);
  ASSERT_TRUE(check_whisper_model_file(model).has_value());
  auto context = load_whisper_model(model);
  ASSERT_TRUE(context.has_value()) << context.error();
  auto state = create_whisper_state(context->get());
  ASSERT_TRUE(state.has_value()) << state.error();
  const auto speech = testing::make_test_audio({{"Tell me a story about the sea and the ships.", 8.0}});
  std::atomic<bool> abort{false};
  for (const auto& params : {piece_params("en", 2, &abort), clip_params("en", 2)}) {
    EXPECT_TRUE(run_whisper(context->get(), *state, params, speech).has_value());
    EXPECT_TRUE(read_segments(state->get()).has_value());
  }
}

TEST(ModelFileCheck, a_folder_or_missing_file_cannot_be_opened) {
  const auto folder = load_whisper_model(fixture_dir());
  ASSERT_FALSE(folder.has_value());
  // The text after the last colon is the system's description of why the open failed.
  EXPECT_EQ(folder.error(), "Couldn't load the model: Can't open the model file: Is a directory");
  const auto missing = load_whisper_model(fixture_dir() / "no-such-model.bin");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "Couldn't load the model: Can't open the model file: No such file or directory");
}

}  // namespace
}  // namespace ardevo
