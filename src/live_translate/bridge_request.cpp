/*
 * Reads one HTTP/1.1 request that arrives in pieces, then routes it and builds the reply.
 * BridgeRequestReader::feed buffers bytes until the blank line after the head. parse_head then
 * reads the request line plus the x-plamo-token and content-length headers. take_body waits until
 * the declared number of body bytes has arrived. Once the state is complete or give_up it never
 * changes, and later feeds are ignored. Routing and response formatting work on the finished
 * request alone.
 */
#include "live_translate/bridge_request.h"

#include <limits>
#include <vector>

#include "core/ascii.h"
#include "core/utf8_text.h"
#include "live_translate/live_segments.h"

namespace ardevo::live {
namespace {

constexpr std::string_view HEAD_END = "\r\n\r\n";

// Example: "GET / HTTP/1.1\r\nA: b" gives two lines, and text without CRLF gives one. A bare LF
// does not split lines.
std::vector<std::string_view> split_lines(std::string_view head) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t end = head.find("\r\n");
    lines.push_back(head.substr(0, end));
    if (end == std::string_view::npos) return lines;
    head.remove_prefix(end + 2);
  }
}

// Decimal digits with an optional leading "+", fitting 64 bits.
std::optional<std::uint64_t> read_content_length(std::string_view text) {
  // The overflow test runs before multiplying. 1844674407370955161 followed by 5 gives the 64-bit
  // maximum, while followed by 6 it is refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

BridgeRequestReader::State BridgeRequestReader::feed(std::string_view bytes) {
  if (state_ != State::need_more) return state_;
  buffer_.append(bytes);
  // Once the head is parsed, each feed only checks whether the body is complete.
  if (have_head_) return state_ = take_body();
  if (buffer_.size() < HEAD_END.size()) return state_;
  // The search restarts three bytes before the end of the previous search, so a CRLFCRLF split
  // across feeds is still found without rescanning. After 100 bytes searched, the next search
  // starts at 97.
  const std::size_t from = searched_ >= HEAD_END.size() ? searched_ - (HEAD_END.size() - 1) : 0;
  const std::size_t found = buffer_.find(HEAD_END, from);
  searched_ = buffer_.size();
  if (found == std::string::npos) {
    // Without a blank line, more than REQUEST_HEAD_LIMIT buffered bytes gives up.
    if (buffer_.size() > REQUEST_HEAD_LIMIT) state_ = State::give_up;
    return state_;
  }
  // The blank line must have come within the limit, however the bytes were cut.
  if (found + HEAD_END.size() > REQUEST_HEAD_LIMIT) return state_ = State::give_up;
  return state_ = parse_head(found);
}

BridgeRequestReader::State BridgeRequestReader::end_of_stream() {
  if (state_ == State::need_more) state_ = State::give_up;
  return state_;
}

BridgeRequestReader::State BridgeRequestReader::parse_head(std::size_t head_end) {
  // Invalid UTF-8 in the head is made valid before splitting, so header values stored in the
  // request are valid text.
  const std::string head = to_valid_utf8(std::string_view(buffer_).substr(0, head_end));
  const auto lines = split_lines(head);
  const auto words = split_white_space_words(lines.front());
  // The request line needs at least a method and a path; any further words are ignored.
  if (words.size() < 2) return State::give_up;
  request_.method = words[0];
  request_.path = words[1];
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t colon = line.find(':');
    // Lines without a colon are skipped. A repeated header overwrites the earlier value.
    if (colon == std::string_view::npos) continue;
    const std::string name = lower_ascii(trim_unicode_whitespace(line.substr(0, colon)));
    if (name.empty()) continue;
    const std::string_view value = trim_unicode_whitespace(line.substr(colon + 1));
    if (name == "x-plamo-token") {
      request_.token = std::string(value);
    } else if (name == "content-length") {
      const auto length = read_content_length(value);
      if (!length) return State::give_up;
      request_.content_length = *length;
    }
  }
  // The declared length is checked before waiting, so an oversized body gives up at once without
  // being buffered.
  if (request_.content_length > REQUEST_BODY_LIMIT) return State::give_up;
  have_head_ = true;
  body_start_ = head_end + HEAD_END.size();
  return take_body();
}

BridgeRequestReader::State BridgeRequestReader::take_body() {
  // Bytes past the declared length are ignored; the buffer is cleared once the body is copied out.
  if (buffer_.size() - body_start_ < request_.content_length) return State::need_more;
  request_.body = buffer_.substr(body_start_, static_cast<std::size_t>(request_.content_length));
  buffer_.clear();
  return State::complete;
}

BridgeRoute route_bridge_request(const BridgeRequest& request, std::string_view token) {
  // OPTIONS is answered before the token check because a browser's preflight does not carry the
  // custom token header.
  if (request.method == "OPTIONS") return BridgeRoute::preflight;
  if (!request.token || *request.token != token) return BridgeRoute::unauthorized;
  if (request.method == "GET" && request.path == "/health") return BridgeRoute::health;
  if (request.method == "POST" && request.path == "/caption") return BridgeRoute::caption;
  return BridgeRoute::not_found;
}

// The reply always closes the connection, and its Content-Length is the body's byte count.
std::string format_bridge_response(std::string_view status, std::string_view body) {
  std::string response;
  response.reserve(256 + body.size());
  response += "HTTP/1.1 ";
  response += status;
  response +=
      "\r\nContent-Type: application/json\r\n"
      "Access-Control-Allow-Origin: *\r\n"
      "Access-Control-Allow-Headers: Content-Type, X-Plamo-Token\r\n"
      "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
      "Content-Length: ";
  response += std::to_string(body.size());
  response += "\r\nConnection: close\r\n\r\n";
  response += body;
  return response;
}

}  // namespace ardevo::live
