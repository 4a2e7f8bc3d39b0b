// A stand-in for the local speech server: a WebSocket server on 127.0.0.1
// with a random port that records the client's opening request and every
// frame it sends, and sends the events a test scripts. It can also refuse the
// upgrade, accept TCP and then stall, stop reading, or cut a frame short.
// After a connection ends it takes the next one, as the server does when a
// client reconnects; frames of all connections are recorded in order.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ardevo::testing {

class FakeSpeechServer {
 public:
  enum class Mode {
    websocket,         // answers the upgrade
    refuse_not_found,  // answers the upgrade request with 404 Not Found
    stall,             // accepts TCP, reads nothing, answers nothing
  };

  struct Frame {
    bool text;
    std::string data;
    std::chrono::steady_clock::time_point received_at;
  };

  explicit FakeSpeechServer(Mode mode = Mode::websocket);
  ~FakeSpeechServer();
  FakeSpeechServer(const FakeSpeechServer&) = delete;
  FakeSpeechServer& operator=(const FakeSpeechServer&) = delete;

  std::uint16_t port() const;

  // The opening request of the last connection: its request line and the
  // header fields in the order sent.
  std::string request_line() const;
  std::vector<std::pair<std::string, std::string>> request_headers() const;

  std::vector<Frame> frames() const;
  bool close_received() const;
  // Waits until `ready` holds for the frames received so far, or the limit.
  bool wait_for(const std::function<bool(const std::vector<Frame>&)>& ready,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  bool wait_upgraded(std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  bool wait_close_received(std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

  // Stop reading the client's frames, so its sends fill the socket buffers.
  void pause_reading();

  void send_text(std::string text);
  void send_binary(std::string bytes);
  void send_close();
  // Sends the first bytes of a text frame announcing 100 bytes, then closes.
  void cut_frame_and_close();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ardevo::testing
