/*
 * Captures what the computer plays by recording the monitor source of PulseAudio's default sink on
 * a threaded mainloop. PulseCapture::open connects the context, asks for the default sink's name
 * and then for its format, channel map and monitor source. It records with the sink's own sample
 * spec and a 20 ms fragment. The read callback converts each fragment with PcmConverter and sends
 * the result to the audio channel. start_loopback_capture runs on the capture thread: it settles
 * the promise once with open's outcome, then every 100 ms checks the stop flag and the lost state.
 */
#include "live_translate/audio_capture.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <thread>

#include <pulse/pulseaudio.h>

#include "live_translate/pcm_convert.h"
#include "live_translate/messages.h"

namespace ardevo::live {
namespace {

// PulseAudio's default record fragment is about 2 s, which every subtitle
// would wait for; 20 ms keeps the capture well inside one 40 ms tick.
constexpr pa_usec_t FRAGMENT_USEC = 20'000;
// A raised stop flag or a lost stream is noticed up to this long after it happens.
constexpr auto STOP_POLL = std::chrono::milliseconds(100);

// The name a refused sample format is reported under.
std::string format_name(pa_sample_format_t format) {
  // Used only for error text; both byte orders of 32-bit integers share the name "I32".
  switch (format) {
    case PA_SAMPLE_FLOAT32LE: return "F32";
    case PA_SAMPLE_S16LE: return "I16";
    case PA_SAMPLE_U8: return "U8";
    case PA_SAMPLE_S32LE:
    case PA_SAMPLE_S32BE: return "I32";
    default: {
      const char* name = pa_sample_format_to_string(format);
      return name ? name : "unknown";
    }
  }
}

// Only float32 and int16 little-endian are converted; open refuses any other sink format and
// reports its name.
std::optional<SampleType> accepted_type(pa_sample_format_t format) {
  if (format == PA_SAMPLE_FLOAT32LE) return SampleType::f32;
  if (format == PA_SAMPLE_S16LE) return SampleType::i16;
  return std::nullopt;
}

// Filled by on_sink_info through sink_facts_ while open waits. found stays false when the server
// knows no sink by that name.
struct SinkFacts {
  bool done = false;
  bool found = false;
  pa_sample_spec spec{};
  pa_channel_map map{};
  std::string monitor;
};

// Everything the capture holds, released in reverse order of making.
class PulseCapture {
 public:
  // A null loop_ after failed allocation is checked by open and by the destructor.
  PulseCapture() : loop_(pa_threaded_mainloop_new()) {}
  // Callbacks are cleared under the loop lock before the stream and context are disconnected, so
  // none can reach this object while it is torn down. pa_threaded_mainloop_stop must be called
  // unlocked, hence the order.
  ~PulseCapture() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }
  PulseCapture(const PulseCapture&) = delete;
  PulseCapture& operator=(const PulseCapture&) = delete;

  // Each step waits for the loop thread's callbacks, which signal the loop while this thread
  // sleeps in pa_threaded_mainloop_wait. On any failure the destructor releases whatever was made.
  std::expected<void, std::string> open(AudioSender audio) {
    if (!loop_) return std::unexpected(text(CAPTURE_FAILED, "out of memory"));
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Ardevo live translation");
    if (!context_) return std::unexpected(text(CAPTURE_FAILED, "out of memory"));
    pa_context_set_state_callback(context_, &PulseCapture::on_context_state, this);
    // The loop must run before connecting so state callbacks can arrive. From the next line on,
    // context calls are made while holding the lock.
    if (pa_threaded_mainloop_start(loop_) < 0) return std::unexpected(text(CAPTURE_FAILED, "mainloop"));
    Locked locked(loop_);
    // NOAUTOSPAWN: when no sound server runs, none is started; the connection fails, and the text
    // adds a hint for the user.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return std::unexpected(server_unreachable());
    }
    // wait releases the lock until on_context_state signals, then the state is read again. A
    // failed or terminated state ends the wait with an error.
    while (true) {
      pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(state)) return std::unexpected(server_unreachable());
      pa_threaded_mainloop_wait(loop_);
    }

    std::string sink_name;
    // on_server_info writes through sink_name_ only while it points at this local. It is cleared
    // right after, so a late callback writes nothing.
    sink_name_ = &sink_name;
    bool told = wait_for(pa_context_get_server_info(context_, &PulseCapture::on_server_info, this));
    sink_name_ = nullptr;
    if (!told) {
      return std::unexpected(text(CAPTURE_FORMAT_UNREADABLE, error_text()));
    }
    // An empty name means the server reported no default sink.
    if (sink_name.empty()) return std::unexpected(text(CAPTURE_NO_OUTPUT_DEVICE));
    SinkFacts sink;
    sink_facts_ = &sink;
    bool answered = wait_for(pa_context_get_sink_info_by_name(context_, sink_name.c_str(), &PulseCapture::on_sink_info, this));
    sink_facts_ = nullptr;
    if (!answered) return std::unexpected(text(CAPTURE_FORMAT_UNREADABLE, error_text()));
    if (!sink.found) return std::unexpected(text(CAPTURE_NO_OUTPUT_DEVICE));

    std::optional<SampleType> type = accepted_type(sink.spec.format);
    if (!type) return std::unexpected(text(CAPTURE_FORMAT_UNSUPPORTED, format_name(sink.spec.format)));
    type_ = *type;
    // The converter takes the sink's own rate and channel count; its output is the 16 kHz mono
    // form.
    converter_.emplace(sink.spec.rate, sink.spec.channels);
    audio_ = std::move(audio);

    stream_ = pa_stream_new(context_, "PC audio", &sink.spec, &sink.map);
    if (!stream_) return std::unexpected(text(CAPTURE_FAILED, error_text()));
    pa_stream_set_state_callback(stream_, &PulseCapture::on_stream_state, this);
    pa_stream_set_read_callback(stream_, &PulseCapture::on_read, this);
    pa_buffer_attr attr{};
    // -1 asks the server for its default on each field; only fragsize is set. Example: float32
    // stereo at 48000 Hz gives 960 frames times 8 bytes, so 7680 bytes per 20 ms.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(FRAGMENT_USEC, &sink.spec));
    // ADJUST_LATENCY lets the server size its buffering to the requested fragsize instead of its
    // larger default.
    if (pa_stream_connect_record(stream_, sink.monitor.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
      return std::unexpected(text(CAPTURE_FAILED, error_text()));
    }
    while (true) {
      pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(state)) return std::unexpected(text(CAPTURE_FAILED, error_text()));
      pa_threaded_mainloop_wait(loop_);
    }
    return {};
  }

  // The library's text when the capture was lost after it started.
  std::optional<std::string> lost() {
    // The atomic is read without the lock so the 100 ms poll costs nothing while capture runs.
    // Reading the context's errno needs the lock.
    if (!lost_.load()) return std::nullopt;
    Locked locked(loop_);
    return error_text();
  }

 private:
  // Holds the loop lock for one scope; every path out of open unlocks it.
  struct Locked {
    explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Locked() { pa_threaded_mainloop_unlock(loop_); }
    pa_threaded_mainloop* loop_;
  };

  std::string error_text() const { return pa_strerror(pa_context_errno(context_)); }
  // No sound server answered: the library's text and what the user can do.
  std::string server_unreachable() const {
    return text(CAPTURE_FAILED, error_text()) + " — " + text(CAPTURE_SOUND_SERVER_HINT);
  }

  // Waits, with the loop locked, until an operation has run its callbacks.
  bool wait_for(pa_operation* operation) {
    // A null operation means the request could not be sent. The function returns true only for
    // DONE, not for CANCELLED.
    if (!operation) return false;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
    bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
  }

  // Every state change wakes the waiting thread. A bad state also sets lost_ for the capture
  // thread to see.
  static void on_context_state(pa_context* context, void* self_) {
    auto* self = static_cast<PulseCapture*>(self_);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) self->lost_.store(true);
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  static void on_stream_state(pa_stream* stream, void* self_) {
    auto* self = static_cast<PulseCapture*>(self_);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) self->lost_.store(true);
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  static void on_server_info(pa_context*, const pa_server_info* info, void* self_) {
    auto* self = static_cast<PulseCapture*>(self_);
    if (info && info->default_sink_name && self->sink_name_) *self->sink_name_ = info->default_sink_name;
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  // The library calls this once with the sink (eol 0) and once more at the end of the list. Each
  // call signals, and only the first fills the facts.
  static void on_sink_info(pa_context*, const pa_sink_info* info, int eol, void* self_) {
    auto* self = static_cast<PulseCapture*>(self_);
    if (eol == 0 && info && self->sink_facts_) {
      self->sink_facts_->found = true;
      self->sink_facts_->spec = info->sample_spec;
      self->sink_facts_->map = info->channel_map;
      self->sink_facts_->monitor = info->monitor_source_name ? info->monitor_source_name : "";
    }
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  // Runs on the loop's thread, which alone touches the converter.
  static void on_read(pa_stream* stream, std::size_t, void* self_) {
    auto* self = static_cast<PulseCapture*>(self_);
    const void* data = nullptr;
    std::size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0) {
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
      // A hole (no data) carries no samples; it is skipped.
      if (data) {
        auto chunk = self->converter_->convert_bytes(
            self->type_, std::span<const std::byte>(static_cast<const std::byte*>(data), bytes));
        if (!chunk.empty()) self->audio_.send(std::move(chunk));
      }
      pa_stream_drop(stream);
    }
  }

  pa_threaded_mainloop* loop_;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::string* sink_name_ = nullptr;
  SinkFacts* sink_facts_ = nullptr;
  // Set once in open before the stream exists, then only read by on_read.
  SampleType type_ = SampleType::f32;
  std::optional<PcmConverter> converter_;
  AudioSender audio_;
  // Atomic because it is set on the loop thread and read on the capture thread.
  std::atomic<bool> lost_{false};
};

}  // namespace

// Every path settles the promise exactly once. Returning destroys the capture, which closes the
// stream and releases the audio sender.
void start_loopback_capture(CaptureChannels channels) {
  auto capture = std::make_unique<PulseCapture>();
  auto opened = capture->open(std::move(channels.audio));
  if (!opened) {
    channels.report.set_value(std::unexpected(opened.error()));
    return;
  }
  channels.report.set_value({});
  // With no stop flag, the loop ends only when the capture is lost.
  while (!(channels.stop && channels.stop->load())) {
    if (auto lost = capture->lost()) {
      std::cerr << "[live-translate] capture error: " << *lost << "\n";
      if (channels.on_lost) channels.on_lost(text(CAPTURE_STOPPED, *lost));
      return;
    }
    std::this_thread::sleep_for(STOP_POLL);
  }
}

}  // namespace ardevo::live
