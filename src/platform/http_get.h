// Streaming an HTTP GET into the caller's hands, one piece at a time, for the
// downloads of the program (ffmpeg builds, engine files).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace ardevo {

struct HttpGetOptions {
  std::string user_agent;
  long connect_timeout_seconds = 30;
  // The longest wait for the next piece of data; the whole transfer has no limit.
  long read_timeout_seconds = 60;
  int max_redirects = 10;
};

struct HttpGetHandlers {
  // The final answer's head has arrived with a status below 400; `length` is
  // its Content-Length, 0 when unknown. An error aborts the transfer.
  std::function<std::expected<void, std::string>(std::uint64_t length)> on_start;
  // One piece of the body. An error aborts the transfer.
  std::function<std::expected<void, std::string>(std::string_view piece)> on_piece;
  // Asked whenever data arrives and at least once a second while the
  // transfer waits; true stops it.
  std::function<bool()> should_stop;
};

enum class HttpGetFailure {
  client,   // the HTTP client could not be set up
  request,  // no answer, an address refused, too many redirects, status 400-599
  local,    // a handler refused (its text is kept)
  stopped,  // should_stop answered true
  partway,  // the body broke off or stalled after it had begun
};

struct HttpGetError {
  HttpGetFailure kind;
  std::string text;  // the client's or the handler's description
  bool cut_short = false;  // partway: the server closed before all announced bytes came
};

// GETs `url`, sending only the user agent (no range request), following
// redirects one hop at a time so that every address passes
// is_allowed_download_url. A body that ends early fails as `partway`.
std::expected<void, HttpGetError> http_get_stream(std::string_view url,
                                                  const HttpGetOptions& options,
                                                  const HttpGetHandlers& handlers);

// Content fetched from the network is trusted only after checks, so only https
// is fetched, with certificate checks; plain http only from this machine's
// loopback.
bool is_allowed_download_url(std::string_view url);

// The URL's last path segment; empty when it has none usable as a file name.
std::string url_file_name(std::string_view url);

}  // namespace ardevo
