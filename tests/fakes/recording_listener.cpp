/*
 * Runs a poll loop on its own thread that accepts loopback TCP connections and records every byte
 * each one sends. The constructor binds, listens and starts serve; the destructor writes one byte
 * to a wake pipe that the loop checks first, which ends it. Each connection is answered once its
 * request head is complete, then read until the peer closes or fails. At that point its bytes move
 * into ended under the lock and waiters are woken, which is what ended_connections blocks on.
 */
#include "fakes/recording_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "core/handles.h"

namespace ardevo::testing {

struct RecordingListener::State {
  UniqueFd listener;
  // Self-pipe: one byte written to wake_write makes poll return so that serve can exit.
  UniqueFd wake_read;
  UniqueFd wake_write;
  std::uint16_t port = 0;
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::vector<std::string> ended;
  std::thread thread;

  void serve() {
    constexpr std::string_view answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    struct Connection {
      UniqueFd fd;
      std::string received;
      bool answered = false;
    };
    // Keyed by descriptor; each Connection owns its fd, so erasing the entry closes the socket.
    std::map<int, Connection> open;
    while (true) {
      // Rebuilt each pass: slot 0 is the wake pipe, slot 1 the listener, and slots from 2 follow
      // open in key order.
      std::vector<pollfd> watched = {{wake_read.get(), POLLIN, 0}, {listener.get(), POLLIN, 0}};
      for (const auto& [fd, connection] : open) watched.push_back({fd, POLLIN, 0});
      // A timeout of -1 waits without limit; a failed poll, such as one interrupted by a signal,
      // just tries again.
      if (::poll(watched.data(), watched.size(), -1) < 0) continue;
      // The wake pipe is checked first; connections still open at that point are dropped without
      // being recorded.
      if (watched[0].revents != 0) return;
      if (watched[1].revents != 0) {
        const int client = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) open.emplace(client, Connection{UniqueFd(client)});
      }
      // A client accepted in this pass is not in watched yet, so it is first read on the next
      // pass.
      for (std::size_t i = 2; i < watched.size(); ++i) {
        if (watched[i].revents == 0) continue;
        Connection& connection = open.at(watched[i].fd);
        char buffer[4096];
        // A return of zero (peer closed) or an error both end the connection and record it.
        const ssize_t got = ::recv(connection.fd.get(), buffer, sizeof buffer, 0);
        if (got > 0) {
          connection.received.append(buffer, static_cast<std::size_t>(got));
          // Answered once, then read on until the client closes, so that
          // everything it sends is recorded.
          if (!connection.answered && connection.received.find("\r\n\r\n") != std::string::npos) {
            (void)!::send(connection.fd.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
            ::shutdown(connection.fd.get(), SHUT_WR);
            connection.answered = true;
          }
          continue;
        }
        {
          std::scoped_lock hold(lock);
          ended.push_back(std::move(connection.received));
        }
        changed.notify_all();
        open.erase(watched[i].fd);
      }
    }
  }
};

// Port 0 lets the kernel choose, and getsockname reads back the real port.
RecordingListener::RecordingListener(std::uint16_t port) : state_(std::make_shared<State>()) {
  state_->listener = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(state_->listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(state_->listener.get(), 16) != 0 ||
      ::getsockname(state_->listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("the recording listener cannot listen");
  }
  state_->port = ntohs(address.sin_port);
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) throw std::runtime_error("the recording listener has no wake pipe");
  state_->wake_read = UniqueFd(wake[0]);
  state_->wake_write = UniqueFd(wake[1]);
  // Captures a raw pointer; the destructor joins the thread before state_ is released.
  state_->thread = std::thread([state = state_.get()] { state->serve(); });
}

RecordingListener::~RecordingListener() {
  (void)!::write(state_->wake_write.get(), "x", 1);
  state_->thread.join();
}

std::uint16_t RecordingListener::port() const { return state_->port; }

std::vector<std::string> RecordingListener::ended_connections(std::size_t count) const {
  std::unique_lock hold(state_->lock);
  // After 30 s the list is returned even if fewer than count have ended; a count of 0 returns at
  // once.
  state_->changed.wait_for(hold, std::chrono::seconds(30), [&] { return state_->ended.size() >= count; });
  return state_->ended;
}

}  // namespace ardevo::testing
