#include "live_translate/live_session.h"

#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include "core/task_runtime.h"
#include "live_translate/caption_bridge.h"
#include "live_translate/messages.h"
#include "shell/shell.h"

namespace ardevo::live {
namespace {

using Clock = std::chrono::steady_clock;
using Outcome = std::expected<void, std::string>;

constexpr auto STOP_POLL = std::chrono::milliseconds(20);

// The session's status events after "listening". A capture lost mid-session
// is told to the page from the capture's thread; the gate keeps that notice
// from arriving after the session's last status.
class StatusGate {
 public:
  explicit StatusGate(Shell& shell) : shell_(shell) {}

  // A status while the session runs; dropped once it has ended.
  void while_running(std::string_view phase, std::string_view message) {
    std::scoped_lock guard(lock_);
    if (!ended_) emit_live_status(shell_, phase, message);
  }

  void last(std::string_view phase, std::string_view message) {
    std::scoped_lock guard(lock_);
    ended_ = true;
    emit_live_status(shell_, phase, message);
  }

 private:
  Shell& shell_;
  std::mutex lock_;
  bool ended_ = false;
};

class Session {
 public:
  explicit Session(LiveSessionArgs args)
      : args_(std::move(args)), status_(std::make_shared<StatusGate>(args_.shell)) {}

  void run() {
    auto [sender, receiver] = make_channel<TranslateJob>();
    segments_ = std::move(sender);
    start_worker(std::move(receiver));
    caption_clock_ = std::make_shared<CaptionClock>();
    if (args_.mode != LiveMode::audio) start_bridge();
    emit_live_status(args_.shell, "listening", text(listening_message()));

    Outcome outcome = args_.mode == LiveMode::captions ? bridge_result_.get() : run_audio_path();
    teardown(outcome);
  }

 private:
  const Message& listening_message() const {
    switch (args_.mode) {
      case LiveMode::audio: return STATUS_LISTENING_AUDIO;
      case LiveMode::captions: return STATUS_LISTENING_CAPTIONS;
      case LiveMode::automatic: return STATUS_LISTENING_AUTO;
    }
    return STATUS_LISTENING_AUDIO;
  }

  bool stopping() const { return args_.stop->load(); }

  void start_worker(SegmentReceiver receiver) {
    auto backend = args_.pieces.make_backend(args_.options);
    // Without a client no line is translated; the receiver goes, so senders drop their jobs.
    if (!backend) return;
    args_.runtime.spawn_blocking(
        [shell = &args_.shell, backend = std::move(*backend), receiver = std::make_shared<SegmentReceiver>(
                                                                  std::move(receiver))]() mutable {
          run_translation_worker(*shell, std::move(backend), std::move(*receiver));
        });
  }

  void start_bridge() {
    auto promise = std::make_shared<std::promise<Outcome>>();
    bridge_result_ = promise->get_future();
    CaptionBridgeConfig config{args_.shell, args_.pieces.bridge_token(), args_.stop, segments_, caption_clock_,
                               args_.pieces.bridge_port};
    const bool notify_failure = args_.mode == LiveMode::automatic;
    args_.runtime.spawn_blocking([config = std::move(config), promise, notify_failure]() mutable {
      Shell& shell = config.shell;
      Outcome outcome;
      try {
        outcome = run_caption_bridge(std::move(config));
      } catch (const std::exception& error) {
        // Ended abnormally: the session in mode "captions" reports it; in mode
        // "auto" only a failure of the bridge itself becomes a notice.
        promise->set_value(std::unexpected(text(SESSION_TASK_FAILED, error.what())));
        return;
      }
      if (!outcome && notify_failure) emit_bridge_notice(shell, "error", outcome.error());
      promise->set_value(std::move(outcome));
    });
  }

  Outcome run_audio_path() {
    auto [audio_in, audio_out] = make_channel<AudioChunk>();
    AudioReceiver audio = std::move(audio_out);
    auto capture_stop = std::make_shared<std::atomic<bool>>(false);
    CaptureChannels channels;
    auto report = channels.report.get_future();
    channels.audio = std::move(audio_in);
    channels.stop = capture_stop;
    // The capture has logged the loss. The session goes on (captions in mode
    // "auto", the speech connection with silence); the page learns that no
    // PC audio comes any more.
    channels.on_lost = [status = status_](const std::string& lost) { status->while_running("listening", lost); };
    capture_thread_ = std::thread(args_.pieces.capture, std::move(channels));

    // This thread belongs to the blocking pool, so the wait holds no task worker.
    if (report.wait_for(args_.pieces.capture_report_limit) != std::future_status::ready) {
      // A late capture must not keep the device: it stops as soon as it looks.
      capture_stop->store(true);
      capture_thread_.detach();
      return std::unexpected(text(CAPTURE_DID_NOT_START));
    }
    if (auto started = report.get(); !started) {
      capture_stop->store(true);
      return std::unexpected(started.error());
    }

    SegmentAccumulator accumulator(ORIGIN_AUDIO);
    Outcome outcome = run_speech_loop(audio, accumulator);
    capture_stop->store(true);
    flush(accumulator);
    return outcome;
  }

  Outcome run_speech_loop(AudioReceiver& audio, SegmentAccumulator& accumulator) {
    SpeechClientContext context{args_.shell, args_.stop, segments_,
                                args_.mode == LiveMode::automatic ? caption_clock_ : nullptr, args_.pieces.speech};
    unsigned failures = 0;
    while (!stopping()) {
      auto result = run_speech_client(context, audio, accumulator);
      if (result) return {};
      flush(accumulator);
      if (++failures >= SPEECH_FAILURE_LIMIT) return std::unexpected(result.error());
      std::cerr << "[live-translate] reconnecting after: " << result.error() << "\n";
      pause_unless_stopped(args_.pieces.reconnect_pause);
    }
    return {};
  }

  void pause_unless_stopped(std::chrono::milliseconds pause) {
    const auto until = Clock::now() + pause;
    while (!stopping() && Clock::now() < until) {
      std::this_thread::sleep_for(std::min<Clock::duration>(STOP_POLL, until - Clock::now()));
    }
  }

  void flush(SegmentAccumulator& accumulator) {
    std::vector<LiveSegment> segments;
    std::vector<TranslateJob> jobs;
    flush_segment_text(accumulator, jobs, segments);
    publish_segment(args_.shell, std::move(segments), std::move(jobs), segments_);
  }

  void teardown(const Outcome& outcome) {
    args_.stop->store(true);
    caption_clock_.reset();
    segments_.reset();
    {
      std::scoped_lock guard(args_.state.session_stop_lock);
      if (args_.state.session_stop == args_.stop) args_.state.session_stop.reset();
    }
    if (outcome) {
      status_->last("stopped", text(STATUS_STOPPED));
    } else {
      status_->last("error", outcome.error());
    }
    // The capture sees its stop flag within 100 ms; the status need not wait for it.
    if (capture_thread_.joinable()) capture_thread_.join();
  }

  LiveSessionArgs args_;
  std::shared_ptr<StatusGate> status_;
  SegmentSender segments_;
  std::shared_ptr<CaptionClock> caption_clock_;
  std::future<Outcome> bridge_result_;
  std::thread capture_thread_;
};

}  // namespace

std::optional<LiveMode> parse_live_mode(std::string_view text) {
  if (text == "audio") return LiveMode::audio;
  if (text == "captions") return LiveMode::captions;
  if (text == "auto") return LiveMode::automatic;
  return std::nullopt;
}

void emit_live_status(Shell& shell, std::string_view phase, std::string_view message) {
  nlohmann::ordered_json status;
  status["phase"] = phase;
  status["message"] = message;
  emit_ignoring_failure(shell, LIVE_STATUS_EVENT, status);
}

void run_live_session(LiveSessionArgs args) {
  Session session(std::move(args));
  session.run();
}

}  // namespace ardevo::live
