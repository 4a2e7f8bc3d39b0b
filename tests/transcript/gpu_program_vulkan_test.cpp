// The real GPU transcription program on Mesa's software Vulkan device
// (lavapipe, which ggml uses only when named): the same recognition as the
// in-process CPU library on the same samples. Slow (the software device),
// so the audio is short and this runs once.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "transcript/gpu_program.h"
#include "whisper_fixture.h"
#include "core/utf8_text.h"
#include "whisper_pieces/whisper_model.h"

namespace ardevo {
namespace {

TEST(GpuProgramOnVulkan, gives_the_segments_of_the_cpu_recognition) {
  testing::TempDir dir;
  testing::ScopedEnv device("GGML_VK_VISIBLE_DEVICES", "0");
  const std::vector<float> samples = testing::make_test_audio({{"Hello there, how are you today?", 3.0}});

  static std::atomic<bool> cancel{false};
  std::vector<TranscriptProgress> events;
  auto gpu = run_gpu_program([&](const TranscriptProgress& e) { events.push_back(e); }, cancel, GPU_PROGRAM,
                             dir / "input.f32", testing::random_test_model(), samples, "en");
  ASSERT_TRUE(gpu.has_value()) << gpu.error().text;
  ASSERT_GE(events.size(), 2u) << "loading, then the program's progress";

  auto context = load_whisper_model(testing::random_test_model());
  ASSERT_TRUE(context.has_value()) << context.error();
  auto state = create_whisper_state(context->get());
  ASSERT_TRUE(state.has_value()) << state.error();
  std::atomic<bool> abort_flag{false};
  ASSERT_TRUE(run_whisper(context->get(), *state, piece_params("en", recognition_thread_count(), &abort_flag),
                          samples));
  auto cpu = read_segments(state->get());
  ASSERT_TRUE(cpu.has_value()) << cpu.error();

  ASSERT_EQ(gpu->size(), cpu->size());
  for (std::size_t i = 0; i < cpu->size(); ++i) {
    EXPECT_EQ(std::string(trim_unicode_whitespace((*gpu)[i].text)), (*cpu)[i].text);
    EXPECT_DOUBLE_EQ((*gpu)[i].start, static_cast<double>((*cpu)[i].t0) / 100.0);
    EXPECT_DOUBLE_EQ((*gpu)[i].end, static_cast<double>((*cpu)[i].t1) / 100.0);
  }
}

}  // namespace
}  // namespace ardevo
