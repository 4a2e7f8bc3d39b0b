/*
 * Performs a streaming HTTP GET with libcurl and follows redirects by hand, so every hop must pass
 * is_allowed_download_url. One Transfer per call holds the handlers and per-response state, fed by
 * libcurl's header, body and progress callbacks. On each complete header block it does one of
 * three things: records an error status; resolves a redirect's Location against the current URL
 * and aborts that response; or starts the body and calls on_start. Body pieces then go to
 * on_piece, and should_stop is polled per piece and about once a second. After curl_easy_perform,
 * the loop turns that state into an HttpGetError or the next hop.
 */
#include "platform/http_get.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <optional>

namespace ardevo {
namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

void init_curl_once() {
  static std::once_flag once;
  // call_once keeps curl_global_init to a single call even when several downloads start together.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  // libcurl allocates the text; it is copied into a std::string and freed by CurlText on return.
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
  CurlText owned(text);
  return std::string(text);
}

CurlUrl parse_url(std::string_view text) {
  CurlUrl url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
    return nullptr;
  }
  return url;
}

// Takes the host by value so brackets can be stripped: "[::1]" becomes "::1", which is loopback.
// Any 127.x.y.z address counts, since only the top byte is compared.
bool is_loopback_host(std::string host) {
  if (host == "localhost") return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return false;
}

// The state of one GET, across the hops of its redirects.
struct Transfer {
  CURL* handle = nullptr;
  const HttpGetHandlers* handlers = nullptr;
  std::string current_url;

  // Per response.
  std::string location;
  bool redirect = false;
  std::string next_url;
  long error_status = 0;

  bool body_started = false;
  std::uint64_t length = 0;
  std::uint64_t received = 0;
  std::optional<std::string> local_error;
  bool stopped = false;

  // Called when a response's header block is complete; false aborts.
  bool on_headers_complete() {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // 1xx answers such as 100 Continue are followed by another header block, so their Location is
    // dropped and the transfer goes on.
    if (status < 200) {  // an interim answer; the real one follows
      location.clear();
      return true;
    }
    if (status >= 400) {
      error_status = status;
      // Returning false makes on_header answer 0, which libcurl treats as an error, stopping this
      // response.
      return false;
    }
    if (status >= 300 && !location.empty()) {
      redirect = true;
      CurlUrl base = parse_url(current_url);
      if (base && curl_url_set(base.get(), CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
        next_url = url_part(base.get(), CURLUPART_URL).value_or("");
      }
      return false;  // the redirect's own body is not wanted
    }
    // A 3xx without Location is treated as the final answer.
    return start_body();
  }

  bool start_body() {
    curl_off_t announced = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // libcurl reports -1 for an unknown Content-Length, which becomes 0, meaning unknown.
    length = announced > 0 ? static_cast<std::uint64_t>(announced) : 0;
    body_started = true;
    if (handlers->on_start) {
      if (auto started = handlers->on_start(length); !started) {
        local_error = std::move(started.error());
        return false;
      }
    }
    return true;
  }

  bool piece(const char* data, std::size_t size) {
    // Data arriving before any body start is accepted and dropped.
    if (!body_started) return true;
    if (handlers->should_stop && handlers->should_stop()) {
      stopped = true;
      return false;
    }
    // received counts the piece before on_piece sees it, so the short-body checks reflect what the
    // server sent.
    received += size;
    if (handlers->on_piece) {
      if (auto taken = handlers->on_piece({data, size}); !taken) {
        local_error = std::move(taken.error());
        return false;
      }
    }
    return true;
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  // A line holding only the line ending closes a header block; returning a count other than the
  // line's length aborts the transfer.
  if (line == "\r\n" || line == "\n") {
    return transfer.on_headers_complete() ? length : 0;
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name(line.substr(0, colon));
    // Header names are compared case-insensitively, and the value is trimmed of spaces, tabs and
    // line endings, so "Location:  /x\r\n" gives "/x".
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "location") {
      std::string_view value = line.substr(colon + 1);
      const auto first = value.find_first_not_of(" \t");
      const auto last = value.find_last_not_of(" \t\r\n");
      transfer.location =
          first == std::string_view::npos ? "" : std::string(value.substr(first, last - first + 1));
    }
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  return transfer.piece(data, size * count) ? size * count : 0;
}

// libcurl calls this at least once a second, also while no data arrives, so
// a stop request is seen during a stall.
int on_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.handlers->should_stop && transfer.handlers->should_stop()) {
    transfer.stopped = true;
    // A non-zero return from the transfer-info callback makes libcurl abort with a callback error.
    return 1;
  }
  return 0;
}

HttpGetError request_error(std::string text) { return {HttpGetFailure::request, std::move(text)}; }

}  // namespace

bool is_allowed_download_url(std::string_view text) {
  CurlUrl url = parse_url(text);
  if (!url) return false;
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  if (!scheme) return false;
  if (*scheme == "https") return true;
  // Plain http is allowed only for a loopback host; any other scheme is refused.
  if (*scheme != "http") return false;
  auto host = url_part(url.get(), CURLUPART_HOST);
  return host && is_loopback_host(*host);
}

std::string url_file_name(std::string_view text) {
  CurlUrl url = parse_url(text);
  if (!url) return {};
  auto path = url_part(url.get(), CURLUPART_PATH);
  if (!path) return {};
  // Example: path "/dir/tool.tar.xz" gives "tool.tar.xz"; a path ending in "/" gives an empty
  // name.
  std::string name = path->substr(path->rfind('/') + 1);
  if (name == "." || name == "..") return {};
  return name;
}

std::expected<void, HttpGetError> http_get_stream(std::string_view first_url,
                                                  const HttpGetOptions& options,
                                                  const HttpGetHandlers& handlers) {
  init_curl_once();
  CurlEasy handle(curl_easy_init());
  if (!handle) {
    return std::unexpected(HttpGetError{HttpGetFailure::client, "Couldn't create an HTTP client"});
  }

  Transfer transfer;
  transfer.handle = handle.get();
  transfer.handlers = &handlers;

  char error_text[CURL_ERROR_SIZE] = {};
  CURL* curl = handle.get();
  curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // With a limit of 1 byte per second, a transfer slower than that for read_timeout_seconds is
  // aborted, which bounds stalls without bounding the whole transfer.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.read_timeout_seconds);
  // Automatic following is off, so the loop below can vet every redirect target.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  // Keeps libcurl from using signals for its timeouts, as is required when it runs on several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_tick);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // NOPROGRESS 0 is what enables on_tick.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);

  std::string url(first_url);
  for (int redirects = 0;; ++redirects) {
    if (!is_allowed_download_url(url)) {
      return std::unexpected(request_error("only https addresses are downloaded: " + url));
    }
    // Per-response fields are reset before each hop. Body fields need no reset, because a redirect
    // returns before start_body and so never starts a body.
    transfer.current_url = url;
    transfer.location.clear();
    transfer.redirect = false;
    transfer.next_url.clear();
    error_text[0] = '\0';
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    const CURLcode code = curl_easy_perform(curl);

    // The flags are checked first because a stop, a handler error or an error status each end
    // curl_easy_perform with a generic code; the flags say which one happened.
    if (transfer.stopped) return std::unexpected(HttpGetError{HttpGetFailure::stopped, "stopped"});
    if (transfer.local_error) {
      return std::unexpected(HttpGetError{HttpGetFailure::local, *transfer.local_error});
    }
    if (transfer.error_status != 0) {
      return std::unexpected(request_error("The requested URL returned error: " +
                                           std::to_string(transfer.error_status)));
    }
    if (transfer.redirect) {
      if (transfer.next_url.empty()) {
        return std::unexpected(request_error("the redirect's address is not valid"));
      }
      // redirects counts hops already followed: with max_redirects 10, ten redirects are followed
      // and the eleventh is refused.
      if (redirects == options.max_redirects) {
        return std::unexpected(request_error(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS)));
      }
      url = transfer.next_url;
      continue;
    }
    if (code != CURLE_OK) {
      std::string cause = error_text[0] ? error_text : curl_easy_strerror(code);
      if (!transfer.body_started) {
        return std::unexpected(request_error(std::move(cause)));
      }
      // A partial-file error with a known length and fewer bytes received is marked cut short,
      // which callers tell apart from other breaks.
      const bool short_body = code == CURLE_PARTIAL_FILE && transfer.length != 0 &&
                              transfer.received < transfer.length;
      return std::unexpected(
          HttpGetError{HttpGetFailure::partway, std::move(cause), short_body});
    }
    break;
  }
  // Starts the body here if the header callback never did, so on_start is still called before a
  // success is answered.
  if (!transfer.body_started && !transfer.start_body()) {
    return std::unexpected(HttpGetError{HttpGetFailure::local, transfer.local_error.value_or("")});
  }
  // Even a clean finish is checked against Content-Length; e.g. length 1000 with 900 received
  // reports 100 bytes remaining, marked cut short.
  if (transfer.length != 0 && transfer.received < transfer.length) {
    return std::unexpected(HttpGetError{HttpGetFailure::partway,
                                        "transfer closed with " +
                                            std::to_string(transfer.length - transfer.received) +
                                            " bytes remaining to read",
                                        true});
  }
  return {};
}

}  // namespace ardevo
