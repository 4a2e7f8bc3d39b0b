#include "live_translate/caption_bridge.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "live_translate/bridge_request.h"
#include "live_translate/caption_words.h"
#include "live_translate/messages.h"
#include "platform/descriptor_limit.h"
#include "shell/shell.h"

namespace ardevo::live {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// How long the accept rests after failing for want of descriptors or memory:
// the connection stays in the listen backlog, and accepting again at once
// would only fail again, keeping a core busy.
constexpr std::chrono::milliseconds ACCEPT_REST{50};

inline constexpr Message BRIDGE_OPEN_FAILED{"YouTube字幕の受け口（ポート{port}）を開けません",
                                            "Couldn't open the YouTube caption bridge (port {port})"};

std::string open_failed_text(std::uint16_t port, const boost::system::error_code& error) {
  std::string message = text(BRIDGE_OPEN_FAILED);
  const std::string place = "{port}";
  message.replace(message.find(place), place.size(), std::to_string(port));
  return with_cause(message, os_error_text(error.value()));
}

bool short_of_resources(const boost::system::error_code& error) {
  namespace errc = boost::system::errc;
  return error == errc::too_many_files_open || error == errc::too_many_files_open_in_system ||
         error == errc::no_buffer_space || error == errc::not_enough_memory;
}

class BridgeServer {
 public:
  explicit BridgeServer(CaptionBridgeConfig config)
      : config_(std::move(config)), acceptor_(io_), ticker_(io_), accept_rest_(io_) {}

  std::expected<void, std::string> run() {
    // Every connection holds a descriptor, and the usual soft limit of 1,024
    // has no room for the bound: it is raised as far as the hard limit
    // allows, and the bridge keeps to half of it so that the rest of the
    // program can still open files under a flood of connections.
    const std::size_t descriptors = raise_descriptor_limit(2 * config_.max_connections);
    bound_ = std::min(config_.max_connections, std::max<std::size_t>(descriptors / 2, 1));
    boost::system::error_code error;
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), config_.port);
    acceptor_.open(endpoint.protocol(), error);
    if (!error) acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(BRIDGE_LISTEN_BACKLOG, error);
    if (error) return std::unexpected(open_failed_text(config_.port, error));
    next_tick_ = Clock::now();
    on_tick();
    accept_next();
    io_.run();
    return {};
  }

 private:
  // One client's request and answer. Its handlers hold it alive; the server
  // keeps it in `open_` so that a stop can close it.
  struct Connection {
    Connection(tcp::socket s, asio::io_context& io) : socket(std::move(s)), deadline(io) {}
    tcp::socket socket;
    asio::steady_timer deadline;
    BridgeRequestReader reader;
    std::array<char, REQUEST_READ_CHUNK> chunk{};
    std::string response;
    std::optional<CaptionPayload> caption;
    BridgeRoute route = BridgeRoute::not_found;
    std::uint64_t number = 0;  // accept order
    Clock::time_point accepted{};
    bool heard = false;        // some bytes of the request came
    bool answering = false;    // the request is complete
    bool ended = false;
  };
  using ConnectionPtr = std::shared_ptr<Connection>;

  void on_tick() {
    std::vector<LiveSegment> segments;
    std::vector<TranslateJob> jobs;
    if (config_.stop && config_.stop->load()) {
      captions_.flush(segments, jobs);
      publish_segment(config_.shell, std::move(segments), std::move(jobs), config_.segments);
      boost::system::error_code ignored;
      acceptor_.close(ignored);
      while (!open_.empty()) end_connection(open_.begin()->second);
      io_.stop();
      return;
    }
    captions_.on_tick(Clock::now(), segments, jobs);
    publish_segment(config_.shell, std::move(segments), std::move(jobs), config_.segments);
    next_tick_ += BRIDGE_TICK;
    if (next_tick_ < Clock::now()) next_tick_ = Clock::now() + BRIDGE_TICK;
    ticker_.expires_at(next_tick_);
    ticker_.async_wait([this](const boost::system::error_code& error) {
      if (!error) on_tick();
    });
    accept_next();  // an accept that waited for a grace time to end
  }

  // An accept waits whenever a slot is free or can be taken, so that the
  // listen backlog does not fill however many local sockets connect. When
  // every slot is held, a new connection takes the slot of a connection past
  // its grace time (see `slot_to_take`); sockets that stay idle or trickle,
  // however many and however often they come back, never keep a client that
  // sends its request at once from being served. While every connection is
  // in its grace time or being answered, the accept waits for one to end or
  // for the next tick. After an accept failed for want of descriptors, the
  // next waits for a connection to end or for a short rest to pass.
  void accept_next() {
    if (accepting_ || resting_ || !acceptor_.is_open()) return;
    if (open_.size() >= bound_ && !slot_to_take()) return;
    accepting_ = true;
    acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
      if (!acceptor_.is_open()) return;
      if (!error) {
        if (open_.size() >= bound_) {
          if (ConnectionPtr taken = slot_to_take()) end_connection(taken);
        }
        // Served even when the slot seen before the accept is no longer to
        // be had: a connection accepted is never closed unread.
        serve(std::make_shared<Connection>(std::move(socket), io_));
      }
      accepting_ = false;
      if (short_of_resources(error)) {
        rest_from_accepting();
      } else {
        accept_next();
      }
    });
  }

  void rest_from_accepting() {
    resting_ = true;
    accept_rest_.expires_after(ACCEPT_REST);
    accept_rest_.async_wait([this](const boost::system::error_code& error) {
      if (error) return;  // cut short by a connection's end
      resting_ = false;
      accept_next();
    });
  }

  // The oldest connection past its grace time that has sent nothing, or else
  // the oldest past it still reading its request; none when there is neither.
  ConnectionPtr slot_to_take() const {
    const auto graced_since = Clock::now() - config_.arrival_grace;
    ConnectionPtr reading;
    for (const auto& [number, c] : open_) {
      if (c->accepted > graced_since) break;  // it and every later one are in their grace time
      if (c->answering) continue;
      if (!c->heard && !bytes_waiting(*c)) return c;
      if (!reading) reading = c;
    }
    return reading;
  }

  // Bytes that have come but that no read has taken yet count as heard: a
  // client that sent its request at once is not dropped while this loop is
  // busy with other connections.
  static bool bytes_waiting(Connection& c) {
    asio::socket_base::bytes_readable waiting;
    boost::system::error_code error;
    c.socket.io_control(waiting, error);
    return !error && waiting.get() > 0;
  }

  void serve(const ConnectionPtr& c) {
    c->number = next_number_++;
    c->accepted = Clock::now();
    open_.emplace(c->number, c);
    c->deadline.expires_after(config_.request_limit);
    c->deadline.async_wait([this, c](const boost::system::error_code& error) {
      // Too slow: closed without an answer.
      if (!error) end_connection(c);
    });
    read_more(c);
  }

  void read_more(const ConnectionPtr& c) {
    c->socket.async_read_some(asio::buffer(c->chunk), [this, c](const boost::system::error_code& error,
                                                                std::size_t got) {
      if (c->ended) return;
      if (got > 0) c->heard = true;
      auto state = error ? c->reader.end_of_stream() : c->reader.feed(std::string_view(c->chunk.data(), got));
      if (state == BridgeRequestReader::State::need_more) {
        read_more(c);
      } else if (state == BridgeRequestReader::State::give_up) {
        end_connection(c);
      } else {
        answer(c);
      }
    });
  }

  void answer(const ConnectionPtr& c) {
    c->answering = true;
    c->route = route_bridge_request(c->reader.request(), config_.token);
    switch (c->route) {
      case BridgeRoute::preflight: c->response = format_bridge_response(STATUS_NO_CONTENT, ""); break;
      case BridgeRoute::unauthorized: c->response = format_bridge_response(STATUS_UNAUTHORIZED, BODY_NOT_OK); break;
      case BridgeRoute::health: c->response = format_bridge_response(STATUS_OK, BODY_OK); break;
      case BridgeRoute::not_found: c->response = format_bridge_response(STATUS_NOT_FOUND, BODY_NOT_OK); break;
      case BridgeRoute::caption:
        c->caption = read_caption_payload(c->reader.request().body);
        c->response = c->caption ? format_bridge_response(STATUS_OK, BODY_OK)
                                 : format_bridge_response(STATUS_BAD_REQUEST, BODY_NOT_OK);
        break;
    }
    asio::async_write(c->socket, asio::buffer(c->response),
                      [this, c](const boost::system::error_code&, std::size_t) {
                        // Write errors are dropped: what follows the answer happens all the same.
                        if (c->ended) return;
                        boost::system::error_code ignored;
                        c->socket.shutdown(tcp::socket::shutdown_send, ignored);
                        after_answer(*c);
                        end_connection(c);
                      });
  }

  void after_answer(Connection& c) {
    switch (c.route) {
      case BridgeRoute::unauthorized: {
        const auto now = Clock::now();
        if (!last_mismatch_notice_ || now - *last_mismatch_notice_ >= KEY_MISMATCH_NOTICE_GAP) {
          last_mismatch_notice_ = now;
          emit_bridge_notice(config_.shell, "error", text(BRIDGE_KEY_MISMATCH));
        }
        break;
      }
      case BridgeRoute::health: emit_bridge_notice(config_.shell, "health", text(BRIDGE_CONNECTED)); break;
      case BridgeRoute::caption:
        if (c.caption) handle_caption(*c.caption);
        break;
      default: break;
    }
  }

  void handle_caption(const CaptionPayload& payload) {
    const auto now = Clock::now();
    CaptionUpdate update = captions_.on_post(payload, now);
    if (update.has_text) {
      if (config_.caption_clock) {
        std::scoped_lock guard(config_.caption_clock->lock);
        config_.caption_clock->last = now;
      }
      emit_bridge_notice(config_.shell, "caption", text(BRIDGE_RECEIVING));
    }
    publish_segment(config_.shell, std::move(update.segments), std::move(update.jobs), config_.segments);
  }

  void end_connection(ConnectionPtr c) {
    if (c->ended) return;
    c->ended = true;
    boost::system::error_code ignored;
    c->socket.close(ignored);
    c->deadline.cancel();
    open_.erase(c->number);
    // Its descriptor is free again.
    if (resting_) {
      resting_ = false;
      accept_rest_.cancel();
    }
    accept_next();
  }

  CaptionBridgeConfig config_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  asio::steady_timer ticker_;
  asio::steady_timer accept_rest_;
  Clock::time_point next_tick_{};
  std::map<std::uint64_t, ConnectionPtr> open_;  // in accept order
  std::uint64_t next_number_ = 0;
  std::size_t bound_ = 0;  // connections held at once
  bool accepting_ = false;
  bool resting_ = false;  // from accepting, see `rest_from_accepting`
  CaptionTracker captions_;
  std::optional<Clock::time_point> last_mismatch_notice_;
};

}  // namespace

void emit_bridge_notice(Shell& shell, std::string_view kind, std::string_view message) {
  nlohmann::ordered_json notice;
  notice["kind"] = kind;
  notice["message"] = message;
  emit_ignoring_failure(shell, BRIDGE_NOTICE_EVENT, notice);
}

std::expected<void, std::string> run_caption_bridge(CaptionBridgeConfig config) {
  BridgeServer server(std::move(config));
  return server.run();
}

}  // namespace ardevo::live
