// One request to the caption bridge: read within fixed limits, checked
// against the token, routed, and answered with a small JSON body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ardevo::live {

inline constexpr std::size_t REQUEST_HEAD_LIMIT = 16'384;
inline constexpr std::uint64_t REQUEST_BODY_LIMIT = 65'536;
inline constexpr std::size_t REQUEST_READ_CHUNK = 4'096;

struct BridgeRequest {
  std::string method;                // first word of the request line, as sent
  std::string path;                  // second word, query string included
  std::optional<std::string> token;  // last "x-plamo-token" line, trimmed
  std::uint64_t content_length = 0;  // last "content-length" line; 0 when none
  std::string body;                  // exactly content_length bytes
};

// Reads one request from the bytes of a connection as they arrive. Anything
// over a limit or malformed gives up: the connection is closed unanswered.
class BridgeRequestReader {
 public:
  enum class State { need_more, complete, give_up };

  State feed(std::string_view bytes);
  // The peer closed its side before the request was complete.
  State end_of_stream();
  State state() const { return state_; }
  const BridgeRequest& request() const { return request_; }

 private:
  State parse_head(std::size_t head_end);
  State take_body();

  std::string buffer_;
  std::size_t searched_ = 0;
  std::size_t body_start_ = 0;
  bool have_head_ = false;
  BridgeRequest request_;
  State state_ = State::need_more;
};

// What the bridge does with a complete request.
enum class BridgeRoute {
  preflight,     // OPTIONS: 204, no token needed
  unauthorized,  // token missing or different: 401
  health,        // GET /health: 200
  caption,       // POST /caption: 200 or 400 by the body
  not_found,     // 404
};

BridgeRoute route_bridge_request(const BridgeRequest& request, std::string_view token);

// The whole response: status line, JSON content type, CORS, length, close.
std::string format_bridge_response(std::string_view status, std::string_view body);

inline constexpr std::string_view STATUS_NO_CONTENT = "204 No Content";
inline constexpr std::string_view STATUS_OK = "200 OK";
inline constexpr std::string_view STATUS_BAD_REQUEST = "400 Bad Request";
inline constexpr std::string_view STATUS_UNAUTHORIZED = "401 Unauthorized";
inline constexpr std::string_view STATUS_NOT_FOUND = "404 Not Found";
inline constexpr std::string_view BODY_OK = R"({"ok":true})";
inline constexpr std::string_view BODY_NOT_OK = R"({"ok":false})";

}  // namespace ardevo::live
