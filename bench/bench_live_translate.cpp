// The live audio path's hot spots: the 16 kHz conversion of a capture buffer
// beside a bare loop that only sums the same samples (the floor any
// converter pays to touch its input), and publishing one caption's segments.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "fakes/recording_shell.h"
#include "live_translate/live_segments.h"
#include "live_translate/pcm_convert.h"

namespace {

using namespace ardevo::live;

// 10 ms of 48 kHz stereo float, the size of a typical capture buffer.
std::vector<float> stereo_buffer() {
  std::vector<float> samples(480 * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5F * std::sin(static_cast<float>(i) * 0.01F);
  return samples;
}

void BM_ConvertStereo48k(benchmark::State& state) {
  const auto samples = stereo_buffer();
  PcmConverter converter(48000, 2);
  for (auto _ : state) {
    auto chunk = converter.convert(std::span<const float>(samples));
    benchmark::DoNotOptimize(chunk);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples.size()));
}
BENCHMARK(BM_ConvertStereo48k);

void BM_BareLoopStereo48k(benchmark::State& state) {
  const auto samples = stereo_buffer();
  for (auto _ : state) {
    float sum = 0;
    for (float sample : samples) sum += sample;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples.size()));
}
BENCHMARK(BM_BareLoopStereo48k);

// A recording shell stands in for the windows: the cost measured is the
// segment cut, the JSON of each event and the queue send.
void BM_PublishSpokenSentence(benchmark::State& state) {
  ardevo::testing::RecordingShell shell;
  auto [sender, receiver] = make_channel<TranslateJob>();
  SegmentAccumulator accumulator(ORIGIN_AUDIO);
  for (auto _ : state) {
    std::vector<LiveSegment> segments;
    auto jobs = accumulate_recognized_text(accumulator, " so this is what a spoken line looks like. And", segments);
    publish_segment(shell, std::move(segments), std::move(jobs), sender);
    while (receiver.try_take()) {
    }
    state.PauseTiming();
    shell.clear_events();
    accumulator.empty();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PublishSpokenSentence);

}  // namespace

BENCHMARK_MAIN();
