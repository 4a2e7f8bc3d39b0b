// A TCP listener on 127.0.0.1 that records every byte each connection sends.
// Once a request head has come (a blank line) it answers "200 OK" with the
// body "{}" and ends its side; a connection is recorded when the client
// closes it. For tests that must show what reached a server, and what did not.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ardevo::testing {

class RecordingListener {
 public:
  // Listens at once on `port`; 0 takes a free one.
  explicit RecordingListener(std::uint16_t port = 0);
  ~RecordingListener();
  RecordingListener(const RecordingListener&) = delete;
  RecordingListener& operator=(const RecordingListener&) = delete;

  std::uint16_t port() const;
  // What each ended connection sent, in the order they ended; waits until
  // `count` have ended or 30 s have passed.
  std::vector<std::string> ended_connections(std::size_t count) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ardevo::testing
