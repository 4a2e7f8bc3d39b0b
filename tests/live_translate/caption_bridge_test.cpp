// The caption bridge server over raw sockets, on a free port of its own.
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/handles.h"
#include "fakes/loopback_port.h"
#include "fakes/loopback_request.h"
#include "fakes/recording_shell.h"
#include "live_translate/caption_bridge.h"

namespace ardevo::live {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
const std::string TOKEN(64, 'a');

using ardevo::testing::connect_to_loopback;
using ardevo::testing::read_until_closed;
using ardevo::testing::round_trip;
using ardevo::testing::send_all;
using ardevo::testing::closed_by_server;

std::string caption_post(std::string_view body, std::string_view token = TOKEN) {
  return "POST /caption HTTP/1.1\r\nx-plamo-token: " + std::string(token) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// The server sends its notices and segments after the answer.
bool eventually(const std::function<bool()>& ready) {
  const auto until = Clock::now() + 2s;
  while (!ready()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::string status_of(const std::string& response) { return response.substr(0, response.find("\r\n")); }
std::string body_of(const std::string& response) {
  const auto at = response.find("\r\n\r\n");
  return at == std::string::npos ? "" : response.substr(at + 4);
}

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [sender, receiver] = make_channel<TranslateJob>();
    jobs = std::move(receiver);
    std::promise<clockid_t> cpu_clock;
    bridge_cpu_clock = cpu_clock.get_future();
    result = std::async(std::launch::async,
                        [this, sender = std::move(sender), cpu_clock = std::move(cpu_clock)]() mutable {
                          clockid_t thread_clock{};
                          ::pthread_getcpuclockid(::pthread_self(), &thread_clock);
                          cpu_clock.set_value(thread_clock);
                          return run_caption_bridge({shell, TOKEN, stop, std::move(sender), clock, port,
                                                     request_limit, max_connections, arrival_grace});
                        });
    for (int i = 0; i < 200 && !connect_to_loopback(port); ++i) std::this_thread::sleep_for(10ms);
  }
  void TearDown() override {
    stop->store(true);
    if (result.valid()) result.wait();
  }

  std::vector<std::string> notices(std::string_view kind) const {
    std::vector<std::string> out;
    for (const auto& event : shell.events_named(BRIDGE_NOTICE_EVENT)) {
      if (event.payload["kind"] == kind) out.push_back(event.payload["message"]);
    }
    return out;
  }
  std::vector<nlohmann::json> segments() const {
    std::vector<nlohmann::json> out;
    for (const auto& event : shell.events_named(LIVE_SEGMENT_EVENT)) out.push_back(event.payload);
    return out;
  }

  ardevo::testing::RecordingShell shell;
  SharedFlag stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<CaptionClock> clock = std::make_shared<CaptionClock>();
  std::uint16_t port = ardevo::testing::free_loopback_port();
  std::chrono::milliseconds request_limit = BRIDGE_REQUEST_LIMIT;
  std::size_t max_connections = BRIDGE_MAX_CONNECTIONS;
  std::chrono::milliseconds arrival_grace = BRIDGE_ARRIVAL_GRACE;
  SegmentReceiver jobs;
  std::future<std::expected<void, std::string>> result;
  std::future<clockid_t> bridge_cpu_clock;  // of the thread the bridge runs on
};

TEST_F(Bridge, answers_carry_cors_and_notices_follow_the_token_check) {
  const std::string preflight = round_trip(port, "OPTIONS /whatever HTTP/1.1\r\n\r\n");
  EXPECT_EQ(preflight,
            "HTTP/1.1 204 No Content\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n"
            "Access-Control-Allow-Headers: Content-Type, X-Plamo-Token\r\n"
            "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(shell.events_named(BRIDGE_NOTICE_EVENT).empty());

  const std::string refused = round_trip(port, "GET /health HTTP/1.1\r\n\r\n");
  EXPECT_EQ(status_of(refused), "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(body_of(refused), R"({"ok":false})");
  // Many refused requests in a second: every one answered, one notice.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(status_of(round_trip(port, "GET /health HTTP/1.1\r\nX-Plamo-Token: wrong\r\n\r\n")),
              "HTTP/1.1 401 Unauthorized");
  }
  EXPECT_EQ(notices("error"),
            std::vector<std::string>{"The extension's connection key doesn't match. Copy the key again."});

  const std::string health = round_trip(port, "GET /health HTTP/1.1\r\nX-PLAMO-TOKEN:  " + TOKEN + " \r\n\r\n");
  EXPECT_EQ(status_of(health), "HTTP/1.1 200 OK");
  EXPECT_EQ(body_of(health), R"({"ok":true})");
  EXPECT_TRUE(eventually([&] { return !notices("health").empty(); }));
  EXPECT_EQ(notices("health"), std::vector<std::string>{"Connected to the extension"});
  EXPECT_EQ(status_of(round_trip(port, "GET /health?ping=1 HTTP/1.1\r\nx-plamo-token: " + TOKEN + "\r\n\r\n")),
            "HTTP/1.1 404 Not Found");
}

TEST_F(Bridge, caption_posts_become_youtube_segments) {
  EXPECT_EQ(status_of(round_trip(port, caption_post(R"({"text":"only"})"))), "HTTP/1.1 400 Bad Request");
  // No Content-Length (a chunked body): an empty body, so 400.
  EXPECT_EQ(status_of(round_trip(port, "POST /caption HTTP/1.1\r\nx-plamo-token: " + TOKEN +
                                         "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")),
            "HTTP/1.1 400 Bad Request");
  EXPECT_TRUE(notices("caption").empty());
  EXPECT_FALSE(clock->last);

  EXPECT_EQ(status_of(round_trip(port, caption_post(R"({"text":"Hello there >> yes","video_id":"v"})"))),
            "HTTP/1.1 200 OK");
  ASSERT_TRUE(eventually([&] { return segments().size() == 3; }));
  EXPECT_EQ(notices("caption"), std::vector<std::string>{"Receiving YouTube captions"});
  EXPECT_TRUE(clock->last);
  const auto events = segments();
  ASSERT_EQ(events.size(), 3U);
  const std::string final_text = shell.events_named(LIVE_SEGMENT_EVENT)[1].payload_text;
  EXPECT_EQ(final_text.substr(final_text.find("\"origin\"")),
            R"("origin":"youtube","source":"Hello there","translation":null,"isFinal":true})");
  EXPECT_EQ(events[2]["source"], "yes");

  // A body longer than its Content-Length is cut; the rest is not a second request.
  const std::string body = R"({"text":"Hello there >> yes more","video_id":"v"})";
  EXPECT_EQ(status_of(round_trip(port, caption_post(body) + "GET /health HTTP/1.1\r\n\r\n")), "HTTP/1.1 200 OK");
  EXPECT_TRUE(eventually([&] { return segments().back()["source"] == "yes more"; }));
  EXPECT_TRUE(notices("health").empty());

  // Stopped: the open line is published and the port released within a tick or two.
  const auto asked = Clock::now();
  stop->store(true);
  ASSERT_EQ(result.wait_for(1s), std::future_status::ready);
  EXPECT_LT(Clock::now() - asked, 450ms);
  EXPECT_TRUE(result.get());
  EXPECT_EQ(segments().back()["isFinal"], true);
  EXPECT_EQ(segments().back()["source"], "yes more");
  EXPECT_FALSE(connect_to_loopback(port));
}

TEST_F(Bridge, oversized_slow_and_short_requests_get_no_answer_and_the_next_is_served) {
  const std::string body(65536, ' ');
  EXPECT_EQ(status_of(round_trip(port, caption_post(body))), "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(round_trip(port, caption_post(body + " ")), "");
  EXPECT_EQ(round_trip(port, "GET /x HTTP/1.1\r\nX-Long: " + std::string(20000, 'a')), "");

  // Slow loris: a head that never ends is closed unanswered at its limit.
  UniqueFd slow = connect_to_loopback(port);
  send_all(slow.get(), "GET /health HTTP/1.1\r\n");
  EXPECT_EQ(read_until_closed(slow.get()), "");
  EXPECT_EQ(status_of(round_trip(port, "OPTIONS / HTTP/1.1\r\n\r\n")), "HTTP/1.1 204 No Content");

  // A body shorter than its Content-Length: no answer after the 3 s.
  UniqueFd shorter = connect_to_loopback(port);
  send_all(shorter.get(), "POST /caption HTTP/1.1\r\nx-plamo-token: " + TOKEN + "\r\nContent-Length: 10\r\n\r\nabc");
  EXPECT_EQ(read_until_closed(shorter.get()), "");
  EXPECT_TRUE(shell.events_named(BRIDGE_NOTICE_EVENT).empty());
}

// A limit far above any wait of the test, so that no connection ends by it.
class PatientBridge : public Bridge {
 protected:
  PatientBridge() { request_limit = 10min; }
};

TEST_F(PatientBridge, idle_and_slow_clients_hold_up_no_other_client) {
  std::vector<UniqueFd> idle;
  for (int i = 0; i < 20; ++i) {
    idle.push_back(connect_to_loopback(port));
    ASSERT_TRUE(idle.back());
  }
  UniqueFd slow = connect_to_loopback(port);
  send_all(slow.get(), "GET /health HTTP/1.1\r\nx-plamo-token: " + TOKEN + "\r\n");
  const std::string health = "GET /health HTTP/1.1\r\nx-plamo-token: " + TOKEN + "\r\n\r\n";
  EXPECT_EQ(status_of(round_trip(port, health)), "HTTP/1.1 200 OK");
  EXPECT_EQ(status_of(round_trip(port, caption_post(R"({"text":"Hi","video_id":"v"})"))), "HTTP/1.1 200 OK");
  // Answered while every other client still holds its connection.
  for (const UniqueFd& fd : idle) EXPECT_FALSE(closed_by_server(fd.get()));
  EXPECT_FALSE(closed_by_server(slow.get()));
  // The slow head, once finished, is answered too.
  send_all(slow.get(), "\r\n");
  EXPECT_EQ(status_of(read_until_closed(slow.get())), "HTTP/1.1 200 OK");
  // A stop closes the connections still open.
  stop->store(true);
  for (const UniqueFd& fd : idle) EXPECT_EQ(read_until_closed(fd.get()), "");
}

// Four slots, so that a test can hold them all, and the grace time given.
class SmallBridge : public PatientBridge {
 protected:
  explicit SmallBridge(std::chrono::milliseconds grace) {
    max_connections = 4;
    arrival_grace = grace;
  }
};
class SmallBridgeWithoutGrace : public SmallBridge {
 protected:
  SmallBridgeWithoutGrace() : SmallBridge(0ms) {}
};
class SmallBridgeWithShortGrace : public SmallBridge {
 protected:
  SmallBridgeWithShortGrace() : SmallBridge(50ms) {}
};
class SmallBridgeWithLongGrace : public SmallBridge {
 protected:
  SmallBridgeWithLongGrace() : SmallBridge(10min) {}
};

// Connections that the kernel has set up on 127.0.0.1:`port` and that the
// listener has not accepted yet: the receive queue of its row in the table
// (/proc/net/tcp, made when it is read).
std::size_t waiting_for_accept(std::uint16_t port, std::istream& table) {
  char local[16];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream row(line);
    std::string number, address, remote, state, queues;
    row >> number >> address >> remote >> state >> queues;
    if (address == local && state == "0A") return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
  }
  return 0;
}

std::size_t waiting_for_accept(std::uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  return waiting_for_accept(port, table);
}

TEST_F(SmallBridgeWithoutGrace, a_client_past_the_bound_takes_the_slot_of_the_oldest_idle_connection) {
  // The first connection has sent part of its head (read by the time a
  // later request is answered); the rest are idle.
  std::vector<UniqueFd> open;
  open.push_back(connect_to_loopback(port));
  send_all(open[0].get(), "OPTIONS / HTTP/1.1\r\n");
  EXPECT_EQ(status_of(round_trip(port, "OPTIONS / HTTP/1.1\r\n\r\n")), "HTTP/1.1 204 No Content");
  while (open.size() < max_connections) {
    open.push_back(connect_to_loopback(port));
    ASSERT_TRUE(open.back());
  }
  // Served while every slot is held, not after one ends.
  EXPECT_EQ(status_of(round_trip(port, "OPTIONS / HTTP/1.1\r\n\r\n")), "HTTP/1.1 204 No Content");
  EXPECT_EQ(read_until_closed(open[1].get()), "");
  EXPECT_FALSE(closed_by_server(open[0].get()));
  for (std::size_t i = 2; i < open.size(); ++i) EXPECT_FALSE(closed_by_server(open[i].get())) << i;
  // The started head is answered once it ends.
  send_all(open[0].get(), "\r\n");
  EXPECT_EQ(status_of(read_until_closed(open[0].get())), "HTTP/1.1 204 No Content");
}

TEST_F(SmallBridgeWithShortGrace, once_its_grace_time_is_over_the_oldest_idle_connection_gives_up_its_slot) {
  std::vector<UniqueFd> idle;
  while (idle.size() < max_connections) {
    idle.push_back(connect_to_loopback(port));
    ASSERT_TRUE(idle.back());
  }
  // Waits for the accept until the first grace time is over, then is served.
  EXPECT_EQ(status_of(round_trip(port, "OPTIONS / HTTP/1.1\r\n\r\n")), "HTTP/1.1 204 No Content");
  EXPECT_EQ(read_until_closed(idle[0].get()), "");
  for (std::size_t i = 1; i < idle.size(); ++i) EXPECT_FALSE(closed_by_server(idle[i].get())) << i;
}

TEST_F(SmallBridgeWithLongGrace, a_silent_client_keeps_its_slot_however_many_connect_after_it) {
  // The client is connected; its request has not come yet.
  UniqueFd client = connect_to_loopback(port);
  ASSERT_TRUE(client);
  std::vector<UniqueFd> idle;
  while (idle.size() < 2 * max_connections) {
    idle.push_back(connect_to_loopback(port));
    ASSERT_TRUE(idle.back());
  }
  // The bridge holds the client and the first idle sockets; the rest wait
  // for the accept (had the client's slot been given away, it is closed).
  const std::size_t held_back = idle.size() - (max_connections - 1);
  EXPECT_TRUE(eventually([&] { return closed_by_server(client.get()) || waiting_for_accept(port) == held_back; }));
  send_all(client.get(), "GET /health HTTP/1.1\r\nx-plamo-token: " + TOKEN + "\r\n\r\n");
  EXPECT_EQ(status_of(read_until_closed(client.get())), "HTTP/1.1 200 OK");
  for (std::size_t i = 0; i < idle.size(); ++i) EXPECT_FALSE(closed_by_server(idle[i].get())) << i;
}

// Sockets that connect and then send nothing, or one byte of a request head
// that never ends at every gap, and that connect again a few milliseconds
// after the server closes them, until destroyed.
class SocketFlood {
 public:
  struct Shape {
    std::size_t sockets = 0;
    std::chrono::milliseconds reconnect_pause{};
    std::optional<std::chrono::milliseconds> byte_gap;  // none: silent
  };

  SocketFlood(std::uint16_t port, Shape shape)
      : port_(port), shape_(shape), slots_(shape.sockets), thread_([this] { run(); }) {}
  ~SocketFlood() {
    stop_.store(true);
    thread_.join();
  }
  SocketFlood(const SocketFlood&) = delete;
  SocketFlood& operator=(const SocketFlood&) = delete;

  // Connections made so far, counting each reconnection.
  std::size_t connections_made() const { return made_.load(); }

 private:
  static constexpr std::string_view HEAD = "POST /caption HTTP/1.1\r\nX-Filler: ";

  enum class State { waiting, connecting, connected };
  struct Slot {
    UniqueFd fd;
    State state = State::waiting;
    Clock::time_point due{};  // when to reconnect, or to send the next byte
    std::size_t sent = 0;
  };

  void connect_slot(Slot& slot) {
    slot.fd = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int result = ::connect(slot.fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (result == 0) {
      connected(slot);
    } else if (errno == EINPROGRESS) {
      slot.state = State::connecting;
    } else {
      drop(slot);
    }
  }

  void connected(Slot& slot) {
    slot.state = State::connected;
    slot.sent = 0;
    slot.due = Clock::now();
    ++made_;
  }

  void drop(Slot& slot) {
    slot.fd.reset();
    slot.state = State::waiting;
    slot.due = Clock::now() + shape_.reconnect_pause;
  }

  void send_next_byte(Slot& slot) {
    const char byte = slot.sent < HEAD.size() ? HEAD[slot.sent] : 'a';
    if (::send(slot.fd.get(), &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1) ++slot.sent;
    slot.due += *shape_.byte_gap;
  }

  void run() {
    std::vector<pollfd> watched;
    std::vector<Slot*> owners;
    while (!stop_.load()) {
      const auto now = Clock::now();
      watched.clear();
      owners.clear();
      for (Slot& slot : slots_) {
        if (slot.state == State::waiting && now >= slot.due) connect_slot(slot);
        if (slot.state == State::connected && shape_.byte_gap && now >= slot.due) send_next_byte(slot);
        if (slot.state == State::waiting) continue;
        watched.push_back({slot.fd.get(), static_cast<short>(slot.state == State::connecting ? POLLOUT : POLLIN), 0});
        owners.push_back(&slot);
      }
      if (::poll(watched.data(), watched.size(), 2) <= 0) continue;
      for (std::size_t i = 0; i < watched.size(); ++i) {
        if (watched[i].revents == 0) continue;
        Slot& slot = *owners[i];
        if (slot.state == State::connecting) {
          int error = 0;
          socklen_t length = sizeof error;
          ::getsockopt(slot.fd.get(), SOL_SOCKET, SO_ERROR, &error, &length);
          if (error != 0) {
            drop(slot);
          } else {
            connected(slot);
          }
          continue;
        }
        char byte;
        const ssize_t got = ::recv(slot.fd.get(), &byte, 1, MSG_DONTWAIT);
        if (got <= 0 && !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) drop(slot);
      }
    }
  }

  std::uint16_t port_;
  Shape shape_;
  std::vector<Slot> slots_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> made_{0};
  std::thread thread_;
};

// Requests sent whole right after connecting, each once and never again,
// while local sockets flood the bridge: every one is answered. (The
// extension does not post a caption again when its connection is dropped.)
// Every other client writes a few milliseconds late, as one does on a busy
// machine when it loses the processor between connecting and writing.
TEST_F(PatientBridge, every_request_sent_right_after_connecting_is_answered_while_local_sockets_flood_the_bridge) {
  struct Flood {
    std::string name;
    SocketFlood::Shape shape;
  };
  const std::vector<Flood> floods = {
      {"300 silent sockets that reconnect 5 ms after each close", {300, 5ms, std::nullopt}},
      {"1,000 sockets that send a byte a second", {1'000, 5ms, 1s}},
  };
  constexpr int REQUESTS = 50;
  // Each flood socket takes a descriptor here and one in the bridge.
  rlimit descriptors{};
  ::getrlimit(RLIMIT_NOFILE, &descriptors);
  ASSERT_GE(descriptors.rlim_cur, 2 * 1'000 + 256) << "too few descriptors for the flood";

  int sent = 0;
  for (const Flood& f : floods) {
    SocketFlood flood(port, f.shape);
    // Under way once every socket has connected (or the bridge has turned
    // them over as often); a limit only for liveness.
    const auto until = Clock::now() + 60s;
    while (flood.connections_made() < f.shape.sockets && Clock::now() < until) std::this_thread::sleep_for(10ms);
    ASSERT_GE(flood.connections_made(), f.shape.sockets) << f.name;
    for (int i = 0; i < REQUESTS; ++i, ++sent) {
      const auto late = i % 2 == 0 ? 0ms : 20ms;
      UniqueFd client = connect_to_loopback(port);
      ASSERT_TRUE(client);
      std::this_thread::sleep_for(late);
      send_all(client.get(), caption_post(R"({"text":"line )" + std::to_string(sent) + R"(","video_id":"v"})"));
      ASSERT_EQ(status_of(read_until_closed(client.get())), "HTTP/1.1 200 OK")
          << f.name << ": request " << i << ", written " << late.count() << " ms after connecting";
    }
  }
  EXPECT_TRUE(eventually([&] { return notices("caption").size() == static_cast<std::size_t>(sent); }));
}

// A SocketFlood in a child process, as local programs flood the bridge from
// outside: its sockets take no descriptor of this process. It waits for
// `start`, and is killed with this object. (The child allocates and starts
// a thread after a fork of a process that may have threads, which glibc
// allows.)
class FloodProcess {
 public:
  FloodProcess(std::uint16_t port, SocketFlood::Shape shape, std::size_t ready_after) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    channel_ = UniqueFd(ends[0]);
    UniqueFd child_end(ends[1]);
    pid_ = ::fork();
    if (pid_ == 0) {
      channel_.reset();
      run_flood(child_end.get(), port, shape, ready_after);
    }
  }
  ~FloodProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  FloodProcess(const FloodProcess&) = delete;
  FloodProcess& operator=(const FloodProcess&) = delete;

  void start() { ::send(channel_.get(), "+", 1, MSG_NOSIGNAL); }

  // Whether the flood has made `ready_after` connections within `limit`.
  bool wait_until_ready(std::chrono::milliseconds limit) {
    pollfd watch{channel_.get(), POLLIN, 0};
    char byte = 0;
    return ::poll(&watch, 1, static_cast<int>(limit.count())) == 1 && ::recv(channel_.get(), &byte, 1, 0) == 1;
  }

 private:
  [[noreturn]] static void run_flood(int channel, std::uint16_t port, SocketFlood::Shape shape,
                                     std::size_t ready_after) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    char byte = 0;
    if (::recv(channel, &byte, 1, 0) == 1) {
      SocketFlood flood(port, shape);
      while (flood.connections_made() < ready_after) std::this_thread::sleep_for(5ms);
      ::send(channel, "+", 1, MSG_NOSIGNAL);
      for (;;) ::pause();
    }
    ::_exit(0);
  }

  pid_t pid_ = -1;
  UniqueFd channel_;
};

// Takes every descriptor this process may still open, until destroyed.
class DescriptorTableFill {
 public:
  DescriptorTableFill() {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    while (fd >= 0) {
      held_.emplace_back(fd);
      fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    }
    error_ = errno;
  }
  // Why the last descriptor could not be had: EMFILE once the table is full.
  int error() const { return error_; }

 private:
  std::vector<UniqueFd> held_;
  int error_ = 0;
};

// Local programs flood a bridge whose process has no descriptor left. The
// flood's process is made before the bridge starts, and the flood waits for
// the test to take the descriptors.
class BridgeOutOfDescriptors : public Bridge {
 protected:
  // Connections the flood makes before the test measures: half the backlog,
  // as the bridge accepts none of them.
  static constexpr std::size_t READY_AFTER = BRIDGE_LISTEN_BACKLOG / 2;
  FloodProcess flood{port, {400, 5ms, std::nullopt}, READY_AFTER};
};

TEST_F(BridgeOutOfDescriptors, the_bridge_rests_after_a_failed_accept_and_answers_a_request_sent_once) {
  const clockid_t bridge_clock = bridge_cpu_clock.get();
  const auto cpu_time = [bridge_clock] {
    timespec now{};
    ::clock_gettime(bridge_clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  };
  // Made while descriptors are free: the client's socket, and the table of
  // connections, opened now and read (so made) at the end.
  UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(client);
  std::ifstream table("/proc/net/tcp");
  ASSERT_TRUE(table);

  std::optional<DescriptorTableFill> fill(std::in_place);
  ASSERT_EQ(fill->error(), EMFILE);
  // The request comes while the bridge has no descriptor to accept it, first
  // in the backlog, and is never sent again.
  ASSERT_TRUE(ardevo::testing::connect_socket_to_loopback(client.get(), port));
  send_all(client.get(), caption_post(R"({"text":"Hi","video_id":"v"})"));
  flood.start();
  ASSERT_TRUE(flood.wait_until_ready(60s)) << "the flood did not get under way";
  const auto cpu_before = cpu_time();
  const auto wall_before = Clock::now();
  std::this_thread::sleep_for(1s);
  const auto cpu_used = cpu_time() - cpu_before;
  const auto wall = Clock::now() - wall_before;
  const std::size_t waiting = waiting_for_accept(port, table);
  fill.reset();

  EXPECT_GT(waiting, 0U) << "no connection waited for the accept";
  // An accept made again at once after each failure keeps the thread busy
  // for the whole time.
  EXPECT_LT(cpu_used, wall / 4) << "the bridge used "
                                << std::chrono::duration_cast<std::chrono::milliseconds>(cpu_used).count()
                                << " ms of processor time in "
                                << std::chrono::duration_cast<std::chrono::milliseconds>(wall).count() << " ms";
  EXPECT_EQ(status_of(read_until_closed(client.get())), "HTTP/1.1 200 OK");
}

TEST(caption_bridge, a_taken_port_ends_the_bridge_with_its_message) {
  ardevo::testing::RecordingShell shell;
  const std::uint16_t port = ardevo::testing::free_loopback_port();
  UniqueFd holder(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder.get(), 1), 0);
  auto [sender, receiver] = make_channel<TranslateJob>();
  auto result = run_caption_bridge({shell, TOKEN, std::make_shared<std::atomic<bool>>(false), std::move(sender),
                                    nullptr, port});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Couldn't open the YouTube caption bridge (port " + std::to_string(port) +
                                "): Address already in use (os error 98)");
}

}  // namespace
}  // namespace ardevo::live
