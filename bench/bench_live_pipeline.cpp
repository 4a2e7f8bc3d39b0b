// The live audio pipeline's speed, end to end through a session:
// - the speech server's final event to the translated final segment event,
//   the fake translation server answering at once;
// - a burst played into a null sink of a private PulseAudio to the first
//   speech-client frame that carries it, as the in-process speech fake
//   receives it;
// - the process CPU time of capture plus conversion on a silent sink.
// The fake translation server binds the fixed port 17960: run inside a
// private network namespace
//   (unshare -n sh -c 'ip link set lo up && build/bench/bench_live_pipeline').
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/handles.h"
#include "core/task_runtime.h"
#include "fakes/realtime_speech_server.h"
#include "fakes/recording_shell.h"
#include "live_translate/live_session.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace {

using namespace ardevo;
using namespace ardevo::live;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ardevo::testing::FakeSpeechServer;

// std::exit ends the process with status 1 without running the destructors of local objects such
// as running sessions, child processes or the PulseAudio helper.
[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bench_live_pipeline: %s\n", why.c_str());
  std::exit(1);
}

// Converts any steady_clock span to fractional milliseconds, for example 1,500 µs to 1.5.
double ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// p50, p95 and max of the values in milliseconds.
struct Spread {
  double p50, p95, max;
};
// The values are copied and sorted, and the indices round down: with 200 values, p50 is element
// 100 and p95 is element 190; with 60 values, p95 is element 57. Callers always pass a non-empty
// vector.
Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values[values.size() * 95 / 100], values.back()};
}

// Prints the 1-, 5- and 15-minute load averages and the core count after each result, so a slow
// figure can be read against how busy the machine was.
void print_load() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  std::printf("load average %s %s %s (%u cores)\n", one.c_str(), five.c_str(), fifteen.c_str(),
              std::thread::hardware_concurrency());
}

// Records when each segment event went out.
class SegmentClockShell : public ardevo::testing::RecordingShell {
 public:
  struct Record {
    Clock::time_point at;
    nlohmann::json payload;
  };

  // Only live segment events are kept. The time is read before the lock is taken, so waiting for
  // the lock does not shift it. The payload is dumped and parsed again to turn it into a plain
  // json for the matchers.
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    if (event != LIVE_SEGMENT_EVENT) return;
    const auto at = Clock::now();
    {
      std::scoped_lock guard(lock_);
      records_.push_back({at, nlohmann::json::parse(payload.dump())});
    }
    changed_.notify_all();
  }

  // The first record from `from` on that `match` accepts.
  std::optional<Record> wait_for(std::size_t from, const std::function<bool(const nlohmann::json&)>& match) {
    std::unique_lock guard(lock_);
    std::optional<Record> found;
    // The whole wait is capped at 5 s. The predicate scans again from `from` on every wake, so a
    // record that arrived before the call is found at once; an empty result means nothing matched
    // in time.
    changed_.wait_for(guard, 5s, [&] {
      for (std::size_t i = from; i < records_.size(); ++i) {
        if (match(records_[i].payload)) {
          found = records_[i];
          return true;
        }
      }
      return false;
    });
    return found;
  }

  std::size_t size() {
    std::scoped_lock guard(lock_);
    return records_.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Record> records_;
};

bool port_open(std::uint16_t port) {
  // UniqueFd closes the socket on return; a successful connect to loopback means something is
  // already listening on the port.
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

ChildProcess start_fake_translation_server() {
  SpawnOptions options;
  options.argv = {FAKE_LLAMA_SERVER, "-m", "model.gguf", "--jinja", "--chat-template-file", "template.jinja",
                  "--host", "127.0.0.1", "--port", "17960", "-c", "4096", "-np", "1", "--no-ui"};
  // These variables name the same model and template files that the argument list passes to the
  // server.
  options.extra_env = {{"FAKE_ENGINE_EXPECT_MODEL", "model.gguf"}, {"FAKE_ENGINE_EXPECT_TEMPLATE", "template.jinja"}};
  options.stdout_mode = Stdio::null;
  options.stderr_mode = Stdio::inherit;
  auto child = ChildProcess::spawn(options);
  if (!child) fail("fake translation server: " + child.error());
  // Polls up to 200 times with 10 ms sleeps, about 2 s in all, then checks once more so a server
  // that came up during the last sleep still passes.
  for (int i = 0; i < 200 && !port_open(17960); ++i) std::this_thread::sleep_for(10ms);
  if (!port_open(17960)) fail("the fake translation server does not listen on 17960 (run inside unshare -n)");
  return std::move(*child);
}

// A capture that starts at once and hears nothing; the bench feeds the
// speech events itself.
void silent_capture(CaptureChannels channels) {
  // Reports an empty value at once so the session treats capture as started, then idles until stop
  // without sending audio; only the events the bench sends make segments.
  channels.report.set_value({});
  while (!channels.stop->load()) std::this_thread::sleep_for(20ms);
}

// The session in a thread of its own, stopped and joined on destruction.
class RunningSession {
 public:
  RunningSession(Shell& shell, SessionPieces pieces) {
    // The thread uses runtime_, state_ and stop_ through this; they are declared before thread_,
    // so they are built before the thread starts and destroyed only after the destructor has
    // joined it.
    thread_ = std::thread([this, &shell, pieces = std::move(pieces)]() mutable {
      run_live_session({shell, runtime_, state_, stop_, {}, LiveMode::audio, std::move(pieces)});
    });
  }
  // The session runs until stop_ is set, so the flag is set first and the join then waits for
  // run_live_session to return.
  ~RunningSession() {
    stop_->store(true);
    thread_.join();
  }

 private:
  TaskRuntime runtime_{1};
  LiveTranslateState state_;
  SharedFlag stop_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

constexpr int FINAL_RUNS = 200;

void bench_final_to_translation() {
  ChildProcess translator = start_fake_translation_server();
  FakeSpeechServer server;
  SegmentClockShell shell;
  SessionPieces pieces;
  pieces.capture = silent_capture;
  pieces.speech = {"127.0.0.1", server.port()};
  RunningSession session(shell, std::move(pieces));
  // The runs start only after the speech fake reports the session's connection as upgraded;
  // otherwise the first sent events could have no client to reach.
  if (!server.wait_upgraded()) fail("the session did not connect to the speech fake");

  std::vector<double> total, to_source, to_translation;
  for (int run = 0; run < FINAL_RUNS; ++run) {
    const std::string words = "this is spoken line " + std::to_string(run) + " of the bench";
    // Records from earlier runs are skipped by scanning from this count, and each run's words
    // carry the run number, so a match cannot come from an earlier run.
    const std::size_t from = shell.size();
    server.send_text(nlohmann::json{{"type", "conversation.item.input_audio_transcription.delta"},
                                    {"delta", " " + words}}.dump());
    // The interim's own translation done first, so the worker is idle when the final comes.
    auto interim = shell.wait_for(from, [&](const nlohmann::json& p) {
      return p["source"].is_string() && p["source"].get<std::string>().find(words) != std::string::npos;
    });
    if (!interim) fail("no interim segment");
    // The interim's id links it to the final segments, since the matchers below also require that
    // id.
    const auto id = (*interim).payload["id"];
    if (!shell.wait_for(from, [&](const nlohmann::json& p) { return p["id"] == id && p["translation"].is_string(); })) {
      fail("no interim translation");
    }
    // The clock starts only once the interim's translation has arrived, and before_final leaves
    // the interim records out of the final searches.
    const std::size_t before_final = shell.size();
    const auto sent = Clock::now();
    // The final segments are matched by id and isFinal, not by text, so the transcript's content
    // is not checked.
    server.send_text(R"({"type":"conversation.item.input_audio_transcription.completed","transcript":"x"})");
    auto source = shell.wait_for(before_final, [&](const nlohmann::json& p) {
      return p["id"] == id && p["isFinal"] == true && p["source"].is_string();
    });
    // Both waits scan from before_final, so the second still finds a translation that arrived
    // before the first wait returned.
    auto translated = shell.wait_for(before_final, [&](const nlohmann::json& p) {
      return p["id"] == id && p["isFinal"] == true && p["translation"].is_string();
    });
    if (!source || !translated) fail("no final segment or no final translation");
    if (translated->payload.contains("translationFailed")) fail("the final translation failed");
    // total is the sum of the two parts; all three are times of events as the shell received them.
    total.push_back(ms(translated->at - sent));
    to_source.push_back(ms(source->at - sent));
    to_translation.push_back(ms(translated->at - source->at));
  }
  const auto all = spread(total), first = spread(to_source), second = spread(to_translation);
  std::printf("final event -> translated final segment (%d runs): p50 %.2f ms, p95 %.2f ms, max %.2f ms (goal p95 < 20)\n"
              "  of which final event -> final source segment: p50 %.2f ms, p95 %.2f ms;"
              " source segment -> translation event: p50 %.2f ms, p95 %.2f ms\n",
              FINAL_RUNS, all.p50, all.p95, all.max, first.p50, first.p95, second.p50, second.p95);
  print_load();
}

// A private PulseAudio whose one sink, a 48 kHz stereo float null sink, is
// the default; its socket is where the process's clients look.
class PulseDaemon {
 public:
  // socket_ is built from runtime_, which is declared before it, so the folder exists first;
  // server_env_ sets PULSE_SERVER to this socket for clients in this process.
  PulseDaemon() : socket_(runtime_.path() / "native"), server_env_("PULSE_SERVER", "unix:" + socket_.string()) {
    ::chmod(runtime_.path().c_str(), 0700);
    SpawnOptions options;
    // -n loads no default configuration script, so only the two listed modules run: the unix
    // socket accepting anonymous clients and the null sink named speakers.
    options.argv = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--log-target=stderr",
                    "-L", "module-native-protocol-unix socket=" + socket_.string() + " auth-anonymous=1",
                    "-L", "module-null-sink sink_name=speakers format=float32le rate=48000 channels=2"};
    options.extra_env = {{"HOME", runtime_.str()}, {"XDG_RUNTIME_DIR", runtime_.str()}};
    options.stdout_mode = options.stderr_mode = Stdio::null;
    auto child = ChildProcess::spawn(options);
    if (!child) fail("pulseaudio: " + child.error());
    daemon_.emplace(std::move(*child));
    // Polls pactl up to 200 times, 50 ms apart, until it lists the speakers sink; each call has
    // its own 5 s timeout.
    for (int i = 0; i < 200; ++i) {
      auto out = run_process({.argv = {"pactl", "list", "short", "sinks"}}, {.timeout = 5s});
      if (out && out->status.success() && out->out.find("speakers") != std::string::npos) return;
      std::this_thread::sleep_for(50ms);
    }
    fail("pulseaudio did not start");
  }

 private:
  ardevo::testing::TempDir runtime_;
  std::filesystem::path socket_;
  ardevo::testing::ScopedEnv server_env_;
  std::optional<ChildProcess> daemon_;
};

// Plays silence into the sink without a break, in 5 ms blocks with a 10 ms
// buffer, and on request one 5 ms 1 kHz burst, telling when it was written
// and when the sound server expects to play it.
class BurstPlayer {
 public:
  struct Burst {
    Clock::time_point written;
    Clock::time_point played;
  };

  BurstPlayer() {
    // The player writes 16-bit stereo at 48 kHz, while the sink is float, so the sound server
    // converts the samples.
    const pa_sample_spec spec{PA_SAMPLE_S16LE, RATE, 2};
    pa_buffer_attr attr{};
    attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<std::uint32_t>(-1);
    // The target length of 10 ms in bytes is 48,000 × 0.01 × 2 channels × 2 bytes = 1,920. The
    // other fields are set to -1 to leave them to the server.
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &spec));
    int error = 0;
    stream_ = pa_simple_new(nullptr, "bench", PA_STREAM_PLAYBACK, "speakers", "burst", &spec, nullptr, &attr, &error);
    if (!stream_) fail(std::string("playback: ") + pa_strerror(error));
    thread_ = std::thread([this] { play(); });
  }
  // Stops and joins the player thread before freeing the stream, because play() writes to the
  // stream until it sees done_.
  ~BurstPlayer() {
    done_.store(true);
    thread_.join();
    pa_simple_free(stream_);
  }

  Burst burst() {
    std::unique_lock guard(lock_);
    // Clears the previous burst and blocks until the player thread has written a new one, then
    // returns that burst's two times.
    wanted_ = true;
    burst_.reset();
    changed_.wait(guard, [&] { return burst_.has_value(); });
    return *burst_;
  }

 private:
  static constexpr std::uint32_t RATE = 48000;
  // 48,000 / 200 = 240 frames per block, or 480 interleaved samples.
  static constexpr std::size_t BLOCK = RATE / 200;  // 5 ms

  void play() {
    std::vector<std::int16_t> silence(BLOCK * 2, 0), tone(BLOCK * 2);
    for (std::size_t i = 0; i < BLOCK; ++i) {
      // Both channels get the same value, and a peak of 26,000 fits in int16. At 48 kHz, 1 kHz
      // takes 48 samples per cycle, so a block holds 5 cycles.
      tone[2 * i] = tone[2 * i + 1] =
          static_cast<std::int16_t>(26000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / RATE));
    }
    while (!done_.load()) {
      bool now = false;
      {
        std::scoped_lock guard(lock_);
        // exchange clears the request, so one call to burst() produces exactly one tone block.
        now = std::exchange(wanted_, false);
      }
      int error = 0;
      if (!now) {
        // pa_simple_write blocks until the stream has room, which paces this loop at the playback
        // rate; the length is in bytes, hence 2 per int16 sample.
        pa_simple_write(stream_, silence.data(), silence.size() * 2, &error);
        continue;
      }
      // The latency is read just before the tone is written, and played is estimated as written
      // plus that latency.
      const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
      const auto written = Clock::now();
      pa_simple_write(stream_, tone.data(), tone.size() * 2, &error);
      {
        std::scoped_lock guard(lock_);
        burst_ = Burst{written, written + std::chrono::microseconds(latency)};
      }
      changed_.notify_all();
    }
  }

  pa_simple* stream_ = nullptr;
  std::mutex lock_;
  std::condition_variable changed_;
  bool wanted_ = false;
  std::optional<Burst> burst_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// When the first binary frame received at or after `since` carrying a loud
// sample arrived.
std::optional<Clock::time_point> loud_frame_after(const std::vector<FakeSpeechServer::Frame>& frames,
                                                  Clock::time_point since) {
  for (const auto& frame : frames) {
    if (frame.text || frame.received_at < since) continue;
    // Reads little-endian 16-bit samples and ignores a trailing odd byte. Bytes 0x40 and 0x1F give
    // 8,000, which is not loud enough, because only values above 8,000 count.
    for (std::size_t i = 0; i + 1 < frame.data.size(); i += 2) {
      const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(frame.data[i]) |
                                                    (static_cast<std::uint8_t>(frame.data[i + 1]) << 8));
      if (std::abs(sample) > 8000) return frame.received_at;
    }
  }
  return std::nullopt;
}

constexpr int BURSTS = 60;

void bench_capture_latency() {
  PulseDaemon daemon;
  FakeSpeechServer server;
  ardevo::testing::RecordingShell shell;
  BurstPlayer player;
  SessionPieces pieces;
  // The backend factory always returns an error, so this bench measures only capture up to the
  // speech fake.
  pieces.make_backend = [](const TranslateOptions&) -> std::expected<TranslationBackend, std::string> {
    return std::unexpected(std::string("no translation in this bench"));
  };
  pieces.speech = {"127.0.0.1", server.port()};
  RunningSession session(shell, std::move(pieces));
  if (!server.wait_upgraded(10s)) fail("the session did not connect to the speech fake");
  std::this_thread::sleep_for(500ms);

  std::vector<double> from_written, from_played, playback;
  for (int run = 0; run < BURSTS; ++run) {
    const auto burst = player.burst();
    std::optional<Clock::time_point> arrived;
    server.wait_for([&](const std::vector<FakeSpeechServer::Frame>& frames) {
      // Only frames received at or after the write time count; the server runs this predicate on
      // its frames until a loud one turns up or 2 s pass.
      arrived = loud_frame_after(frames, burst.written);
      return arrived.has_value();
    }, 2s);
    if (!arrived) fail("a burst never reached the speech fake");
    from_written.push_back(ms(*arrived - burst.written));
    from_played.push_back(ms(*arrived - burst.played));
    playback.push_back(ms(burst.played - burst.written));
    // The gap between bursts is 250 ms plus 13 ms times run % 7, from 250 to 328 ms; for example,
    // run 3 waits 289 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(250 + 13 * (run % 7)));
  }
  const auto played = spread(from_played), written = spread(from_written), queued = spread(playback);
  std::printf("capture: burst played into the sink -> its frame at the speech fake (%d bursts): "
              "p50 %.1f ms, p95 %.1f ms, max %.1f ms (goal p95 < 60)\n"
              "  from the write into the player's stream: p50 %.1f ms, p95 %.1f ms"
              " (the player's own buffer: p50 %.1f ms, p95 %.1f ms)\n",
              BURSTS, played.p50, played.p95, played.max, written.p50, written.p95, queued.p50, queued.p95);
  print_load();
}

// CPU time of every thread in the process, including the capture and drain threads, not wall time.
double process_cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

constexpr auto IDLE_SPAN = 10s;

void bench_idle_cpu() {
  PulseDaemon daemon;
  auto [sender, receiver] = make_channel<AudioChunk>();
  CaptureChannels channels;
  auto report = channels.report.get_future();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  channels.audio = std::move(sender);
  channels.stop = stop;
  // Capture fails if its report is not ready within 10 s or if the report converts to false.
  std::thread capture(start_loopback_capture, std::move(channels));
  if (report.wait_for(10s) != std::future_status::ready || !report.get()) fail("capture did not start");
  std::atomic<std::size_t> chunks{0}, samples{0};
  // Takes chunks until take() returns empty, counting the chunks and their samples so the window
  // below can be measured.
  std::thread drain([&receiver, &chunks, &samples] {
    while (auto chunk = receiver.take()) {
      ++chunks;
      samples += chunk->size();
    }
  });
  // The first second after capture starts is left out of the measurement.
  std::this_thread::sleep_for(1s);

  // The counters and CPU time are read at both ends of the window, so only work inside it counts,
  // and samples per second divides by the measured wall time.
  const std::size_t chunks_before = chunks.load(), samples_before = samples.load();
  const double cpu_before = process_cpu_seconds();
  const auto wall_before = Clock::now();
  std::this_thread::sleep_for(IDLE_SPAN);
  const double cpu = process_cpu_seconds() - cpu_before;
  const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
  const std::size_t got_chunks = chunks.load() - chunks_before, got_samples = samples.load() - samples_before;

  stop->store(true);
  capture.join();
  drain.join();
  std::printf("idle listening, capture + conversion of a silent 48 kHz stereo float sink for %.1f s: "
              "%.3f s CPU = %.2f%% of one core (goal < 2%%); %zu chunks, %.0f samples/s at 16 kHz\n",
              wall, cpu, 100.0 * cpu / wall, got_chunks, static_cast<double>(got_samples) / wall);
  print_load();
}

}  // namespace

int main(int argc, char** argv) {
  // An argument of final, capture or cpu runs only that bench; any other argument runs none, and
  // no argument runs all three.
  const std::string only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "final") bench_final_to_translation();
  if (only.empty() || only == "capture") bench_capture_latency();
  if (only.empty() || only == "cpu") bench_idle_cpu();
  return 0;
}
