/*
 * Runs one realtime transcription session over a Boost.Beast WebSocket on a private io_context,
 * driven on the caller's thread. SpeechConnection goes through connecting (TCP connect, owner
 * check of the peer, then the handshake), then streaming (the configuration frame, then a 40 ms
 * tick that drains the audio channel and sends it or silence), then closing after a stop. A 20 ms
 * guard timer enforces deadlines and stop requests while a network step is pending. Every path
 * ends in finish, and incoming text frames become speech events fed to the segment accumulator.
 */
#include "live_translate/speech_client.h"

#include <cstdlib>
#include <string_view>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/websocket.hpp>

#include "live_translate/engine_peer.h"
#include "live_translate/messages.h"
#include "live_translate/speech_events.h"

namespace ardevo::live {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Ticks are scheduled from next_tick_ rather than from the moment a send finishes, so the cadence
// does not drift with send time.
constexpr auto TICK = std::chrono::milliseconds(40);
// After 150 ms without captured audio, and until 3 s, each tick sends a silence frame; after that,
// nothing is sent until audio returns.
constexpr auto SILENCE_AFTER = std::chrono::milliseconds(150);
constexpr auto SILENCE_UNTIL = std::chrono::seconds(3);
// How often a stop request and the time limits are looked at while a connect,
// handshake or send is under way.
constexpr auto GUARD_PERIOD = std::chrono::milliseconds(20);
// A server that does not answer the close frame must not hold up a stop.
constexpr auto CLOSE_LIMIT = std::chrono::milliseconds(100);
// Example: 640 samples at 16,000 per second is 40 ms, exactly one TICK. The silence buffer is
// therefore 1280 bytes, two per sample.
constexpr std::size_t SILENCE_SAMPLES = 640;

class SpeechConnection {
 public:
  SpeechConnection(SpeechClientContext& context, AudioReceiver& audio, SegmentAccumulator& accumulator)
      : context_(context), audio_(audio), accumulator_(accumulator), ws_(io_), tick_timer_(io_), guard_timer_(io_) {}

  // If io_.run returns with no outcome recorded, the session is reported as a lost connection.
  std::expected<void, std::string> run() {
    start_connect();
    start_guard();
    io_.run();
    if (!outcome_) return std::unexpected(text(SPEECH_CONNECTION_LOST));
    return *outcome_;
  }

 private:
  enum class Phase { connecting, streaming, closing };

  // An unset stop flag never asks for a stop.
  bool stop_requested() const { return context_.stop && context_.stop->load(); }

  // Only the first outcome is kept, so handlers that fire late may call this freely. Closing the
  // socket and stopping io_ cancels pending work, and each handler checks outcome_ and returns.
  void finish(std::expected<void, std::string> outcome) {
    if (outcome_) return;
    outcome_ = std::move(outcome);
    beast::error_code ignored;
    ws_.next_layer().close(ignored);
    io_.stop();
  }

  // Stop requests and time limits while the client waits on the network.
  void start_guard() {
    // The guard re-arms itself until an outcome exists. While streaming with no write pending, it
    // does nothing, because on_tick handles stops with a proper close.
    guard_timer_.expires_after(GUARD_PERIOD);
    guard_timer_.async_wait([this](beast::error_code ec) {
      if (ec || outcome_) return;
      auto now = Clock::now();
      // "Waiting" means a connect, handshake or write is in flight. In the closing phase, only the
      // close deadline is checked.
      bool waiting = phase_ != Phase::streaming || write_pending_;
      if (phase_ == Phase::closing && now >= deadline_) {
        finish({});
        return;
      }
      // A stop during a network wait ends at once with success and sends no close frame.
      if (waiting && phase_ != Phase::closing && stop_requested()) {
        finish({});
        return;
      }
      if (waiting && phase_ != Phase::closing && now >= deadline_) {
        auto description = describe_websocket_error(asio::error::timed_out);
        // The connect deadline is set once in start_connect and not reset for the handshake, so
        // context_.limits.connect covers both. Only the connecting phase wraps the timeout text as
        // a connect failure.
        finish(std::unexpected(phase_ == Phase::connecting ? text(SPEECH_CONNECT_FAILED, description) : description));
        return;
      }
      start_guard();
    });
  }

  void start_connect() {
    phase_ = Phase::connecting;
    deadline_ = Clock::now() + context_.limits.connect;
    beast::error_code ec;
    // The host must be a numeric address; names are not resolved, and a name ends the session with
    // "URL error".
    auto address = asio::ip::make_address(context_.endpoint.host, ec);
    if (ec) {
      finish(std::unexpected(text(SPEECH_CONNECT_FAILED, "URL error: " + ec.message())));
      return;
    }
    ws_.next_layer().async_connect(tcp::endpoint(address, context_.endpoint.port), [this](beast::error_code ec) {
      if (outcome_) return;
      if (ec) {
        finish(std::unexpected(text(SPEECH_CONNECT_FAILED, describe_websocket_error(ec))));
        return;
      }
      // The owner of the server end is checked before any byte is sent, so a server owned by
      // someone else never sees the handshake.
      const auto own = check_engine_peer(ws_.next_layer().native_handle(), context_.endpoint.port,
                                         context_.endpoint.owner);
      if (!own) {
        finish(std::unexpected(text(SPEECH_CONNECT_FAILED, own.error())));
        return;
      }
      start_handshake();
    });
  }

  void start_handshake() {
    // Exactly Host, Connection, Upgrade, Sec-WebSocket-Version and
    // Sec-WebSocket-Key: no user agent, and "Upgrade" as the server expects it.
    ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
      request.set(http::field::connection, "Upgrade");
      request.erase(http::field::user_agent);
    }));
    // host_ is a member so the Host value stays alive for the whole asynchronous handshake.
    host_ = context_.endpoint.host + ":" + std::to_string(context_.endpoint.port);
    ws_.async_handshake(response_, host_, SPEECH_SERVER_PATH, [this](beast::error_code ec) {
      if (outcome_) return;
      if (ec) {
        auto reason = response_.reason();
        auto description =
            describe_websocket_error(ec, response_.result_int(), std::string_view(reason.data(), reason.size()));
        finish(std::unexpected(text(SPEECH_CONNECT_FAILED, description)));
        return;
      }
      send_configuration();
    });
  }

  void send_configuration() {
    ws_.text(true);
    // Copied into a member so the buffer outlives the asynchronous write.
    config_ = SPEECH_SESSION_UPDATE;
    write_pending_ = true;
    deadline_ = Clock::now() + context_.limits.send;
    ws_.async_write(asio::buffer(config_), [this](beast::error_code ec, std::size_t) {
      write_pending_ = false;
      if (outcome_) return;
      if (ec) {
        finish(std::unexpected(describe_websocket_error(ec)));
        return;
      }
      // Audio captured while connecting is never sent.
      while (audio_.try_take()) {
      }
      silence_.assign(SILENCE_SAMPLES * 2, 0);
      phase_ = Phase::streaming;
      last_audio_ = Clock::now();
      next_tick_ = Clock::now();
      // The read loop starts before the first tick. Reads and writes then overlap, with at most
      // one of each, since a tick is scheduled again only after its write completes.
      start_read();
      on_tick();
    });
  }

  void schedule_tick() {
    auto now = Clock::now();
    next_tick_ += TICK;
    // Ticks missed while busy are skipped, not replayed.
    if (next_tick_ <= now) {
      // Example: if next_tick_ is 100 ms behind now, behind = 100 / 40 + 1 = 3. next_tick_ moves
      // 120 ms and lands 20 ms in the future.
      auto behind = (now - next_tick_) / TICK + 1;
      next_tick_ += behind * TICK;
    }
    tick_timer_.expires_at(next_tick_);
    tick_timer_.async_wait([this](beast::error_code ec) {
      if (ec || outcome_) return;
      on_tick();
    });
  }

  void on_tick() {
    // After a stop, a close frame is sent under CLOSE_LIMIT. The close handler reports success
    // whatever its error, and the guard ends the session if the server never answers.
    if (stop_requested()) {
      phase_ = Phase::closing;
      deadline_ = Clock::now() + CLOSE_LIMIT;
      ws_.async_close(websocket::close_reason{}, [this](beast::error_code) { finish({}); });
      return;
    }
    // All chunks queued since the last tick are joined into one binary frame.
    pending_.clear();
    while (auto chunk = audio_.try_take()) pending_.insert(pending_.end(), chunk->begin(), chunk->end());
    auto now = Clock::now();
    if (!pending_.empty()) {
      last_audio_ = now;
      frame_.resize(pending_.size() * 2);
      for (std::size_t i = 0; i < pending_.size(); ++i) {
        // Bytes are written low first by hand, whatever the host's byte order. The unsigned cast
        // keeps the two's-complement bits, so -2 becomes FE FF.
        auto value = static_cast<std::uint16_t>(pending_[i]);
        frame_[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
        frame_[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
      }
      // No schedule_tick here; the write handler in send_binary schedules the next tick.
      send_binary(asio::buffer(frame_));
      return;
    }
    // quiet stays zero unless now is past last_audio_. last_audio_ is set when streaming starts,
    // so silence also flows 150 ms after start when no audio comes.
    auto quiet = now > last_audio_ ? now - last_audio_ : Clock::duration::zero();
    if (quiet > SILENCE_AFTER && quiet < SILENCE_UNTIL) {
      send_binary(asio::buffer(silence_));
      return;
    }
    schedule_tick();
  }

  void send_binary(asio::const_buffer data) {
    ws_.binary(true);
    write_pending_ = true;
    // Each write gets its own send deadline, and the guard watches it through write_pending_.
    deadline_ = Clock::now() + context_.limits.send;
    ws_.async_write(data, [this](beast::error_code ec, std::size_t) {
      write_pending_ = false;
      if (outcome_) return;
      if (ec) {
        finish(std::unexpected(describe_websocket_error(ec)));
        return;
      }
      schedule_tick();
    });
  }

  void start_read() {
    read_buffer_.clear();
    ws_.async_read(read_buffer_, [this](beast::error_code ec, std::size_t) {
      if (outcome_) return;
      // While closing, any read error is the expected end of the close exchange and counts as
      // success.
      if (ec && phase_ == Phase::closing) {
        finish({});
        return;
      }
      // A closed stream or end of file outside closing means the server went away.
      if (ec == websocket::error::closed || ec == asio::error::eof) {
        finish(std::unexpected(text(SPEECH_CONNECTION_LOST)));
        return;
      }
      if (ec) {
        finish(std::unexpected(describe_websocket_error(ec)));
        return;
      }
      // Binary frames from the server are read and ignored.
      if (ws_.got_text()) {
        auto data = read_buffer_.cdata();
        handle_text(std::string_view(static_cast<const char*>(data.data()), data.size()));
        // A server error event may have recorded an outcome in handle_text; no further read is
        // started then.
        if (outcome_) return;
      }
      start_read();
    });
  }

  void handle_text(std::string_view frame) {
    std::optional<SpeechEvent> event = parse_speech_event(frame);
    if (!event) return;
    if (event->kind == SpeechEventKind::error) {
      finish(std::unexpected(event->text));
      return;
    }
    std::vector<LiveSegment> segments;
    std::vector<TranslateJob> jobs;
    // While captions arrived within the last 5 s, speech events only call flush_segment_text, and
    // recognized deltas are not added.
    if (context_.caption_clock && captions_recent(*context_.caption_clock, Clock::now())) {
      flush_segment_text(accumulator_, jobs, segments);
    } else if (event->kind == SpeechEventKind::delta) {
      jobs = accumulate_recognized_text(accumulator_, event->text, segments);
    } else if (event->kind == SpeechEventKind::completed) {
      flush_segment_text(accumulator_, jobs, segments);
    }
    // Called for every event that is not an error, including "other" events, possibly with both
    // lists empty.
    publish_segment(context_.shell, std::move(segments), std::move(jobs), context_.segments);
  }

  SpeechClientContext& context_;
  AudioReceiver& audio_;
  SegmentAccumulator& accumulator_;
  asio::io_context io_;
  websocket::stream<tcp::socket> ws_;
  asio::steady_timer tick_timer_;
  asio::steady_timer guard_timer_;
  websocket::response_type response_;
  beast::flat_buffer read_buffer_;
  std::string host_;
  std::string config_;
  std::vector<std::uint8_t> silence_;
  std::vector<std::uint8_t> frame_;
  std::vector<std::int16_t> pending_;
  Phase phase_ = Phase::connecting;
  bool write_pending_ = false;
  Clock::time_point deadline_{};
  Clock::time_point last_audio_{};
  Clock::time_point next_tick_{};
  std::optional<std::expected<void, std::string>> outcome_;
};

}  // namespace

// The time is copied under the lock and compared outside it. A timestamp later than now also
// counts as recent.
bool captions_recent(CaptionClock& clock, std::chrono::steady_clock::time_point now) {
  std::optional<std::chrono::steady_clock::time_point> last;
  {
    std::scoped_lock guard(clock.lock);
    last = clock.last;
  }
  if (!last) return false;
  return *last > now || now - *last < std::chrono::seconds(5);
}

// Order matters. A normal close is checked before the generic WebSocket category, and a declined
// upgrade with status 0 or 101 falls through to the protocol-error text.
std::string describe_websocket_error(const boost::system::error_code& error, unsigned status,
                                     std::string_view reason) {
  namespace websocket = boost::beast::websocket;
  namespace http = boost::beast::http;
  namespace asio = boost::asio;
  if (error == websocket::error::closed) return "Connection closed normally";
  if (error == websocket::error::upgrade_declined && status != 0 && status != 101) {
    return "HTTP error: " + std::to_string(status) + " " + std::string(reason);
  }
  // Any error in the HTTP error category is matched, found by comparing with the category of
  // end_of_stream.
  if (error.category() == http::make_error_code(http::error::end_of_stream).category()) {
    return "HTTP format error: " + error.message();
  }
  if (error == websocket::error::buffer_overflow || error == websocket::error::message_too_big) {
    return "Space limit exceeded: " + error.message();
  }
  if (error == websocket::error::bad_frame_payload) return "UTF-8 encoding error";
  if (error.category() == websocket::make_error_code(websocket::error::closed).category()) {
    return "WebSocket protocol error: " + error.message();
  }
  if (error == asio::error::bad_descriptor || error == asio::error::not_connected) {
    return "Trying to work with closed connection";
  }
  return "IO error: " + error.message();
}

// The connection lives on this stack frame, so its io_context, timers and buffers are gone when
// this returns.
std::expected<void, std::string> run_speech_client(SpeechClientContext& context, AudioReceiver& audio,
                                                   SegmentAccumulator& accumulator) {
  SpeechConnection connection(context, audio, accumulator);
  return connection.run();
}

}  // namespace ardevo::live
