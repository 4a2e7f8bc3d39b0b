// One page call as the shell hands it to the command table, and the one-shot
// responder through which it is answered.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace ardevo {

// Where a call comes from. The ACL has already checked it; commands read it
// to know the calling window.
struct CallOrigin {
  std::string window_label;
  std::string webview_label;
};

struct JsonBody {
  std::string text;  // as sent; parsed by the command table
};

struct RawBody {
  std::vector<std::uint8_t> bytes;
};

using CallBody = std::variant<JsonBody, RawBody>;

struct Answer {
  enum class Kind { json, bytes, error };
  Kind kind = Kind::json;
  std::string text;                 // JSON text, or the error message
  std::vector<std::uint8_t> bytes;  // raw answer

  static Answer json(std::string json_text) { return {Kind::json, std::move(json_text), {}}; }
  static Answer raw(std::vector<std::uint8_t> data) { return {Kind::bytes, {}, std::move(data)}; }
  static Answer error(std::string message) { return {Kind::error, std::move(message), {}}; }
};

// Answers a call exactly once, from any thread. Later answers are ignored.
class Responder {
 public:
  using Sink = std::function<void(Answer&&)>;

  Responder() = default;
  explicit Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void answer(Answer&& answer) const {
    if (state_ && !state_->answered.exchange(true)) state_->sink(std::move(answer));
  }
  bool answered() const { return state_ && state_->answered.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> answered{false};
  };
  std::shared_ptr<State> state_;
};

// Header names are stored lower-case.
using CallHeaders = std::map<std::string, std::string>;

struct PageCall {
  std::string command;
  CallBody body;
  CallHeaders headers;
  CallOrigin origin;
  Responder responder;
};

}  // namespace ardevo
