// How long a stop request takes to end the work it stops, and other timings
// that the correctness tests no longer check (a loaded machine makes any such
// limit fail there):
//   - a CPU transcription cancelled while a piece of speech is recognised
//     (goal: under 500 ms);
//   - the speech client stopped while its server stalls the connection, and
//     while a send is blocked on a server that reads nothing (goal: under
//     500 ms each), and the silence it sends after the last audio (from
//     150 ms to 3 s after it);
//   - a playable conversion cancelled while ffmpeg re-encodes (goal: well
//     under the conversion itself);
//   - an engine re-install whose translation runtime holds 2,000 links of
//     700 "x/.." pairs each, cancelled at moments spread over the runtime's
//     download, unpacking and server look-up (goal: under 500 ms each; the
//     time includes removing what was unpacked, which a busy disk slows);
//   - the engine status and an import from a sibling folder whose
//     translation runtime holds the same 2,000 links (goal: the status well
//     under a second, the import cancelled at moments spread over its
//     runtime step under 500 ms each).
// Each is measured over several rounds; median and worst are printed, nothing
// is asserted.
//
//   bench_cancel_reactions [rounds]     (default 5)
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/shared_states.h"
#include "engine_setup/install_job.h"
#include "engine_setup/install_record.h"
#include "fakes/http_file_server.h"
#include "fakes/realtime_speech_server.h"
#include "fakes/recording_shell.h"
#include "live_translate/speech_client.h"
#include "media_convert/playable_worker.h"
#include "bench_support.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "transcript/progress.h"
#include "whisper_pieces/whisper_model.h"

namespace {

using namespace ardevo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using bench::SPEECH;
using bench::run;
using bench::work_dir;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char* what, std::vector<double> times, const char* goal) {
  std::sort(times.begin(), times.end());
  std::printf("%-52s median %7.1f ms, worst %7.1f ms (%s)\n", what, times[times.size() / 2],
              times.back(), goal);
}

// 90 s of speech at 16 kHz for the tiny random-weight test model, as the
// transcription tests use: a piece runs whenever the cancel comes.
std::vector<float> speech_samples() {
  const fs::path spoken = work_dir() / "spoken.wav";
  const fs::path wav = work_dir() / "speech.wav";
  run({"espeak-ng", "-w", spoken.string(), SPEECH});
  run({"sox", spoken.string(), "-r", "16000", "-c", "1", "-b", "16", wav.string(), "repeat", "20",
       "trim", "0", "90"});
  auto output = run_process({.argv = {"sox", wav.string(), "-t", "raw", "-e", "floating-point", "-b", "32", "-"}});
  if (!output || !output->status.success()) throw std::runtime_error("sox failed");
  std::vector<float> samples(output->out.size() / sizeof(float));
  std::memcpy(samples.data(), output->out.data(), samples.size() * sizeof(float));
  return samples;
}

void cpu_transcription_cancel(int rounds) {
  const fs::path model = work_dir() / "model-tiny.bin";
  run({"python3", ARDEVO_MODEL_TOOL, model.string()});
  const std::vector<float> samples = speech_samples();
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    std::atomic<bool> cancel{false};
    std::atomic<bool> transcribing{false};
    auto emit = [&](const TranscriptProgress& progress) {
      if (progress.phase == "transcribe") transcribing = true;
    };
    auto running = std::async(std::launch::async, [&] {
      return run_cpu_transcription(emit, cancel, model, samples, "en");
    });
    while (!transcribing) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(150ms);
    cancel = true;
    const auto asked = Clock::now();
    auto result = running.get();
    times.push_back(ms_since(asked));
    if (result) throw std::runtime_error("the transcription ended before the cancel");
  }
  report("CPU transcription, cancel while a piece runs:", times, "goal under 500 ms");
}

// One speech client run against `port` on a thread of its own.
struct ClientRun {
  explicit ClientRun(std::uint16_t port, live::SpeechClientLimits limits) {
    auto [audio_in, audio_out] = live::make_channel<live::AudioChunk>();
    audio_sender = std::move(audio_in);
    audio = std::move(audio_out);
    auto [segments_in, segments_out] = live::make_channel<live::TranslateJob>();
    context = std::make_unique<live::SpeechClientContext>(
        live::SpeechClientContext{shell, stop, std::move(segments_in), nullptr, {"127.0.0.1", port}, limits});
    jobs = std::move(segments_out);
    result = std::async(std::launch::async, [this] { return live::run_speech_client(*context, audio, accumulator); });
  }
  ~ClientRun() {
    stop->store(true);
    if (result.valid()) result.wait();
  }
  double stop_and_time() {
    stop->store(true);
    const auto asked = Clock::now();
    result.wait();
    return ms_since(asked);
  }

  testing::RecordingShell shell;
  SharedFlag stop = std::make_shared<std::atomic<bool>>(false);
  live::AudioSender audio_sender;
  live::AudioReceiver audio;
  live::SegmentReceiver jobs;
  live::SegmentAccumulator accumulator{live::ORIGIN_AUDIO};
  std::unique_ptr<live::SpeechClientContext> context;
  std::future<std::expected<void, std::string>> result;
};

void speech_client_stops(int rounds) {
  std::vector<double> stalled;
  std::vector<double> blocked;
  for (int round = 0; round < rounds; ++round) {
    {
      testing::FakeSpeechServer server(testing::FakeSpeechServer::Mode::stall);
      ClientRun run(server.port(), {60s, 60s});
      std::this_thread::sleep_for(200ms);
      stalled.push_back(run.stop_and_time());
    }
    {
      testing::FakeSpeechServer server;
      ClientRun run(server.port(), {5s, 60s});
      if (!server.wait_for([](const std::vector<testing::FakeSpeechServer::Frame>& frames) { return !frames.empty(); })) {
        throw std::runtime_error("the speech client never connected");
      }
      server.pause_reading();
      std::this_thread::sleep_for(100ms);
      // Far more than the socket buffers hold, so a write cannot finish.
      for (int batch = 0; batch < 2; ++batch) {
        for (int i = 0; i < 50; ++i) run.audio_sender.send(live::AudioChunk(160'000, 7));
        std::this_thread::sleep_for(300ms);
      }
      blocked.push_back(run.stop_and_time());
    }
  }
  report("speech client, stop while the server stalls:", stalled, "goal under 500 ms");
  report("speech client, stop while a send is blocked:", blocked, "goal under 500 ms");
}

// The silence the client sends after the last audio: it should start about
// 150 ms after it and end about 3 s after it, as the server receives it.
void speech_client_silence(int rounds) {
  using Frame = testing::FakeSpeechServer::Frame;
  const auto is_silence = [](const Frame& frame) { return !frame.text && frame.data == std::string(1280, '\0'); };
  std::vector<double> first;
  std::vector<double> last;
  for (int round = 0; round < rounds; ++round) {
    testing::FakeSpeechServer server;
    ClientRun run(server.port(), {});
    if (!server.wait_for([](const std::vector<Frame>& frames) { return !frames.empty(); })) {
      throw std::runtime_error("the speech client never connected");
    }
    std::this_thread::sleep_for(100ms);
    run.audio_sender.send(live::AudioChunk(320, 0x0102));
    std::this_thread::sleep_for(3300ms);
    run.stop_and_time();
    const auto frames = server.frames();
    const auto audio = std::find_if(frames.begin(), frames.end(),
                                    [&](const Frame& frame) { return !frame.text && !is_silence(frame); });
    if (audio == frames.end() || audio + 1 == frames.end()) throw std::runtime_error("no audio or no silence arrived");
    const auto after = [&](const Frame& frame) {
      return std::chrono::duration<double, std::milli>(frame.received_at - audio->received_at).count();
    };
    first.push_back(after(*(audio + 1)));
    last.push_back(after(frames.back()));
  }
  report("speech client, first silence after the audio:", first, "goal 150 ms");
  report("speech client, last silence after the audio:", last, "goal 3000 ms");
}

// Cancels the conversion at its first real progress report.
class CancellingShell : public testing::RecordingShell {
 public:
  explicit CancellingShell(std::atomic<bool>& cancel) : cancel_(cancel) {}
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    RecordingShell::emit(event, payload);
    if (payload.value("percent", 0.0) > 0.0 && !cancel_.exchange(true)) asked = Clock::now();
  }
  Clock::time_point asked;

 private:
  std::atomic<bool>& cancel_;
};

void playable_conversion_cancel(int rounds) {
  const fs::path source = work_dir() / "long.avi";
  run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=30", "-f", "lavfi",
       "-i", "sine=duration=40", "-t", "40", "-c:v", "mpeg4", "-q:v", "5", "-c:a", "ac3", source.string()});
  FfmpegReady ffmpeg_ready;
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    std::atomic<bool> cancel{false};
    CancellingShell shell(cancel);
    auto media = playable_media_worker(shell, ffmpeg_ready, source.string(), false, cancel);
    if (media) throw std::runtime_error("the conversion ended before the cancel");
    times.push_back(ms_since(shell.asked));
  }
  report("playable conversion, cancel while ffmpeg converts:", times, "goal well under a second");
}

// A gzip-compressed tar of the folder `fill` makes.
std::string tar_archive(const std::string& name, const std::function<void(const fs::path&)>& fill) {
  const fs::path stage = work_dir() / ("stage-" + name);
  fs::create_directories(stage);
  fill(stage);
  const fs::path archive = work_dir() / name;
  run({"tar", "-czf", archive.string(), "-C", stage.string(), "."});
  fs::remove_all(stage);
  std::ifstream in(archive, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The folder x and `links` links of 700 "x/.." pairs each in `folder`: link
// i names link i + 1, every 40th the folder bin.
void add_costly_links(const fs::path& folder, int links) {
  fs::create_directories(folder / "x");
  std::string there_and_back;
  for (int i = 0; i < 700; ++i) there_and_back += "x/../";
  for (int i = 0; i < links; ++i) {
    const std::string next = i % 40 == 39 ? "bin" : "l" + std::to_string(i + 1);
    fs::create_symlink(there_and_back + next, folder / ("l" + std::to_string(i)));
  }
}

// The server's "bin" folder; `links` adds the costly links beside it.
std::string runtime_archive(const std::string& name, int links) {
  return tar_archive(name, [links](const fs::path& stage) {
    write_text(stage / "bin/llama-server", "#!/bin/sh\n");
    add_costly_links(stage, links);
  });
}

// One whole install of `mode` ("download" or "import"); answers its time and
// the time until its second step began (the runtime step), in ms.
std::pair<double, double> time_whole_install(EngineInstallSetup& setup, std::atomic<bool>& cancel,
                                             const char* mode) {
  std::optional<Clock::time_point> second_step;
  setup.progress = [&](const nlohmann::ordered_json& payload) {
    if (!second_step && payload["step"] == 2) second_step = Clock::now();
  };
  const auto started = Clock::now();
  auto installed = run_engine_install(setup, cancel, mode, {});
  setup.progress = {};
  if (!installed || !second_step) throw std::runtime_error(std::string("the ") + mode + " failed");
  return {ms_since(started),
          std::chrono::duration<double, std::milli>(*second_step - started).count()};
}

// Presses Cancel at `rounds` moments spread over the runtime step, each on a
// fresh install whose earlier output `cleared` is removed, and answers how
// long each install took to end after the press.
std::vector<double> cancel_reactions(EngineInstallSetup& setup, std::atomic<bool>& cancel, const char* mode,
                                     double runtime_step, int rounds, const fs::path& cleared) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    fs::remove_all(cleared);
    cancel = false;
    const auto press_after = std::chrono::duration<double, std::milli>(runtime_step * (round + 0.5) / rounds);
    Clock::time_point pressed;
    const auto started = Clock::now();
    std::thread presser([&] {
      std::this_thread::sleep_until(started + std::chrono::duration_cast<Clock::duration>(press_after));
      pressed = Clock::now();
      cancel = true;
    });
    auto installed = run_engine_install(setup, cancel, mode, {});
    const auto ended = Clock::now();
    presser.join();
    if (installed || ended < pressed) {
      std::printf("  the %s ended before the press at %.0f ms\n", mode, press_after.count());
      continue;
    }
    times.push_back(std::chrono::duration<double, std::milli>(ended - pressed).count());
  }
  return times;
}

void engine_reinstall_cancel(int rounds) {
  testing::HttpFileServer host;
  auto serve = [&](const std::string& name, std::string body) {
    Sha256 digest;
    digest.update(body);
    EngineDownload record{name, host.url("/" + name), digest.hex_digest(), body.size()};
    host.serve("/" + name, {.body = std::move(body)});
    return record;
  };
  EngineDownloads downloads;
  downloads.translation_runtime = serve("llama-plain.tar.gz", runtime_archive("llama-plain.tar.gz", 0));
  downloads.translation_model = serve("plamo.gguf", std::string(1 << 20, 'p'));
  downloads.speech_runtime = serve("nemo.tar.gz", tar_archive("nemo.tar.gz", [](const fs::path& stage) {
    write_text(stage / "bin/nemo-speech", "#!/bin/sh\n");
  }));
  downloads.speech_model = serve("nemotron.gguf", std::string(1 << 20, 'n'));
  EngineDownloads costly = downloads;
  costly.translation_runtime = serve("llama-costly.tar.gz", runtime_archive("llama-costly.tar.gz", 2000));

  const fs::path root = work_dir() / "engine-root";
  std::atomic<bool> cancel{false};
  EngineInstallSetup setup{.places = {root, {}, {}}, .downloads = downloads, .progress = {}};
  if (auto installed = run_engine_install(setup, cancel, "download", {}); !installed) {
    throw std::runtime_error("the first installation failed: " + installed.error());
  }
  // One whole re-install, noting when its second step begins.
  setup.downloads = costly;
  const auto [whole, runtime_step] = time_whole_install(setup, cancel, "download");
  std::printf("%-52s %7.1f ms, its runtime step %7.1f ms\n", "engine re-install, costly runtime:", whole, runtime_step);

  const auto times = cancel_reactions(setup, cancel, "download", runtime_step, rounds, root / "downloads");
  if (!times.empty()) report("engine re-install, cancel during the costly runtime:", times, "goal under 500 ms");
}

// A sibling folder with a complete installation whose translation runtime
// holds the server, a 64 MiB library in bin and the 2,000 costly links.
fs::path costly_sibling() {
  const fs::path sibling = work_dir() / "home/Quenlit";
  const fs::path runtime = sibling / "data/engine/runtime/llama-cpu";
  const fs::path speech = sibling / "data/nemotron/runtime/nemo-speech/bin";
  write_text(runtime / "llama-server", "#!/bin/sh\n");
  write_text(runtime / "bin/libllama.so", std::string(64 << 20, 'l'));
  add_costly_links(runtime, 2000);
  write_text(speech / "nemo-speech", "#!/bin/sh\n");
  write_text(sibling / "data/engine/models/plamo.gguf", std::string(1 << 20, 'p'));
  write_text(sibling / "data/engine/templates/plamo.jinja", "{{ bos_token }}");
  write_text(sibling / "data/nemotron/models/nemotron.gguf", std::string(1 << 20, 'n'));
  const std::string at = sibling.string();
  auto written = write_installation_json({{"backend", "cpu"},
                                          {"llama_server", at + "/data/engine/runtime/llama-cpu/llama-server"},
                                          {"model_path", at + "/data/engine/models/plamo.gguf"},
                                          {"template_path", at + "/data/engine/templates/plamo.jinja"},
                                          {"version", 1}},
                                         sibling / "data/engine/installation.json");
  if (written) {
    written = write_installation_json({{"backend", "cpu"},
                                       {"executable", at + "/data/nemotron/runtime/nemo-speech/bin/nemo-speech"},
                                       {"model", at + "/data/nemotron/models/nemotron.gguf"},
                                       {"version", 1}},
                                      sibling / "data/nemotron/installation.json");
  }
  if (!written) throw std::runtime_error("cannot write the sibling's records: " + written.error());
  return sibling;
}

void sibling_import_costly(int rounds) {
  const fs::path sibling = costly_sibling();
  const fs::path root = work_dir() / "import-root";
  EngineInstallSetup setup{.places = {root, {sibling.parent_path()}, {}}, .downloads = {}, .progress = {}};

  // What the status does once it has read the engine root's records.
  std::vector<double> status_times;
  for (int round = 0; round < rounds; ++round) {
    const auto started = Clock::now();
    const auto found = probe_engine_status(std::nullopt, setup.places);
    if (!found || !engine_import_bytes(*found)) throw std::runtime_error("the sibling was not counted");
    status_times.push_back(ms_since(started));
  }
  report("engine status, costly sibling:", status_times, "goal well under a second");

  // One whole import, noting when its second step begins.
  std::atomic<bool> cancel{false};
  const auto [whole, runtime_step] = time_whole_install(setup, cancel, "import");
  std::printf("%-52s %7.1f ms, its runtime step %7.1f ms\n", "engine import, costly sibling:", whole, runtime_step);

  const auto times = cancel_reactions(setup, cancel, "import", runtime_step, rounds, root);
  if (!times.empty()) report("engine import, cancel during the costly runtime:", times, "goal under 500 ms");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  try {
    ::setenv("XDG_CACHE_HOME", (work_dir() / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (work_dir() / "data").c_str(), 1);
    quiet_whisper_log();
    speech_client_stops(rounds);
    speech_client_silence(rounds);
    playable_conversion_cancel(rounds);
    cpu_transcription_cancel(rounds);
    engine_reinstall_cancel(rounds);
    sibling_import_costly(rounds);
    fs::remove_all(work_dir());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_cancel_reactions: %s\n", error.what());
    fs::remove_all(work_dir());
    return 1;
  }
}
