#include "live_translate/audio_capture.h"

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "live_translate/pcm_convert.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace ardevo::live {
namespace {

using namespace std::chrono_literals;

// A private PulseAudio daemon whose one sink, a null sink of the given
// format, is the default (without a format it has no sink at all); its
// socket is where the process's clients look.
class PulseDaemon {
 public:
  explicit PulseDaemon(std::optional<std::string> sink_format)
      : runtime_(), socket_(runtime_.path() / "native"),
        server_env_("PULSE_SERVER", "unix:" + socket_.string()), with_sink_(sink_format.has_value()) {
    ::chmod(runtime_.path().c_str(), 0700);
    SpawnOptions options;
    options.argv = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--log-target=stderr",
                    "-L", "module-native-protocol-unix socket=" + socket_.string() + " auth-anonymous=1"};
    if (with_sink_) {
      options.argv.insert(options.argv.end(), {"-L", "module-null-sink sink_name=speakers " + *sink_format});
    }
    options.extra_env = {{"HOME", runtime_.str()}, {"XDG_RUNTIME_DIR", runtime_.str()}};
    auto child = ChildProcess::spawn(options);
    if (!child) throw std::runtime_error("pulseaudio: " + child.error());
    daemon_.emplace(std::move(*child));
    for (int i = 0; i < 200 && !ready(); ++i) std::this_thread::sleep_for(50ms);
  }

  bool ready() const {
    auto out = run_process({.argv = {"pactl", "list", "short", "sinks"}}, {.timeout = 5s});
    return out && out->status.success() && (!with_sink_ || out->out.find("speakers") != std::string::npos);
  }

  const std::filesystem::path& dir() const { return runtime_.path(); }

 private:
  ardevo::testing::TempDir runtime_;
  std::filesystem::path socket_;
  ardevo::testing::ScopedEnv server_env_;
  bool with_sink_;
  std::optional<ChildProcess> daemon_;
};

struct Capture {
  Capture() {
    auto [in, out] = make_channel<AudioChunk>();
    CaptureChannels channels;
    report = channels.report.get_future();
    channels.audio = std::move(in);
    channels.stop = stop;
    channels.on_lost = [this](const std::string& text) { lost = text; };
    audio = std::move(out);
    thread = std::thread(start_loopback_capture, std::move(channels));
  }
  ~Capture() { finish(); }
  void finish() {
    stop->store(true);
    if (thread.joinable()) thread.join();
  }
  std::vector<std::int16_t> drain() {
    std::vector<std::int16_t> all;
    while (auto chunk = audio.take()) all.insert(all.end(), chunk->begin(), chunk->end());
    return all;
  }

  SharedFlag stop = std::make_shared<std::atomic<bool>>(false);
  std::future<std::expected<void, std::string>> report;
  AudioReceiver audio;
  std::string lost;
  std::thread thread;
};

// Mono 16-bit samples of a WAV file from espeak-ng (canonical 44-byte header).
std::pair<std::vector<std::int16_t>, std::uint32_t> read_wav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::uint32_t rate;
  std::memcpy(&rate, bytes.data() + 24, 4);
  std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return {samples, rate};
}

// RMS of 20 ms windows every 5 ms, so that shifts line up within 2.5 ms, in
// decibels: the conversion's averaging softens the hiss of consonants, which
// should not count as much as where speech starts and stops.
// Levels below -60 dBFS count as silence: the sound server's resampling
// leaves a faint noise where the file holds digital zeros, and in decibels
// those few units would weigh as much as the speech.
constexpr double ENVELOPE_FLOOR = 32.0;

std::vector<double> envelope(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
  std::size_t window = rate / 50;
  std::size_t hop = rate / 200;
  std::vector<double> out;
  for (std::size_t start = 0; start + window <= samples.size(); start += hop) {
    double sum = 0;
    for (std::size_t i = start; i < start + window; ++i) sum += double(samples[i]) * samples[i];
    out.push_back(20.0 * std::log10(std::max(ENVELOPE_FLOOR, std::sqrt(sum / window))));
  }
  return out;
}

// The best correlation of `reference` against `signal` at any shift, and the
// ratio of their levels there.
std::pair<double, double> best_match(const std::vector<double>& reference, const std::vector<double>& signal) {
  double best = -1, level = 0;
  for (std::size_t shift = 0; shift + reference.size() <= signal.size(); ++shift) {
    double sr = 0, ss = 0, rr = 0, mr = 0, ms = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
      mr += reference[i];
      ms += signal[shift + i];
    }
    mr /= reference.size();
    ms /= reference.size();
    for (std::size_t i = 0; i < reference.size(); ++i) {
      double r = reference[i] - mr, s = signal[shift + i] - ms;
      sr += r * s;
      rr += r * r;
      ss += s * s;
    }
    double correlation = sr / std::sqrt(rr * ss + 1e-9);
    if (correlation > best) {
      best = correlation;
      level = std::pow(10.0, (ms - mr) / 20.0);
    }
  }
  return {best, level};
}

TEST(audio_capture, speech_played_into_the_sink_arrives_as_16_khz_mono) {
  for (std::string format : {"format=float32le rate=48000 channels=2", "format=s16le rate=44100 channels=2"}) {
    SCOPED_TRACE(format);
    PulseDaemon daemon(format);
    ASSERT_TRUE(daemon.ready());
    auto wav = daemon.dir() / "speech.wav";
    auto spoken = run_process({.argv = {"espeak-ng", "-w", wav.string(), "Hello there. This is a capture test."}},
                              {.timeout = 20s});
    ASSERT_TRUE(spoken && spoken->status.success());

    std::vector<std::int16_t> captured;
    {
      Capture capture;
      ASSERT_EQ(capture.report.wait_for(10s), std::future_status::ready);
      ASSERT_TRUE(capture.report.get().has_value());
      std::thread collector([&] { captured = capture.drain(); });
      auto played = run_process({.argv = {"paplay", "-d", "speakers", wav.string()}}, {.timeout = 30s});
      std::this_thread::sleep_for(300ms);
      capture.finish();
      collector.join();
      ASSERT_TRUE(played && played->status.success());
      EXPECT_EQ(capture.lost, "");
    }
    auto [reference, rate] = read_wav(wav);
    // The reference goes through the same 16 kHz conversion: what is checked
    // is that the capture path carries the speech unchanged, not how the
    // averaging treats the hiss above 8 kHz that 16 kHz audio cannot hold.
    PcmConverter converter(rate, 1);
    auto reference_16k = converter.convert(std::span<const std::int16_t>(reference));
    auto want = envelope(reference_16k, SPEECH_SAMPLE_RATE);
    auto got = envelope(captured, SPEECH_SAMPLE_RATE);
    ASSERT_GE(got.size(), want.size());
    auto [correlation, level] = best_match(want, got);
    // Measured at 0.85 for both formats. The rest is the two paths' different
    // aliasing: the file reaches the sink through the sound server's resampler
    // and then the averaging, the reference through the averaging alone.
    EXPECT_GT(correlation, 0.8) << want.size() << " " << got.size() << " level " << level << " captured "
                                << captured.size() << " wav " << reference.size() << "@" << rate;
    EXPECT_GT(level, 0.6);
    EXPECT_LT(level, 1.4);
  }
}

TEST(audio_capture, other_sample_formats_are_refused_by_name) {
  PulseDaemon daemon("format=s32le rate=48000 channels=2");
  ASSERT_TRUE(daemon.ready());
  Capture capture;
  ASSERT_EQ(capture.report.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(capture.report.get(), std::unexpected(std::string("This output device format isn't supported: I32")));
  EXPECT_EQ(capture.audio.take(), std::nullopt);  // the queue closed with the thread's end
}

TEST(audio_capture, a_sound_server_without_an_output_device_says_so) {
  PulseDaemon daemon(std::nullopt);
  ASSERT_TRUE(daemon.ready());
  Capture capture;
  ASSERT_EQ(capture.report.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(capture.report.get(), std::unexpected(std::string("No audio output device found")));
}

TEST(audio_capture, no_sound_server_says_what_to_check) {
  ardevo::testing::TempDir nowhere;
  ardevo::testing::ScopedEnv server("PULSE_SERVER", "unix:" + (nowhere.path() / "native").string());
  Capture capture;
  ASSERT_EQ(capture.report.wait_for(10s), std::future_status::ready);
  const auto report = capture.report.get();
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().rfind("Couldn't capture PC audio: ", 0), 0U) << report.error();
  const std::string hint = " — Check that the PC's sound service (PulseAudio or PipeWire) is running, then press ● Listen again.";
  EXPECT_TRUE(report.error().ends_with(hint)) << report.error();
}

TEST(audio_capture, a_sound_server_that_goes_away_is_reported) {
  std::optional<PulseDaemon> daemon(std::in_place, "format=float32le rate=48000 channels=2");
  ASSERT_TRUE(daemon->ready());
  Capture capture;
  ASSERT_EQ(capture.report.wait_for(10s), std::future_status::ready);
  ASSERT_TRUE(capture.report.get().has_value());
  daemon.reset();
  EXPECT_EQ(capture.audio.take(), std::nullopt);  // ends without a stop request
  EXPECT_EQ(capture.lost.rfind("PC audio capture stopped: ", 0), 0U) << capture.lost;
}

}  // namespace
}  // namespace ardevo::live
